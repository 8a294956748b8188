// Reading UTF-8 one character at a time, for code that must tell valid text from other bytes
// (names and tags are bytes, and may be neither UTF-8 nor any other encoding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

// Length of the valid UTF-8 sequence at the start of text (of at most left bytes, at least
// one), or 0: no overlong forms, no surrogates, nothing past U+10FFFF. *point gets the
// character.
size_t utf8_sequence(const unsigned char* text, size_t left, uint32_t* point);

} // namespace kit
