// The icon as a desktop picture: RGBA pixels at any size, and PNG files for icon themes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// size by size pixels, rows top first, each 0xAARRGGBB, not premultiplied. The panel grey
// around the drawing is transparent. Sizes that are whole multiples of 32 are the drawing
// enlarged pixel for pixel; others are reduced from the next whole multiple by averaging areas,
// so that no line is lost and no pixel smeared twice.
std::vector<uint32_t> icon_pixels(int size);

// A PNG file of icon_pixels(size), with comment as its text chunk (none when empty).
std::string icon_png(int size, const std::string& comment = std::string());
