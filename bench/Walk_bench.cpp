// The song list's walk of trees that used to make it multiply, circle or slow down with depth:
// folders that each hold two links to the next, a chain of folders linked one to the next, and
// one folder inside the other past PATH_MAX. Each must grow linearly with its folders.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Growth.h"
#include "SongListView.h"

namespace {

// A fresh folder in $TMPDIR, else /var/tmp (on a disk, where user attributes work), removed
// at the end.
struct Tree {
    Tree()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/var/tmp") + "/tunestrand-walk-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        char* real = realpath(pattern.c_str(), nullptr);
        root = real;
        std::free(real);
    }
    ~Tree()
    {
        std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    void Song(int folder, const char* name) const
    {
        const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        fsetxattr(fd, "user.mime_type", "audio/mpeg", 10, 0);
        close(fd);
    }
    std::string root;
};

void Walk(benchmark::State& state, const std::string& start)
{
    for (auto _ : state) {
        SongListView list(BRect(0, 0, 450, 250));
        list.AddSongs(entry_ref(start));
        benchmark::DoNotOptimize(list.CountItems());
    }
}

void DoublingLinks(benchmark::State& state)
{
    Tree tree;
    const int fd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int64_t levels = state.range(0);
    for (int64_t i = 0; i < levels; i++) {
        const std::string name = std::to_string(i);
        mkdirat(fd, name.c_str(), 0755);
        symlinkat(("../" + std::to_string(i + 1)).c_str(), fd, (name + "/l").c_str());
        symlinkat(("../" + std::to_string(i + 1)).c_str(), fd, (name + "/r").c_str());
    }
    mkdirat(fd, std::to_string(levels).c_str(), 0755);
    tree.Song(fd, (std::to_string(levels) + "/song.mp3").c_str());
    close(fd);
    Walk(state, tree.root + "/0");
}

void LinkedChain(benchmark::State& state)
{
    Tree tree;
    const int fd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int64_t i = 0; i < state.range(0); i++) {
        const std::string name = std::to_string(i);
        mkdirat(fd, name.c_str(), 0755);
        symlinkat(("../" + std::to_string(i + 1)).c_str(), fd, (name + "/next").c_str());
        tree.Song(fd, (name + "/s.mp3").c_str());
    }
    close(fd);
    symlinkat((tree.root + "/0").c_str(), AT_FDCWD, (tree.root + "/start").c_str());
    Walk(state, tree.root + "/start");
}

void DeepFolders(benchmark::State& state)
{
    Tree tree;
    int fd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int64_t i = 0; i < state.range(0); i++) {
        mkdirat(fd, "d", 0755);
        tree.Song(fd, "s.mp3");
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    close(fd);
    Walk(state, tree.root);
    // Past PATH_MAX the shell's removal needs no help: rm walks by open folders too.
}

} // namespace

void register_walk_benchmarks()
{
    register_growth("WalkDoublingLinks", DoublingLinks, Growth::Linear, Caches::Warm, 64, 1024);
    register_growth("WalkLinkedChain", LinkedChain, Growth::Linear, Caches::Warm, 500, 5000);
    register_growth("WalkDeepFolders", DeepFolders, Growth::Linear, Caches::Warm, 500, 5000);
}
