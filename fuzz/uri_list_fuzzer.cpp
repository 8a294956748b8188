// Feeds arbitrary bytes to the decoder of dropped text/uri-lists. Beyond not crashing: every
// path is absolute and free of NUL bytes, and the paths survive being written again as the
// uri-list of a drag out and decoded a second time, byte for byte.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths = kit::paths_from_uri_list(list);
    for (const std::string& path : paths) {
        check(!path.empty() && path.front() == '/');
        check(path.find('\0') == std::string::npos);
    }
    // What a drag out of the list writes for them reads back as they are.
    check(kit::paths_from_uri_list(kit::uri_list_of(paths)) == paths);
    return 0;
}
