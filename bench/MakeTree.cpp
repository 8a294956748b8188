// Makes a music library for the whole-program benchmarks: artist and album folders holding
// audio files of several kinds with real headers, covers, text files and a few links, every
// file typed in user.mime_type ("typed") or none of them ("untyped"). The same count and
// kind always give the same tree.
//
//     bench_make_tree FOLDER COUNT typed|untyped
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Kind {
    const char* extension;   // with its dot; empty for a file without one
    const char* type;        // what a desktop tool would store
    std::string header;
    int weight = 1;   // how many albums in a draw of the weights' sum are of this kind
};

std::string bytes(std::initializer_list<int> list)
{
    std::string made;
    for (int b : list)
        made += static_cast<char>(b);
    return made;
}

// The first bytes of each kind, as its format starts; the rest of a file is padding.
std::vector<Kind> audio_kinds()
{
    std::string id3 = "ID3" + bytes({4, 0, 0, 0, 0, 0x0f, 0x76}) + "TIT2" + bytes({0, 0, 0, 6, 0, 0, 3}) + "Song"
        + std::string(32, '\0') + bytes({0xff, 0xfb, 0x90, 0x64});
    std::string flac = "fLaC" + bytes({0x80, 0, 0, 0x22, 0x10, 0, 0x10, 0, 0, 0x06, 0x2d, 0, 0x25, 0xad, 0x0a, 0xc4, 0x42, 0xf0});
    std::string ogg = "OggS" + bytes({0, 2}) + std::string(8, '\0') + bytes({0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1e, 1})
        + "vorbis" + bytes({0, 0, 0, 0, 2, 0x44, 0xac, 0, 0});
    std::string opus = "OggS" + bytes({0, 2}) + std::string(8, '\0') + bytes({0x56, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x13})
        + "OpusHead" + bytes({1, 2, 0x38, 1, 0x80, 0xbb, 0, 0, 0, 0, 0});
    std::string m4a = bytes({0, 0, 0, 0x20}) + "ftypM4A " + bytes({0, 0, 0, 0}) + "M4A mp42isom" + bytes({0, 0, 0, 0});
    std::string wav = "RIFF" + bytes({0x24, 0x10, 0, 0}) + "WAVEfmt " + bytes({16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0})
        + "data" + bytes({0, 0x10, 0, 0});
    // About as often as a large library holds them: mostly MP3 and FLAC, some AAC, a little
    // Ogg, Opus and WAV, and now and then a file ripped without a name extension.
    return {
        {".mp3", "audio/mpeg", id3, 25},
        {".MP3", "audio/mpeg", id3, 2},
        {".flac", "audio/flac", flac, 12},
        {".m4a", "audio/mp4", m4a, 4},
        {".ogg", "audio/x-vorbis+ogg", ogg, 2},
        {".opus", "audio/x-opus+ogg", opus, 2},
        {".wav", "audio/x-wav", wav, 2},
        {"", "audio/mpeg", id3, 1},
    };
}

class Maker {
public:
    Maker(std::string root, long count, bool typed) : fRoot(std::move(root)), fCount(count), fTyped(typed) {}

