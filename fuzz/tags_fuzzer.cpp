// The tag reader on damaged songs: the input becomes a file of the kind TAGS_EXTENSION names,
// whose tags and length are then read as the window reads them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "SongTags.h"

namespace {

// One file per run of the fuzzer, in its temporary folder, rewritten for each input.
const std::string& song_path()
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder ? folder : "/tmp") + "/song-XXXXXX" TAGS_EXTENSION;
        const int fd = mkstemps(pattern.data(), static_cast<int>(sizeof(TAGS_EXTENSION) - 1));
        if (fd < 0)
            std::abort();
        close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = song_path();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    SongTags tags;
    read_song_tags(path.c_str(), &tags);
    return 0;
}
