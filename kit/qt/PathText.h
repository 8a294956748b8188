// The kit's bytes as Qt text. For showing (titles, labels, rows), bytes that are not UTF-8 become
// replacement marks. For editing (a folder's path in a text field), valid UTF-8 becomes its
// characters, each byte that is not part of valid UTF-8 a lone surrogate U+DC80..U+DCFF, so
// that editing part of the text gives back every other byte unchanged.
#pragma once

#include <QString>
#include <string>

namespace kit {

QString text_of(const std::string& bytes);
// A path or file name as the desktop's file managers show it: GLib's display name, and when
// that holds bytes no encoding of the user's explains, the mark " (invalid encoding)" after
// it, so that such a name never shows as replacement marks alone.
QString path_text_of(const std::string& bytes);
// Buttons and menus read '&' as a mnemonic mark; the kit's labels mean it literally.
QString label_of(const std::string& bytes);

QString text_from_bytes(const std::string& bytes);
std::string bytes_from_text(const QString& text);

} // namespace kit
