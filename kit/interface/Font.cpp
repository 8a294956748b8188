// The kit's plain font, a constant so that nothing is built at start-up.
#include "Font.h"

namespace {
constinit const BFont kPlainFont(BFont::kPlainSize);
}

constinit const BFont* const be_plain_font = &kPlainFont;
