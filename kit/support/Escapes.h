// Bytes written into the text of other formats: a path as the path of a URI, text as XML
// character data, a word for a shell. Each keeps every byte, so that what a reader decodes is
// what was written.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// path as the path of a URI: every byte outside the unreserved characters (letters, digits,
// "-", ".", "_", "~") and the "/" between names is written as %XX, so that any name (a space,
// a "#", a ":", bytes that are not UTF-8) comes back exact. No scheme is added.
std::string uri_path_of(std::string_view path);

// text as XML character data or as an attribute's value: the five markup characters become
// entities. The text must already be characters XML can hold.
std::string xml_escaped(std::string_view text);

// word as one word for a POSIX shell and for GLib's shell-like parsing alike: in single quotes,
// each of its own single quotes written as '\''.
std::string shell_word(std::string_view word);

} // namespace kit
