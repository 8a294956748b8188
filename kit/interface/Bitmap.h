// BBitmap: an image in memory, in B_CMAP8 (the kit's palette, see Palette.h) or B_RGB32.
#pragma once

#include <memory>
#include <vector>

#include "GraphicsDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

// Threads: used by one thread at a time. Ownership: the bitmap owns its bits.
class BBitmap {
public:
    // bounds (0, 0, width - 1, height - 1). A B_CMAP8 row is padded to a multiple of 4 bytes,
    // a B_RGB32 pixel is 4 bytes (blue, green, red, alpha). The bits start zeroed.
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false, bool needsContiguous = false);
    ~BBitmap();
    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    // B_OK, or B_BAD_VALUE for empty bounds or a colour space the kit does not draw.
    status_t InitCheck() const { return fStatus; }
    BRect Bounds() const { return fBounds; }
    color_space ColorSpace() const { return fSpace; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    int32 BitsLength() const { return static_cast<int32>(fBits.size()); }
    void* Bits() { return fBits.data(); }
    const void* Bits() const { return fBits.data(); }

    // Copies length bytes of data, in colour space space, to the bits from byte offset on;
    // what does not fit is left out. B_BAD_VALUE for null data, a negative length or offset,
    // or a colour space other than the bitmap's.
    status_t SetBits(const void* data, int32 length, int32 offset, color_space space);

    // Kit-internal: the pixels as 0xAARRGGBB, row by row, width x height.
    std::vector<uint32> ArgbPixels() const;
    int32 PixelWidth() const;
    int32 PixelHeight() const;

private:
    BRect fBounds;
    color_space fSpace;
    int32 fBytesPerRow = 0;
    std::vector<uint8> fBits;
    status_t fStatus = B_OK;
};
