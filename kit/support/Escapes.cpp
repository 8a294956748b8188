// The one percent-encoder of paths, XML escaper and shell quoter of the kit and the application.
#include "Escapes.h"

namespace kit {

// Each function builds a new string in one pass over the input's bytes, so an escape just written
// is never escaped again.
std::string uri_path_of(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(path.size());
    for (const char c : path) {
        // char may be signed: without the cast 0xE9 would be negative and its shift would index
        // outside kHex.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (kept) {
            uri += c;
            continue;
        }
        uri += '%';
        // High half first: a space, 0x20, becomes %20 and 0xE9 becomes %E9.
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xf];
    }
    return uri;
}

std::string xml_escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c; break;
        }
    }
    return escaped;
}

std::string shell_word(std::string_view word)
{
    std::string quoted = "'";
    for (const char c : word) {
        // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
        // escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace kit
