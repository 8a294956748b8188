// Colours and colour spaces: the pixel types every layer that draws or describes a screen shares.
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
