// The generated files' fields and the quoting that puts the program's path in each of them:
// desktop-entry Exec words, shell words, XML text, and the marker our files carry.
#include "Templates.h"

#include <cstring>

#include <glib.h>

namespace integration {

namespace {

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

} // namespace

std::string expand(const char* text, std::initializer_list<std::pair<const char*, std::string>> fields)
{
    std::string out;
    for (const char* at = text; *at != '\0'; at++) {
        bool matched = false;
        for (const auto& [name, value] : fields) {
            const size_t length = std::strlen(name);
            if (std::strncmp(at, name, length) == 0) {
                out += value;
                at += length - 1;
                matched = true;
                break;
            }
        }
        if (!matched)
            out += *at;
    }
    return out;
}

// Why program cannot stand in the generated files, or empty when it can. Desktop entries are
// UTF-8 lines and the file managers read '%' as the start of a field code: a path that needs
// either cannot be written in a form every reader takes the same way.
std::string problem_with(const std::string& program)
{
    if (program.empty() || program[0] != '/')
        return "is not an absolute path";
    for (unsigned char c : program) {
        if (c < 0x20 || c == 0x7f)
            return "holds a line feed or another control character, which a desktop entry cannot hold";
        if (c == '%')
            return "holds a '%', which the file managers read as the start of a field code";
    }
    if (!g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr))
        return "is not valid UTF-8, which desktop entries must be";
    return std::string();
}

// The program as the first word of a desktop entry's Exec: in double quotes with '"', '`',
// '$' and '\' escaped, then written as a desktop entry string, whose own escape is '\\'.
std::string exec_word(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return replaced(quoted, "\\", "\\\\");
}

bool is_ours(const std::string& content)
{
    return content.find(kMarker) != std::string::npos;
}

} // namespace integration
