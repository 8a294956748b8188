// The palette table of Palette.h, computed rather than listed.
#include "Palette.h"

// Computes a palette entry from its index, and maps interface colours to fixed entries so that
// they match the palette exactly.
rgb_color cmap8_color(uint8 index)
{
    auto grey = [](int v) { return rgb_color{uint8(v), uint8(v), uint8(v), 255}; };
    if (index < 31)
        return grey(index * 8);
    // The ramp's step would give 248 here, not full white.
    if (index == 31)
        return grey(255);
    if (index < 248) {
        // Undoes 32 + 36r + 6g + b: index 83 gives cube 51, so r, g, b are 1, 2, 3 and the colour
        // is (51, 102, 153).
        int cube = index - 32;
        return rgb_color{uint8(cube / 36 * 51), uint8(cube / 6 % 6 * 51), uint8(cube % 6 * 51), 255};
    }
    static constexpr rgb_color kExtra[8] = {
        {64, 64, 64, 255}, {128, 128, 128, 255}, {192, 192, 192, 255}, {220, 60, 50, 255},
        {240, 190, 40, 255}, {40, 70, 160, 255}, {40, 150, 150, 255}, {0, 0, 0, 255},
    };
    return kExtra[index - 248];
}

rgb_color ui_color(color_which which)
{
    switch (which) {
        case B_PANEL_BACKGROUND_COLOR:
        case B_MENU_BACKGROUND_COLOR:
            return cmap8_color(27);
        case B_DOCUMENT_BACKGROUND_COLOR:
            return cmap8_color(31);
        case B_PANEL_TEXT_COLOR:
            return cmap8_color(255);
    }
    return cmap8_color(27);
}
