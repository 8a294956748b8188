// The one UTF-8 decoder of the kit and the application.
#include "Utf8.h"

namespace kit {

// Takes the length from the lead byte, gathers six bits from each continuation byte, then rejects
// values UTF-8 forbids; *point is written only on success.
size_t utf8_sequence(const unsigned char* text, size_t left, uint32_t* point)
{
    const unsigned char c = text[0];
    if (c < 0x80) {
        *point = c;
        return 1;
    }
    const size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    // The mask keeps the lead's own bits, 0x0f for three bytes: E2 82 AC starts at 2 and ends at
    // 0x20AC.
    uint32_t value = c & (0x7f >> length);
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (text[i] & 0x3f);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;
    *point = value;
    return length;
}

} // namespace kit
