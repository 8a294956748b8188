// Filling the song list from real files and folders with real user.mime_type attributes: what
// counts as audio, the order of a walk, links, loops of links, and files that must not be
// opened. The window is built but never shown.
#include <algorithm>
#include <functional>
#include <thread>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "Message.h"
#include "SongListFixture.h"
#include "SongListView.h"
#include "StorageFixture.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// Runs body in a child process with folder on a file system of its own where the system lets a
// test mount one: tens of thousands of entries are made there in no time and vanish with the
// child, where a disk's journal makes them slow to make and to remove. Elsewhere they are made
// on the disk and removed afterwards. Returns what body returned, 100 when it failed a check.
int on_own_file_system(const std::string& folder, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = fork_when_quiet();
    if (child < 0)
        return -1;
    if (child == 0) {
        const bool own = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1g,mode=0755") == 0;
        // Only from Linux 6.6 on does tmpfs keep user attributes, which the songs need.
        if (own && setxattr(folder.c_str(), "user.probe", "1", 1, 0) != 0)
            umount2(folder.c_str(), MNT_DETACH);
        const int result = body();
        _exit(::testing::Test::HasFailure() ? 100 : result);
    }
    int status = 0;
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status);
    remove_tree(folder);
    return exited ? WEXITSTATUS(status) : -1;
}

// The lines, each ended by a line feed, into a file the parent reads.
void write_lines(const std::string& file, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    std::ofstream(file, std::ios::binary) << text;
}

class Collection : public ::testing::Test {
protected:
    void SetUp() override
    {
        fRoot = use_settings_and_music_folder(fDir);
        fWindow = new ListWindow();
    }
    void TearDown() override
    {
        fWindow->Lock();
        fWindow->Quit();
    }

    void Add(const std::string& path) { fWindow->AddSongs(entry_ref(path)); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        SongListView* list = fWindow->SongList();
        for (int32 i = 0; i < list->CountItems(); i++)
            lines.emplace_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
        return lines;
    }
    std::string At(const std::string& leaf) const { return fRoot + "/" + leaf; }

    Watchdog fWatchdog;
    TempDir fDir;
    std::string fRoot;
    ListWindow* fWindow = nullptr;
};

TEST_F(Collection, AudioIsATypeThatBeginsWithAudio)
{
    struct Case {
        const char* name;
        const char* type;
        bool added;
    } cases[] = {
        {"a.mp3", "audio/x-mpeg", true},
        {"exact", "audio", true},
        {"capital.wav", "Audio/x-wav", false},
        {"film.mpg", "video/mpeg", false},
        {"song.mp3", "text/plain", false},   // the name is never looked at
        {"late", "x-audio/odd", false},      // "audio" must stand at the start
        {"picture.jpg", "image/jpeg", false},
        {"untyped", nullptr, false},         // no stored type; its content is plain text
    };
    for (const Case& c : cases) {
        make_file(At(c.name), c.type, "plain words\n");
        const size_t before = Lines().size();
        Add(At(c.name));
        EXPECT_EQ(Lines().size(), before + (c.added ? 1 : 0)) << c.name;
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{At("a.mp3"), At("exact")}));
}

