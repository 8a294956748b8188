// The main window's 32 by 32 icon: a playlist page with a pair of notes, in B_CMAP8.
#pragma once

#include "SupportDefs.h"

// 32 rows of 32 palette indices (kit/interface/Palette.h), top row first; index 27, the panel
// grey, all around the drawing. No pixel is transparent.
extern const uint8 IconBits[1024];
