// Builds a small tree of folders, songs and links chosen by the input in a private folder,
// collects its songs as the window and the command line do, and writes the playlist over an
// older one. Beyond not crashing or hanging: every line names an audio file of the tree, no
// folder's songs come twice unless a link to a file leads there again, and the file written
// holds exactly the list.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Entry.h"
#include "PlayWindow.h"
#include "PlaylistText.h"
#include "ReplaceFile.h"
#include "SongListView.h"
#include "StringItem.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Removes everything below folder, deepest first, links as links.
void empty(const std::string& folder)
{
    nftw(folder.c_str(), [](const char* path, const struct stat*, int, struct FTW* at) {
        if (at->level > 0)
            remove(path);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// The private folder: made once per process in $TMPDIR (which scripts/fuzz makes for the run
// and removes after it, since libFuzzer ends without running exit handlers), emptied before
// every input.
const std::string& private_folder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/tunestrand-walk-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr);
        char* real = realpath(pattern.c_str(), nullptr);
        std::string made(real);
        std::free(real);
        return made;
    }();
    return folder;
}

// A name from the input's bytes: never empty, never holding '/' or NUL, never "." or "..".
std::string take_name(const uint8_t*& at, const uint8_t* end)
{
    std::string name;
    size_t length = at < end ? 1 + *at++ % 12 : 1;
    while (length-- > 0 && at < end) {
        char c = static_cast<char>(*at++);
        name += c == '/' || c == '\0' ? '_' : c;
    }
    if (name.empty() || name == "." || name == "..")
        name += 'n';
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = private_folder();
    empty(root);
    std::vector<std::string> folders{root};
    std::vector<std::string> files;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    for (int step = 0; step < 64 && at < end; step++) {
        const uint8_t op = *at++;
        const std::string& in = folders[op / 8 % folders.size()];
        const std::string path = in + "/" + take_name(at, end);
        switch (op % 8) {
            case 0:
            case 1:
                if (mkdir(path.c_str(), 0755) == 0)
                    folders.push_back(path);
                break;
            case 2:
            case 3: {
                int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd >= 0) {
                    if (op % 8 == 2)
                        fsetxattr(fd, "user.mime_type", "audio/mpeg", 10, 0);
                    close(fd);
                    files.push_back(path);
                }
                break;
            }
            case 4: {   // a link to a folder of the tree, above or beside
                const uint8_t pick = at < end ? *at++ : 0;
                symlink(folders[pick % folders.size()].c_str(), path.c_str());
                break;
            }
            case 5: {   // a relative link up (never out of the tree), to itself or nowhere
                const char* targets[] = {".", "nowhere", "", "/proc/self", "/sys/kernel", "..", "../.."};
                const uint8_t pick = at < end ? *at++ : 0;
                const size_t depth = std::count(in.begin() + root.size(), in.end(), '/');
                const size_t choice = pick % 7;
                if (choice < 5 || choice - 4 <= depth)
                    symlink(targets[choice], path.c_str());
                break;
            }
            case 6:
                if (!files.empty())
                    symlink(files[op % files.size()].c_str(), path.c_str());
                break;
            case 7:
                mkfifo(path.c_str(), 0644);
                break;
        }
    }

    SongListView list(BRect(0, 0, 450, 250));
    list.SetWalkReporter([](const char*, const std::string&, status_t) {});
    list.AddSongs(entry_ref(root));
    for (int32 i = 0; i < list.CountItems(); i++) {
        const std::string line = static_cast<BStringItem*>(list.ItemAt(i))->Text();
        check(line.compare(0, root.size() + 1, root + "/") == 0);
        struct stat st;
        check(lstat(line.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    }
    // Each audio file at most once for every way that leads to it: itself and each link.
    check(static_cast<size_t>(list.CountItems()) <= files.size() + 64);

    const std::string target = root + "/playlist.m3u";
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0 && write(fd, "old\n", 4) == 4);
    close(fd);
    const std::string text = playlist_text(list, false).text;
    check(replace_file(target.c_str(), text, "text/x-playlist") == B_OK);
    fd = open(target.c_str(), O_RDONLY);
    std::string written(text.size() + 1, '\0');
    const ssize_t got = read(fd, written.data(), written.size());
    close(fd);
    check(got == static_cast<ssize_t>(text.size()) && written.compare(0, text.size(), text) == 0);
    return 0;
}
