// Filling the song list from real files and folders with real user.mime_type attributes: what
// counts as audio, the order of a walk, links, loops of links, and files that must not be
// opened. The window is built but never shown.
#include <algorithm>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "Message.h"
#include "PlayWindow.h"
#include "SongListView.h"
#include "StorageFixture.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// Records what the list asks of the Save button.
class RecordingWindow : public PlayWindow {
public:
    RecordingWindow() : PlayWindow(BRect(0, 0, 450, 250)) {}
    void EnableSaveButton(bool enable) override
    {
        fSaveCalls.push_back(enable);
        PlayWindow::EnableSaveButton(enable);
    }
    std::vector<bool> fSaveCalls;
};

class Collection : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        make_folder(fDir / "m");
        fRoot = real_path(fDir / "m");
        fWindow = new RecordingWindow();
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
    RecordingWindow* fWindow = nullptr;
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

    Add(At("to-file"));
    Add(At("to-folder"));
    Add(At("walked"));
    Add(At("dangling"));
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
        std::vector<std::string> expected = c.make(folder);
        std::sort(expected.begin(), expected.end());
        const std::string start = access((folder + "/start").c_str(), F_OK) == 0 ? folder + "/start" : folder;

        const std::string out = fDir / "lines";
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit{64, 64};
            setrlimit(RLIMIT_NOFILE, &limit);
            int reports = 0;
            fWindow->SongList()->SetWalkReporter([&](const char*, const std::string&, status_t) { reports++; });
            Add(start);
            std::vector<std::string> lines = Lines();
            std::sort(lines.begin(), lines.end());
            std::string text;
            for (const std::string& line : lines)
                text += line + '\n';
            std::ofstream(out, std::ios::binary) << text;
            _exit(reports == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the walk reported what it could not read";
        std::string text;
        for (const std::string& song : expected)
            text += song + '\n';
        const std::string got = read_file(out);
        EXPECT_EQ(got.size(), text.size());
        EXPECT_TRUE(got == text) << got.substr(0, 2000);
        remove_tree(folder);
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
        return reports == std::vector<std::string>{"cannot open folder " + closed + ": permission denied"} ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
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
    // Hard links to one typed file: one call an entry to make, and each is a file of its own name.
    make_folder(At("many"));
    make_file(At("song0.mp3"), "audio/mpeg");
    make_file(At("song1.mp3"), "audio/mpeg");
    const int fd = open(At("many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string sources[] = {At("song0.mp3"), At("song1.mp3")};   // a file takes 65,000 links
    for (int i = 0; i < 100000; i++)
        ASSERT_EQ(linkat(AT_FDCWD, sources[i % 2].c_str(), fd, std::to_string(i).c_str(), 0), 0) << std::strerror(errno);
    close(fd);
    Add(At("many"));
    std::vector<std::string> expected;
    for (const std::string& name : names_in(At("many")))
        expected.push_back(At("many/" + name));
    EXPECT_EQ(Lines().size(), 100000u);
    EXPECT_TRUE(Lines() == expected);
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
    if (geteuid() == 0)
        ASSERT_EQ(mknod(At("null.mp3").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    make_file(At("after.mp3"), "audio/mpeg");

    Add(fRoot);
    Add(At("pipe.mp3"));
    close(sock);
    std::vector<std::string> lines = Lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{At("after.mp3"), At("before.mp3")}));
}

} // namespace
