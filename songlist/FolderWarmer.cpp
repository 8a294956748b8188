// The folder warmer: a walk that waits on the disk gets helpers that read the tree ahead.
#include "FolderWarmer.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A walk of cached folders takes a few microseconds an entry, well under a millisecond for
// a run of this many.
constexpr uint32_t kEntriesToJudge = 64;
// Enough to keep a disk's queue filled without crowding the walk out of its cores.
constexpr int kThreads = 4;
// The waits in one run of entries that show a walk waiting on its disk: one that reads from
// the disk waits for most folders it opens and most blocks of nodes it reads, while a walk of
// cached folders on a busy machine may now and then sleep once on a lock or for memory, which
// a warmer would not help and whose threads would only take cores from it.
constexpr long kWaitsToJudge = 4;

// How often the calling thread has waited for something (a disk, a network), so far.
long voluntary_switches()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

} // namespace

FolderWarmer::FolderWarmer(std::string root, std::chrono::steady_clock::duration slowFor)
    : fRoot(std::move(root)), fSlowFor(slowFor), fBegun(std::chrono::steady_clock::now()), fWaits(voluntary_switches())
{
    struct stat st;
    if (lstat(fRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fDecided = true;   // nothing to warm
    else
        fDevice = st.st_dev;
}

FolderWarmer::~FolderWarmer()
{
    fStop.store(true);
    fChanged.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

void FolderWarmer::Step()
{
    if (fDecided || ++fSteps % kEntriesToJudge != 0)
        return;
    // Judged over each run of entries, so that a walk that turns slow later (a cold subtree
    // below cached ones) is helped from there on.
    // Slow because the thread waited (it gave up its core by itself, again and again), not
    // because a busy machine held it up (then it is taken off its core, which counts elsewhere).
    const auto now = std::chrono::steady_clock::now();
    const long waits = voluntary_switches();
    const bool waited = now - fBegun >= fSlowFor && waits - fWaits >= kWaitsToJudge;
    fBegun = now;
    fWaits = waits;
    if (!waited)
        return;
    fDecided = true;
    fFolders.push_back(fRoot);
    for (int i = 0; i < kThreads; i++)
        fThreads.emplace_back([this] { Work(); });
}

void FolderWarmer::Work()
{
    std::unique_lock<std::mutex> hold(fLock);
    for (;;) {
        fChanged.wait(hold, [this] { return fStop.load() || !fFolders.empty() || fWorking == 0; });
        if (fStop.load() || fFolders.empty())
            return;   // stopped, or no folder left and none being read that could add one
        std::string folder = std::move(fFolders.front());
        fFolders.pop_front();
        fWorking++;
        hold.unlock();
        Warm(folder);
        hold.lock();
        fWorking--;
        fChanged.notify_all();
    }
}

// Brings a folder's entries, their nodes and their stored types into the caches; its
// subfolders go to the queue.
void FolderWarmer::Warm(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> found;
    while (dirent* next = readdir(dir)) {
        if (fStop.load())
            break;
        if (std::strcmp(next->d_name, ".") == 0 || std::strcmp(next->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), next->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        std::string path = folder + "/" + next->d_name;
        if (S_ISDIR(st.st_mode) && st.st_dev == fDevice) {
            found.push_back(std::move(path));
        } else if (S_ISREG(st.st_mode)) {
            char type[256];
            lgetxattr(path.c_str(), "user.mime_type", type, sizeof type);
        }
    }
    closedir(dir);
    std::lock_guard<std::mutex> hold(fLock);
    // Depth first, as the walk goes: the newest folders are taken first.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        fFolders.push_front(std::move(*it));
}
