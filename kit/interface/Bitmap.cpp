// BBitmap: bits in memory, and their conversion to the pixels a display draws.
#include "Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Palette.h"

namespace {

// Large enough for any picture the program makes; refuses sizes that would exhaust memory.
constexpr int32 kMaxSide = 16384;

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool /*acceptsViews*/, bool /*needsContiguous*/)
    : fBounds(bounds), fSpace(space)
{
    // Both sizes are derived from fBounds, so that member must be set first. An early return below
    // leaves fBits empty and fBytesPerRow 0, with fStatus telling why.
    int32 width = PixelWidth();
    int32 height = PixelHeight();
    if (!bounds.IsValid() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        fStatus = B_BAD_VALUE;
        return;
    }
    switch (space) {
    case B_CMAP8:
        // Rounds up to a multiple of 4: a width of 5 gives 8 bytes, a width of 8 stays 8.
        fBytesPerRow = (width + 3) & ~3;
        break;
    case B_RGB32:
        fBytesPerRow = width * 4;
        break;
    default:
        fStatus = B_BAD_VALUE;
        return;
    }
    fBits.assign(static_cast<size_t>(fBytesPerRow) * height, 0);
}

BBitmap::~BBitmap() = default;

int32 BBitmap::PixelWidth() const
{
    if (!fBounds.IsValid())
        return 0;
    // Bounds include both edges, hence the + 1: 0 to 9 is 10 pixels. Clamping before the cast
    // keeps a huge float within int32, and still yields 16385, which the constructor refuses.
    return static_cast<int32>(std::floor(std::min(fBounds.Width(), float(kMaxSide)))) + 1;
}

int32 BBitmap::PixelHeight() const
{
    if (!fBounds.IsValid())
        return 0;
    return static_cast<int32>(std::floor(std::min(fBounds.Height(), float(kMaxSide)))) + 1;
}

// The bytes are copied as they come, row padding included, as the bitmap lays them out.
status_t BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!data || length < 0 || offset < 0 || space != fSpace)
        return B_BAD_VALUE;
    // An offset at or past the end copies nothing and succeeds; returning here also keeps the
    // unsigned subtraction below from wrapping.
    if (static_cast<size_t>(offset) >= fBits.size())
        return B_OK;
    size_t count = std::min(static_cast<size_t>(length), fBits.size() - offset);
    std::memcpy(fBits.data() + offset, data, count);
    return B_OK;
}

std::vector<uint32> BBitmap::ArgbPixels() const
{
    if (fStatus != B_OK)
        return {};
    int32 width = PixelWidth();
    int32 height = PixelHeight();
    std::vector<uint32> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int32 y = 0; y < height; y++) {
        // Steps by fBytesPerRow, not width, so that the padding of B_CMAP8 rows is skipped.
        const uint8* row = fBits.data() + static_cast<size_t>(y) * fBytesPerRow;
        for (int32 x = 0; x < width; x++) {
            rgb_color c;
            if (fSpace == B_CMAP8) {
                c = cmap8_color(row[x]);
            } else {
                const uint8* p = row + 4 * x;
                // Memory holds blue first, rgb_color takes red first: bytes 10 20 30 FF (hex) end
                // up as 0xFF302010.
                c = rgb_color{p[2], p[1], p[0], p[3]};
            }
            pixels.push_back((uint32(c.alpha) << 24) | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue);
        }
    }
    return pixels;
}
