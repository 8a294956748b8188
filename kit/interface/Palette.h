// The kit's 256-colour palette for B_CMAP8 bitmaps.
//
//   0 ..  30   a grey ramp: index i is (8i, 8i, 8i), so 27 is (216, 216, 216), the panel grey
//        31    white (255, 255, 255)
//  32 .. 247   a 6 x 6 x 6 colour cube: index 32 + 36r + 6g + b, for r, g, b in 0..5, is the
//              colour (51r, 51g, 51b)
// 248 .. 255   extra greys and accents: 248 (64, 64, 64), 249 (128, 128, 128),
//              250 (192, 192, 192), 251 warm red (220, 60, 50), 252 gold (240, 190, 40),
//              253 deep blue (40, 70, 160), 254 teal (40, 150, 150), 255 black (0, 0, 0)
//
// No entry is transparent.
#pragma once

#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

rgb_color cmap8_color(uint8 index);

// The palette index of the colour cube entry nearest to (r, g, b); used by pictures drawn in code.
constexpr uint8 cmap8_cube_index(int r6, int g6, int b6)
{
    return static_cast<uint8>(32 + 36 * r6 + 6 * g6 + b6);
}
