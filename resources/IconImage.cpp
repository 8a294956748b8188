// Turning the 32 by 32 palette picture into the sizes and the file format desktops ask for.
#include "IconImage.h"

#include <array>

#include "IconBits.h"
#include "Palette.h"

namespace {

// Clears the grey around the drawing, scales the result to the size asked for and packs it as a
// PNG. icon_pixels() enlarges the picture by a whole factor and, where that overshoots, has
// reduce() average it down. icon_png() puts those pixels into rows of bytes, wraps them with
// zlib_stored() and writes them out through chunk(). Between these steps a pixel is one number
// with alpha in the top byte, then red, green and blue, the colours not multiplied by alpha.
constexpr int kSide = 32;
constexpr uint8 kPanelGrey = 27;

// The drawing with the grey that touches its edge cleared, so that it sits on any background.
std::vector<uint32_t> base_pixels()
{
    // Marks the pixels reached by a flood fill from the edge. Grey enclosed by the drawing is not
    // reached and stays opaque.
    std::vector<bool> outside(kSide * kSide, false);
    std::vector<int> pending;
    for (int i = 0; i < kSide; i++) {
        for (int edge : {i, (kSide - 1) * kSide + i, i * kSide, i * kSide + kSide - 1})
            pending.push_back(edge);
    }
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        // Also ends the fill: corners are pushed twice and neighbours push each other back, but a
        // marked pixel is not expanded again.
        if (outside[at] || IconBits[at] != kPanelGrey)
            continue;
        outside[at] = true;
        const int x = at % kSide, y = at / kSide;
        // The column checks keep the fill from wrapping between rows: pixel 32 starts row 1, and
        // one less would be the end of row 0.
        if (x > 0) pending.push_back(at - 1);
        if (x < kSide - 1) pending.push_back(at + 1);
        if (y > 0) pending.push_back(at - kSide);
        if (y < kSide - 1) pending.push_back(at + kSide);
    }
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    for (int i = 0; i < kSide * kSide; i++) {
        if (outside[i])
            continue;
        const rgb_color c = cmap8_color(IconBits[i]);
        pixels[i] = 0xff000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    }
    return pixels;
}

// Area averaging from a square of side from to one of side to (to <= from), in premultiplied
// alpha so that transparent pixels lend no colour to the edge.
std::vector<uint32_t> reduce(const std::vector<uint32_t>& source, int from, int to)
{
    std::vector<uint32_t> out(size_t(to) * to);
    const double scale = double(from) / to;
    // Length of the source pixel that lies under the target pixel along one axis. From 64 to 48
    // the scale is 1.333, so target 1 spans 1.333 to 2.667 and takes 0.667 each of source pixels 1
    // and 2.
    auto coverage = [&](int target, int sourceIndex) {
        const double lo = target * scale, hi = lo + scale;
        const double a = sourceIndex > lo ? sourceIndex : lo, b = sourceIndex + 1 < hi ? sourceIndex + 1 : hi;
        return b > a ? b - a : 0.0;
    };
    for (int y = 0; y < to; y++) {
        for (int x = 0; x < to; x++) {
            std::array<double, 4> sum{};   // alpha, then red, green, blue times alpha
            for (int sy = int(y * scale); sy < from && sy < (y + 1) * scale; sy++) {
                for (int sx = int(x * scale); sx < from && sx < (x + 1) * scale; sx++) {
                    const double weight = coverage(y, sy) * coverage(x, sx);
                    const uint32_t p = source[size_t(sy) * from + sx];
                    const double alpha = (p >> 24) / 255.0;
                    sum[0] += weight * alpha;
                    for (int c = 0; c < 3; c++)
                        sum[c + 1] += weight * alpha * ((p >> (16 - 8 * c)) & 0xff);
                }
            }
            const double area = scale * scale;
            const double alpha = sum[0] / area;
            uint32_t pixel = uint32_t(alpha * 255 + 0.5) << 24;
            // Dividing by alpha undoes the weighting: half opaque white and half transparent gives
            // alpha 0.5 and colour 127.5 / 0.5 = 255, still white. A fully transparent pixel skips
            // this, which would divide by zero, and stays 0.
            for (int c = 0; c < 3 && alpha > 0; c++)
                pixel |= uint32_t(sum[c + 1] / area / alpha + 0.5) << (16 - 8 * c);
            out[size_t(y) * to + x] = pixel;
        }
    }
    return out;
}

// The checksum PNG asks for, over the bytes from the given position to the end. The table is built
// once, on the first call.
uint32_t crc32(const std::string& bytes, size_t from)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < bytes.size(); i++)
        c = table[(c ^ uint8_t(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Highest byte first, as PNG and the zlib checksum need: 48 becomes 00 00 00 30.
void put32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers type and data, hence the start noted
// after the length is written. The type must have four characters.
void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

// A zlib stream of stored blocks: icons are small, and this needs no compressor.
std::string zlib_stored(const std::string& data)
{
    std::string out("\x78\x01", 2);
    size_t done = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split: a 128 pixel icon has 128 *
        // 513 = 65664 bytes, giving blocks of 65535 and 129. The loop tests at its end so that
        // empty data still gets its final block.
        const size_t length = std::min<size_t>(data.size() - done, 65535);
        const bool last = done + length == data.size();
        out += char(last ? 1 : 0);
        out += char(length & 0xff);
        out += char(length >> 8);
        // The length is followed by its complement, both low byte first, unlike the numbers
        // written by put32().
        out += char(~length & 0xff);
        out += char((~length >> 8) & 0xff);
        out.append(data, done, length);
        done += length;
    } while (done < data.size());
    // Adler-32 of the uncompressed data, which closes the stream. Taking the remainder at each
    // step keeps both sums within 16 bits, so they fit together into one number.
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

} // namespace

std::vector<uint32_t> icon_pixels(int size)
{
    if (size <= 0)
        return {};
    const std::vector<uint32_t> base = base_pixels();
    // Rounded up, so the enlarged picture is never smaller than the target: 16 gives factor 1 and
    // 32 reduced to 16, 48 gives 2 and 64 reduced to 48, 128 gives 4 and needs no reducing.
    const int factor = (size + kSide - 1) / kSide;
    const int enlarged = kSide * factor;
    std::vector<uint32_t> big(size_t(enlarged) * enlarged);
    for (int y = 0; y < enlarged; y++) {
        for (int x = 0; x < enlarged; x++)
            big[size_t(y) * enlarged + x] = base[(y / factor) * kSide + x / factor];
    }
    return enlarged == size ? big : reduce(big, enlarged, size);
}

std::string icon_png(int size, const std::string& comment)
{
    const std::vector<uint32_t> pixels = icon_pixels(size);
    std::string raw;
    // A row is one filter byte and four bytes per pixel, so 48 pixels take 193 bytes.
    raw.reserve(size_t(size) * (size * 4 + 1));
    for (int y = 0; y < size; y++) {
        raw += '\0';   // no filter
        for (int x = 0; x < size; x++) {
            const uint32_t p = pixels[size_t(y) * size + x];
            // Alpha moves from the front of the number to the end of the four bytes, the order
            // PNG's RGBA wants.
            raw += char((p >> 16) & 0xff);
            raw += char((p >> 8) & 0xff);
            raw += char(p & 0xff);
            raw += char(p >> 24);
        }
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, uint32_t(size));
    put32(header, uint32_t(size));
    header += std::string("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    // A zero byte separates keyword and text. It is added as a character because a string literal
    // would be cut off there.
    if (!comment.empty())
        chunk(png, "tEXt", std::string("Comment") + '\0' + comment);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", std::string());
    return png;
}