// The desktop types playlists as audio; a playlist listed as a song would, saved into its own
// folder, list itself. Whether typed or guessed from the name, none is a song.
TEST_F(Collection, PlaylistsAreNotSongs)
{
    make_folder(At("mix"));
    struct Case {
        const char* name;
        const char* type;
        const char* bytes;
        bool song;
    } cases[] = {
        {"mix/a.mp3", "audio/mpeg", "x", true},
        {"mix/b.ogg", nullptr, "OggS", true},                          // guessed from its name
        {"mix/old.m3u", nullptr, "/music/a.mp3\n", false},             // guessed audio/x-mpegurl
        {"mix/radio.pls", nullptr, "[playlist]\nFile1=a.mp3\n", false},   // guessed audio/x-scpls
        {"mix/saved", "text/x-playlist", "/music/a.mp3\n", false},
        {"mix/typed.m3u", "audio/x-mpegurl", "x", false},
        {"mix/alias", "audio/x-m3u", "x", false},                      // another name of M3U
        {"mix/apple.m3u8", "application/vnd.apple.mpegurl", "x", false},
        {"mix/windows.asx", "audio/x-ms-asx", "x", false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases)
        make_file(At(c.name), c.type, c.bytes);
    for (const std::string& name : names_in(At("mix"))) {
        for (const Case& c : cases) {
            if (c.song && At(c.name) == At("mix/" + name))
                expected.push_back(At(c.name));
        }
    }
    Add(At("mix"));
    EXPECT_EQ(Lines(), expected);
    // Given alone, too.
    Add(At("mix/old.m3u"));
    EXPECT_EQ(Lines(), expected);
}

TEST_F(Collection, FolderIsWalkedDepthFirstInTheOrderItYields)
{
    make_file(At("a.mp3"), "audio/x-mpeg");
    make_file(At("p.jpg"), "image/jpeg");
    make_folder(At("sub"));
    make_file(At("sub/w.wav"), "audio/x-wav");
    make_file(At("z.ogg"), "audio/ogg");
    make_file(At(".hidden.mp3"), "audio/mpeg");

    std::vector<std::string> expected;
    for (const std::string& name : names_in(fRoot)) {
        if (name == "sub")
            expected.push_back(At("sub/w.wav"));
        else if (name != "p.jpg")
            expected.push_back(At(name));
    }
    Add(fRoot);
    EXPECT_EQ(Lines(), expected);
}

TEST_F(Collection, LinksAreFollowedAndListTheirTargets)
{
    make_folder(At("real"));
    make_file(At("real/t.mp3"), "audio/mpeg");
    make_folder(At("walked"));
    make_link(At("real"), At("walked/to-folder"));
    make_link(At("real/t.mp3"), At("to-file"));
    make_link(At("nowhere"), At("dangling"));
    make_link(At("real"), At("to-folder"));

    make_link("/proc/self", At("proc"));   // the running system, not music

    Add(At("to-file"));
    Add(At("to-folder"));
    Add(At("walked"));
    Add(At("dangling"));
    Add(At("proc"));
    EXPECT_EQ(Lines(), (std::vector<std::string>(3, At("real/t.mp3"))));
}

TEST_F(Collection, NothingIsMergedAndTheSaveButtonFollowsTheList)
{
    make_folder(At("empty"));
    make_folder(At("d"));
    make_file(At("d/s.mp3"), "audio/mpeg");

    Add(At("empty"));
    EXPECT_TRUE(fWindow->fSaveCalls.empty()) << "an empty folder on an empty list leaves Save alone";

    Add(At("d/s.mp3"));
    Add(At("d"));
    Add(At("d/s.mp3"));
    EXPECT_EQ(Lines(), (std::vector<std::string>(3, At("d/s.mp3"))));

    fWindow->fSaveCalls.clear();
    Add(At("empty"));
    EXPECT_EQ(fWindow->fSaveCalls, std::vector<bool>{true}) << "switched on again once the list holds songs";
}

TEST_F(Collection, EachFolderIsWalkedOnceWhileFilesReachedTwiceAreListedTwice)
{
    make_folder(At("a"));
    make_folder(At("a/b"));
    make_file(At("a/b/s.mp3"), "audio/mpeg");
    make_link(At("a"), At("a/b/up"));        // back to a folder above
    make_link(At("a"), At("a/self"));        // to the folder itself
    make_link(At("loop"), At("loop"));       // a link to itself names nothing
    make_folder(At("shared"));
    make_file(At("shared/x.mp3"), "audio/mpeg");
    make_link(At("shared"), At("a/one"));
    make_link(At("shared"), At("a/two"));
    make_link(At("shared/x.mp3"), At("a/again.mp3"));

    Add(At("a"));
    Add(At("loop"));
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), At("a/b/s.mp3")), 1);
    // shared is walked at the first link met; the file itself is listed for the link to it too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), At("shared/x.mp3")), 2);
    EXPECT_EQ(lines.size(), 3u);

    // Each call walks afresh: the same folder added again is listed again.
    Add(At("shared"));
    EXPECT_EQ(Lines().size(), 4u);
}

