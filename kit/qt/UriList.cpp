// text/uri-list, both ways: decoding drops (one URI a line, '#' lines are comments, CRLF or LF
// line ends) and writing the list of a drag out.
#include "UriList.h"

#include <optional>
#include <string_view>

#include "Escapes.h"

namespace kit {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Percent-decodes to bytes; nothing for a broken escape or a NUL, encoded or raw, which no
// file name can hold.
std::optional<std::string> percent_decoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\0')
            return std::nullopt;
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0')
            return std::nullopt;
        bytes += byte;
        i += 2;
    }
    return bytes;
}

// The path of one file: URI, or nothing when the line names something else.
std::optional<std::string> path_of_uri(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equals_ignoring_case(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    // A query or a fragment is not part of the path; names holding '?' or '#' arrive escaped.
    size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos)
        rest = rest.substr(0, end);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        // Only this machine's files can be opened by path.
        if (!host.empty() && !equals_ignoring_case(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with("/"))
        return std::nullopt;
    return percent_decoded(rest);
}

} // namespace

std::vector<std::string> paths_from_uri_list(const std::string& list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string_view line(list.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && is_blank(line.back()))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = path_of_uri(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::string uri_list_of(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths) {
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
            continue;
        list += "file://" + uri_path_of(path) + "\r\n";
    }
    return list;
}

} // namespace kit
