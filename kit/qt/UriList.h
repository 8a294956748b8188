// Turning a dropped text/uri-list into the exact path bytes of its local files. Pure and free of
// Qt, so that a fuzzer can drive it on its own.
#pragma once

#include <string>
#include <vector>

namespace kit {

// The local paths named by the file: URIs of a text/uri-list, in order. Percent escapes are
// decoded to raw bytes (so names that are not UTF-8 survive); comment lines, other schemes,
// other hosts, malformed escapes and paths holding a NUL byte are skipped.
std::vector<std::string> paths_from_uri_list(const std::string& list);

// The text/uri-list of local paths, for a drag out: one file:// URI a line, each ended by CR LF
// as the format asks; each path percent-encoded (uri_path_of), so that any name arrives exact.
// Paths that are not absolute, or that hold a NUL byte, are left out.
std::string uri_list_of(const std::vector<std::string>& paths);

} // namespace kit