// Trees that used to make the walk multiply, circle or overflow the stack. Each runs in a
// child process that may hold only 64 files open, and must list every song once (the order
// of a walk is shown above).
TEST_F(Collection, LinkTreesAndDeepTreesEndWithEverySongUnderAFileLimit)
{
    struct Case {
        const char* name;
        // Makes the tree below folder and returns the songs it must list, in order.
        std::function<std::vector<std::string>(const std::string& folder)> make;
    } cases[] = {
        {"doubling links", [](const std::string& f) {
             // Every level holds two links to the next: 2^23 paths to the one song.
             for (int i = 0; i < 23; i++)
                 make_folder(f + "/" + std::to_string(i));
             for (int i = 0; i < 22; i++) {
                 make_link(f + "/" + std::to_string(i + 1), f + "/" + std::to_string(i) + "/l");
                 make_link(f + "/" + std::to_string(i + 1), f + "/" + std::to_string(i) + "/r");
             }
             make_file(f + "/22/song.mp3", "audio/mpeg");
             make_link(f + "/0", f + "/start");
             return std::vector<std::string>{f + "/22/song.mp3"};
         }},
        {"mutual links", [](const std::string& f) {
             for (int i = 0; i < 8; i++) {
                 make_folder(f + "/" + std::to_string(i));
                 make_file(f + "/" + std::to_string(i) + "/s.mp3", "audio/mpeg");
             }
             for (int i = 0; i < 8; i++) {
                 for (int j = 0; j < 8; j++) {
                     if (i != j)
                         make_link(f + "/" + std::to_string(j), f + "/" + std::to_string(i) + "/to" + std::to_string(j));
                 }
             }
             std::vector<std::string> songs;
             for (int i = 0; i < 8; i++)
                 songs.push_back(f + "/" + std::to_string(i) + "/s.mp3");
             return songs;
         }},
        {"link to proc-self", [](const std::string& f) {
             make_file(f + "/a.mp3", "audio/mpeg");
             make_link("/proc/self", f + "/self");
             make_link("/sys", f + "/sys");
             return std::vector<std::string>{f + "/a.mp3"};
         }},
        {"chain of 20000 links", [](const std::string& f) {
             // Made through an open folder, for speed: three calls a level.
             int fd = open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             std::vector<std::string> songs;
             for (int i = 0; i < 20000; i++) {
                 const std::string name = std::to_string(i);
                 mkdirat(fd, name.c_str(), 0755);
                 symlinkat(("../" + std::to_string(i + 1)).c_str(), fd, (name + "/next").c_str());
                 if (i % 1000 == 999) {
                     make_file(f + "/" + name + "/s.mp3", "audio/mpeg");
                     songs.push_back(f + "/" + name + "/s.mp3");
                 }
             }
             close(fd);
             make_link(f + "/0", f + "/start");
             return songs;
         }},
        {"5000 folders deep", [](const std::string& f) {
             return make_deep_chain(f, 5000, {1, 2000, 2100, 4999, 5000});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = At(c.name);
        make_folder(folder);
        const std::string expected = fDir / "expected";
        const std::string got = fDir / "got";
        const int outcome = on_own_file_system(folder, [&] {
            std::vector<std::string> songs = c.make(folder);
            std::sort(songs.begin(), songs.end());
            write_lines(expected, songs);
            const std::string start = access((folder + "/start").c_str(), F_OK) == 0 ? folder + "/start" : folder;
            rlimit limit{64, 64};
            setrlimit(RLIMIT_NOFILE, &limit);
            int reports = 0;
            fWindow->SongList()->SetWalkReporter([&](const char*, const std::string&, status_t) { reports++; });
            Add(start);
            std::vector<std::string> lines = Lines();
            std::sort(lines.begin(), lines.end());
            write_lines(got, lines);
            return reports == 0 ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0) << "1: the walk reported what it could not read";
        const std::string wanted = read_file(expected);
        EXPECT_EQ(read_file(got).size(), wanted.size());
        EXPECT_TRUE(read_file(got) == wanted) << read_file(got).substr(0, 2000);
    }
}

TEST_F(Collection, AFolderThatCannotBeOpenedIsReportedAndTheRestIsListed)
{
    // Reachable by the unprivileged user who walks it; "closed" is the root's own.
    chmod(fDir.Path().c_str(), 0755);
    make_file(At("a.mp3"), "audio/mpeg");
    make_folder(At("closed"));
    make_file(At("closed/secret.mp3"), "audio/mpeg");
    chmod(At("closed").c_str(), 0700);
    make_file(At("z.mp3"), "audio/mpeg");
    make_link(At("closed/secret.mp3"), At("hidden.mp3"));
    if (!others_can_reach(fRoot))
        GTEST_SKIP() << "another user cannot reach " << fRoot;

    const std::string closed = At("closed");
    const std::vector<std::string> open = {At("a.mp3"), At("z.mp3")};
    SongListView* list = fWindow->SongList();
    int outcome = ts_test::run_unprivileged([&] {
        std::vector<std::string> reports;
        list->SetWalkReporter([&](const char* what, const std::string& path, status_t why) {
            reports.push_back(std::string(what) + " " + path + ": " + strerror_status(why));
        });
        list->AddSongs(entry_ref(fRoot));
        std::vector<std::string> lines;
        for (int32 i = 0; i < list->CountItems(); i++)
            lines.emplace_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
        std::sort(lines.begin(), lines.end());
        if (lines != open)
            return 1;
        std::sort(reports.begin(), reports.end());
        return reports == std::vector<std::string>{"cannot open folder " + closed + ": permission denied",
                   "cannot reach " + fRoot + "/hidden.mp3: permission denied"} ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
}

// However the list is filled, a walk cut short for want of file descriptors would look like a
// complete one; it is said on standard error even where nothing else is.
TEST_F(Collection, RunningOutOfFileDescriptorsIsNeverSilent)
{
    make_folder(At("d"));
    make_file(At("d/s.mp3"), "audio/mpeg");
    make_folder(At("empty"));
    const std::string errors = fDir / "errors";
    std::fflush(nullptr);
    const pid_t child = fork_when_quiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, STDERR_FILENO);
        // The same calls once while descriptors are left: the sanitizer's first look at an
        // object's type needs one of its own.
        Add(At("empty"));
        Lines();
        // No descriptor left to open the folder with.
        int highest = fd;
        while (dup(fd) >= 0)
            highest++;
        rlimit limit{static_cast<rlim_t>(highest), static_cast<rlim_t>(highest)};
        setrlimit(RLIMIT_NOFILE, &limit);
        Add(At("d"));
        _exit(Lines().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(errors), "tunestrand: cannot open folder " + At("d") + ": too many open files\n");
}

TEST_F(Collection, EntriesRemovedWhileTheWalkRunsAreLeftOutQuietly)
{
    std::vector<std::string> all;
    for (int i = 0; i < 40; i++) {
        const std::string folder = At("f" + std::to_string(i));
        make_folder(folder);
        make_folder(folder + "/sub");
        for (int j = 0; j < 25; j++) {
            make_file(folder + "/s" + std::to_string(j) + ".mp3", "audio/mpeg");
            make_file(folder + "/sub/t" + std::to_string(j) + ".mp3", "audio/mpeg");
            all.push_back(folder + "/s" + std::to_string(j) + ".mp3");
            all.push_back(folder + "/sub/t" + std::to_string(j) + ".mp3");
        }
    }
    std::sort(all.begin(), all.end());
    std::vector<std::string> reports;
    fWindow->SongList()->SetWalkReporter([&](const char* what, const std::string& path, status_t why) {
        reports.push_back(std::string(what) + " " + path + ": " + strerror_status(why));
    });
    std::thread remover([&] {
        for (int i = 39; i >= 0; i--)
            remove_tree(At("f" + std::to_string(i)));
    });
    Add(fRoot);
    remover.join();
    std::vector<std::string> lines = Lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_TRUE(std::includes(all.begin(), all.end(), lines.begin(), lines.end()));
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "no song twice";
    EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(Collection, AHundredThousandEntriesInOneFolder)
{
    const std::string many = At("many");
    make_folder(many);
    const std::string expected = fDir / "expected";
    const std::string got = fDir / "got";
    const int outcome = on_own_file_system(many, [&] {
        // Hard links to typed files: one call an entry to make, and each a file of its own name.
        make_file(many + "/song0.mp3", "audio/mpeg");
        make_file(many + "/song1.mp3", "audio/mpeg");
        const int fd = open(many.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 2; i < 100000; i++) {
            // A file takes 65,000 links on some file systems.
            if (linkat(fd, i % 2 ? "song1.mp3" : "song0.mp3", fd, std::to_string(i).c_str(), 0) != 0)
                return 2;
        }
        close(fd);
        std::vector<std::string> songs;
        for (const std::string& name : names_in(many))
            songs.push_back(many + "/" + name);
        write_lines(expected, songs);
        Add(many);
        write_lines(got, Lines());
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    const std::string lines = read_file(got);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 100000);
    EXPECT_TRUE(lines == read_file(expected)) << "in the order the folder gives its entries";
}

TEST_F(Collection, FifosSocketsAndDevicesAreNeverOpened)
{
    make_file(At("before.mp3"), "audio/mpeg");
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(At("pipe.mp3").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = At("sock");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    make_link("/dev/zero", At("zero.mp3"));
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(At("null.mp3").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    make_file(At("after.mp3"), "audio/mpeg");

    Add(fRoot);
    Add(At("pipe.mp3"));
    close(sock);
    std::vector<std::string> lines = Lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{At("after.mp3"), At("before.mp3")}));
}

} // namespace

namespace {

// A walk told to stop keeps what it found: the first songs of the whole walk, in its order.
TEST_F(Collection, AWalkToldToStopKeepsTheSongsFoundSoFar)
{
    for (const char* folder : {"a", "a/b", "c"}) {
        make_folder(At(folder));
        for (int i = 0; i < 4; i++)
            make_file(At(std::string(folder) + "/" + std::to_string(i) + ".mp3"), "audio/mpeg");
    }
    Add(fRoot);
    const std::vector<std::string> whole = Lines();
    ASSERT_EQ(whole.size(), 12u);
    SongListView* list = fWindow->SongList();
    auto clear = [list] {
        while (list->CountItems() > 0)
            delete list->RemoveItem(list->CountItems() - 1);
    };

    for (int32 stopAt : {0, 1, 5, 11, 12}) {
        SCOPED_TRACE(stopAt);
        clear();
        std::vector<int32> asked;
        list->SetWalkProgress([&](int32 songs) {
            asked.push_back(songs);
            return songs < stopAt;
        });
        Add(fRoot);
        EXPECT_EQ(Lines(), std::vector<std::string>(whole.begin(), whole.begin() + stopAt));
        EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end())) << "asked with the count so far";
    }
    // Without it the next walk is whole again.
    list->SetWalkProgress(nullptr);
    clear();
    Add(fRoot);
    EXPECT_EQ(Lines(), whole);
}

} // namespace
