// Colours and colour spaces.
#pragma once

#include "SupportDefs.h"

struct rgb_color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;
    constexpr bool operator==(const rgb_color& o) const = default;
};

enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0,
    B_RGB32 = 0x0008,
    B_CMAP8 = 0x0004,
};

enum color_which : int32 {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_MENU_BACKGROUND_COLOR = 2,
    B_DOCUMENT_BACKGROUND_COLOR = 11,
    B_PANEL_TEXT_COLOR = 10,
};

// The kit's colours; the panel background is the light grey of the palette's entry 27.
rgb_color ui_color(color_which which);
