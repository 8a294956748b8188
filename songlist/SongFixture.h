// Songs for the tests: real WAV, FLAC and Ogg Vorbis files made with SoX, typed as audio, with
// tags written through TagLib itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include "TestFiles.h"

namespace ts_test {

// The MIME type the desktop gives a song of that extension.
inline const char* song_type(const std::string& path)
{
    const std::string extension = path.substr(path.rfind('.') + 1);
    if (extension == "flac")
        return "audio/flac";
    if (extension == "ogg")
        return "audio/x-vorbis+ogg";
    if (extension == "mp3")
        return "audio/mpeg";
    return "audio/x-wav";
}

// A short tone of seconds in the format the extension names, typed in user.mime_type. SoX
// runs without a shell, so any name is safe.
inline void make_song(const std::string& path, double seconds = 1.0)
{
    const std::string length = std::to_string(seconds);
    const std::string extension = path.substr(path.rfind('.') + 1);
    // SoX picks the format from the name; a name it cannot read is told it plainly.
    const char* argv[] = {"sox", "-q", "-n", "-r", "8000", "-c", "1", "-t", extension.c_str(), path.c_str(),
        "synth", length.c_str(), "sine", "440", nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execvp("sox", const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sox could not make " << path;
    const char* type = song_type(path);
    ASSERT_EQ(setxattr(path.c_str(), "user.mime_type", type, std::strlen(type), 0), 0) << path;
}

// Writes each (key, value) of TagLib's property names (TITLE, ARTIST, ALBUMARTIST, ALBUM,
// DISCNUMBER, TRACKNUMBER), values in UTF-8.
inline void set_tags(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags)
{
    TagLib::FileRef file(path.c_str());
    ASSERT_FALSE(file.isNull()) << "TagLib cannot open " << path;
    TagLib::PropertyMap properties = file.file()->properties();
    for (const auto& [key, value] : tags)
        properties.replace(key, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    file.file()->setProperties(properties);
    ASSERT_TRUE(file.save()) << "TagLib cannot save " << path;
}

// Replaces the first run of from in the file by to, byte for byte and of the same length:
// bytes TagLib would never write (a tag that is not UTF-8) are put in this way.
inline void patch_file(const std::string& path, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = read_file(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from << " is not in " << path;
    bytes.replace(at, from.size(), to);
    std::FILE* out = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

} // namespace ts_test
