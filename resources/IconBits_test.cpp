// The icon: a real picture framed by the panel grey, and its desktop sizes and PNG files.
#include "IconBits.h"
#include "IconImage.h"

#include <gtest/gtest.h>

#include <set>

TEST(IconBits, PanelGreyAllAroundAPictureInside)
{
    std::set<uint8> inside;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint8 index = IconBits[y * 32 + x];
            if (x == 0 || y == 0 || x == 31 || y == 31)
                EXPECT_EQ(index, 27) << "at " << x << "," << y;
            else
                inside.insert(index);
        }
    }
    // A page, its lines and a note: several colours, not a blank square.
    EXPECT_GE(inside.size(), 5u);
}

// The desktop sizes: the grey frame cleared, whole multiples enlarged pixel for pixel, the
// others averaged so that the picture keeps its weight.
TEST(IconImage, SizesForTheDesktop)
{
    const std::vector<uint32_t> base = icon_pixels(32);
    ASSERT_EQ(base.size(), 1024u);
    EXPECT_EQ(base[0], 0u) << "the grey around the drawing is transparent";
    EXPECT_EQ(base[8 * 32 + 5] >> 24, 0xffu) << "a bullet on the page is opaque";

    const std::vector<uint32_t> big = icon_pixels(128);
    ASSERT_EQ(big.size(), 128u * 128u);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(big[y * 128 + x], base[(y / 4) * 32 + x / 4]) << x << "," << y;
    }

    auto opaque = [](const std::vector<uint32_t>& pixels) {
        double sum = 0;
        for (uint32_t p : pixels)
            sum += (p >> 24) / 255.0;
        return sum / pixels.size();
    };
    for (int size : {16, 48}) {
        const std::vector<uint32_t> pixels = icon_pixels(size);
        ASSERT_EQ(pixels.size(), size_t(size * size));
        EXPECT_NEAR(opaque(pixels), opaque(base), 0.01) << size;
        EXPECT_EQ(pixels[0], 0u) << size;
    }
}

TEST(IconImage, PngFileWithItsComment)
{
    const std::string png = icon_png(48, "made here");
    ASSERT_GT(png.size(), 48u * 48u * 4u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8));
    EXPECT_NE(png.find(std::string("tEXtComment\0made here", 21)), std::string::npos);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}
