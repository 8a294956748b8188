// Text for editing bytes that need not be UTF-8 (a folder's path in a text field): valid UTF-8
// becomes its characters, each byte that is not part of valid UTF-8 a lone surrogate
// U+DC80..U+DCFF, so that editing part of the text gives back every other byte unchanged.
#pragma once

#include <QString>
#include <string>

namespace kit {

QString text_from_bytes(const std::string& bytes);
std::string bytes_from_text(const QString& text);

} // namespace kit