    int Run()
    {
        if (mkdir(fRoot.c_str(), 0755) != 0 && errno != EEXIST)
            return Fail(fRoot);
        const std::vector<Kind> audio = audio_kinds();
        const Kind jpeg{".jpg", "image/jpeg", bytes({0xff, 0xd8, 0xff, 0xe0, 0, 0x10}) + "JFIF" + bytes({0, 1, 1, 0, 0, 1, 0, 1, 0, 0})};
        const Kind png{".png", "image/png", bytes({0x89}) + "PNG\r\n" + bytes({0x1a, 0x0a, 0, 0, 0, 0x0d}) + "IHDR" + bytes({0, 0, 1, 0, 0, 0, 1, 0, 8, 2, 0, 0, 0})};
        const Kind text{".txt", "text/plain", "Ripped with care.\nTracks:\n"};
        const Kind cue{".cue", "application/x-cue", "PERFORMER \"Artist\"\nTITLE \"Album\"\nFILE \"album.flac\" WAVE\n"};
        const Kind log{".log", "text/x-log", "Exact Audio Copy V1.6\n\nUsed drive  : ATAPI\n"};

        for (long artist = 0; fMade < fCount; artist++) {
            std::string artistFolder = Folder(fRoot, "Artist " + Number(artist, 4) + " " + Word());
            int albums = 1 + static_cast<int>(fRandom() % 12);
            for (int album = 0; album < albums && fMade < fCount; album++) {
                std::string albumFolder = Folder(artistFolder, Number(1970 + fRandom() % 55, 4) + " - " + Word() + " " + Word());
                const Kind& kind = Draw(audio);
                int tracks = 6 + static_cast<int>(fRandom() % 12);
                for (int track = 1; track <= tracks && fMade < fCount; track++)
                    File(albumFolder, Number(track, 2) + " " + Word() + " " + Word(), kind, 2048);
                if (fRandom() % 10 < 8)
                    File(albumFolder, "cover", jpeg, 4096);
                if (fRandom() % 10 == 0)
                    File(albumFolder, "folder", png, 1024);
                if (fRandom() % 4 == 0)
                    File(albumFolder, "info", text, 300);
                if (fRandom() % 8 == 0) {
                    File(albumFolder, "album", cue, 200);
                    File(albumFolder, "rip", log, 600);
                }
                Links(artistFolder, albumFolder);
            }
        }
        std::printf("%s: %ld files, %ld links\n", fRoot.c_str(), fMade, fLinks);
        return 0;
    }

private:
    int Fail(const std::string& path)
    {
        std::fprintf(stderr, "bench_make_tree: %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }

    const Kind& Draw(const std::vector<Kind>& kinds)
    {
        int total = 0;
        for (const Kind& kind : kinds)
            total += kind.weight;
        int drawn = static_cast<int>(fRandom() % static_cast<unsigned>(total));
        for (const Kind& kind : kinds) {
            if (drawn < kind.weight)
                return kind;
            drawn -= kind.weight;
        }
        return kinds.front();
    }

    std::string Number(long value, int width)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%0*ld", width, value);
        return text;
    }

    std::string Word()
    {
        static const char* const words[] = {"Blue", "Night", "River", "Stone", "Échos", "Light", "Song", "Heart",
            "Road", "Fire", "Rain", "Gold", "Days", "Sound", "Ghost", "Море", "Wild", "Home", "Dream", "Sea"};
        return words[fRandom() % (sizeof words / sizeof words[0])];
    }

    std::string Folder(const std::string& parent, const std::string& name)
    {
        std::string path = parent + "/" + name;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            Fail(path);
        return path;
    }

    void File(const std::string& folder, const std::string& name, const Kind& kind, size_t size)
    {
        std::string path = folder + "/" + name + kind.extension;
        std::string content = kind.header;
        content.resize(std::max(size, content.size()), '\0');
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            Fail(path);
        if (fTyped && fsetxattr(fd, "user.mime_type", kind.type, std::strlen(kind.type), 0) != 0)
            Fail(path);
        close(fd);
        fMade++;
        fLastSong = path;
    }

    // Now and then a link to a song, to an album elsewhere, to nothing, or to the artist's
    // own folder (a loop the walk must end).
    void Links(const std::string& artistFolder, const std::string& albumFolder)
    {
        if (fRandom() % 200 != 0)
            return;
        fLinks++;
        std::string name = albumFolder + "/link " + Number(fLinks, 3);
        std::string target;
        switch (fLinks % 4) {
            case 0: target = fLastAlbum.empty() ? ".." : fLastAlbum; break;
            case 1: target = "../"; break;
            case 2: target = "missing.mp3"; break;
            default: target = fLastSong.empty() ? "missing.flac" : fLastSong; break;
        }
        if (fLinks % 4 == 1)
            target = artistFolder;
        if (symlink(target.c_str(), name.c_str()) != 0 && errno != EEXIST)
            Fail(name);
        fLastAlbum = albumFolder;
    }

    std::string fRoot;
    long fCount;
    bool fTyped;
    long fMade = 0;
    long fLinks = 0;
    std::string fLastAlbum;
    std::string fLastSong;
    std::mt19937 fRandom{20261222};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[3], "typed") != 0 && std::strcmp(argv[3], "untyped") != 0)) {
        std::fprintf(stderr, "usage: bench_make_tree FOLDER COUNT typed|untyped\n");
        return 2;
    }
    return Maker(argv[1], std::atol(argv[2]), std::strcmp(argv[3], "typed") == 0).Run();
}
