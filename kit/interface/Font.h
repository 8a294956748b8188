// BFont: the properties of a font that the kit's views and menus carry; only the size
// matters to the displays, which draw with the desktop's own font family.
#pragma once

#include "InterfaceDefs.h"
#include "SupportDefs.h"

class BFont {
public:
    // The kit's plain font is 10 points, the size the displays' metrics are measured with.
    static constexpr float kPlainSize = 10.0f;

    constexpr BFont() = default;
    constexpr explicit BFont(float size) : fSize(size) {}

    float Size() const { return fSize; }
    // Sizes below one point are raised to one.
    void SetSize(float size) { fSize = size < 1.0f ? 1.0f : size; }

    constexpr bool operator==(const BFont& other) const = default;

private:
    float fSize = kPlainSize;
};

// The default font of views and menus. A constant object, so nothing runs at start-up.
extern const BFont* const be_plain_font;
