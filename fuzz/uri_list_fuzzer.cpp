// Feeds arbitrary bytes to the decoder of dropped text/uri-lists. Beyond not crashing: every
// path is absolute and free of NUL bytes, and the paths survive being encoded again as a
// uri-list and decoded a second time, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "UriList.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string encoded(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths = kit::paths_from_uri_list(list);
    std::string again;
    for (const std::string& path : paths) {
        check(!path.empty() && path.front() == '/');
        check(path.find('\0') == std::string::npos);
        again += encoded(path) + "\r\n";
    }
    check(kit::paths_from_uri_list(again) == paths);
    return 0;
}
