// Writing playlist files from the main window's list: the bytes, the type, the selection, and
// failures that must leave an existing file as it was.
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "AppDefs.h"
#include "Message.h"
#include "PlayWindow.h"
#include "PlaylistText.h"
#include "SongListView.h"
#include "StorageFixture.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

class Writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        make_folder(fDir / "out");
        fWindow = new PlayWindow(BRect(0, 0, 450, 250));
    }
    void TearDown() override
    {
        fWindow->Lock();
        fWindow->Quit();
    }
    void Lines(std::initializer_list<std::string> texts)
    {
        for (const std::string& text : texts)
            fWindow->SongList()->AddItem(new BStringItem(text.c_str()));
    }
    BDirectory Out() const { return BDirectory((fDir / "out").c_str()); }
    std::string OutFile(const char* name) const { return fDir / ("out/" + std::string(name)); }

    Watchdog fWatchdog;
    TempDir fDir;
    PlayWindow* fWindow = nullptr;
};

TEST_F(Writer, EmptyListGivesATypedEmptyFile)
{
    EXPECT_EQ(fWindow->Save(Out(), "empty.m3u"), 0);
    EXPECT_EQ(read_file(OutFile("empty.m3u")), "");
    EXPECT_EQ(mime_type_of(OutFile("empty.m3u")), "text/x-playlist");
}

TEST_F(Writer, EveryLineAsItStandsEndedByALineFeed)
{
    const std::string nonAscii = "/music/Sigur R\xc3\xb3s/\xc3\x81g\xc3\xa6tis.ogg";
    const std::string notUtf8 = "/music/caf\xe9/\xff\xfe.mp3";
    Lines({nonAscii, notUtf8, nonAscii});

    const std::string expected = nonAscii + "\n" + notUtf8 + "\n" + nonAscii + "\n";
    EXPECT_EQ(fWindow->Save(Out(), "list.m3u"), static_cast<int32>(expected.size()));
    EXPECT_EQ(read_file(OutFile("list.m3u")), expected);
    EXPECT_EQ(playlist_text(*fWindow->SongList(), false).text, expected);
    EXPECT_TRUE(fWindow->LeftOut().empty());
}

// Written raw, "x.mp3<LF>http://host/y" would be two songs, the second of its author's choosing.
TEST_F(Writer, APathWithALineBreakIsLeftOutAndNamed)
{
    const std::string injected = "/music/x.mp3\nhttp://host/y";
    const std::string carriage = "/music/dos\r.mp3";
    Lines({"/m/1.mp3", injected, "/m/2.mp3", carriage});
    fWindow->SongList()->Select(0);
    fWindow->SongList()->Select(1, true);

    EXPECT_EQ(fWindow->Save(Out(), "all.m3u"), 18);
    EXPECT_EQ(read_file(OutFile("all.m3u")), "/m/1.mp3\n/m/2.mp3\n");
    EXPECT_EQ(fWindow->LeftOut(), (std::vector<std::string>{injected, carriage}));
    EXPECT_EQ(fWindow->SaveSelected(Out(), "some.m3u"), 9);
    EXPECT_EQ(read_file(OutFile("some.m3u")), "/m/1.mp3\n");
    EXPECT_EQ(fWindow->LeftOut(), std::vector<std::string>{injected});
    EXPECT_EQ(fWindow->SongList()->CountItems(), 4) << "the list still shows them";

    // A failed open writes nothing and so leaves nothing out.
    EXPECT_LT(fWindow->Save(Out(), ""), 0);
    EXPECT_TRUE(fWindow->LeftOut().empty());

    EXPECT_EQ(printable_path(injected), "/music/x.mp3\\nhttp://host/y");
    EXPECT_EQ(printable_path("/a\\b\r"), "/a\\\\b\\r");
}

// The temporary playlist behind Play: a link or another user's file planted in its place is
// left exactly as it was; a longer file of our own there is cut to the new list.
TEST_F(Writer, SaveSelectedWritesOnlyIntoAFileOfOurOwnInTheFilesPlace)
{
    Lines({"/m/1.mp3"});
    fWindow->SongList()->Select(0);
    make_file(fDir / "outside.m3u", nullptr, "theirs\n");
    struct Case {
        const char* name;
        std::function<bool(const std::string& place)> plant;   // false when not possible here
        int32 status;
        std::string kept;   // the file that must stay as it was, or "" when ours is written
    } cases[] = {
        {"a link", [&](const std::string& place) { make_link(fDir / "outside.m3u", place); return true; },
         B_LINK_LIMIT, fDir / "outside.m3u"},
        {"another user's file", [&](const std::string& place) {
             make_file(place, nullptr, "theirs\n");
             return geteuid() == 0 && chown(place.c_str(), 65534, 65534) == 0;
         }, B_PERMISSION_DENIED, OutFile("tmplaylist.m3u")},
        {"a longer file of ours", [&](const std::string& place) {
             make_file(place, "text/x-playlist", std::string(500, 'o'));
             return true;
         }, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(OutFile("tmplaylist.m3u").c_str());
        if (!c.plant(OutFile("tmplaylist.m3u")))
            continue;
        struct stat before;
        ASSERT_EQ(stat(OutFile("tmplaylist.m3u").c_str(), &before), 0);
        EXPECT_EQ(fWindow->SaveSelected(Out(), "tmplaylist.m3u"), c.status);
        EXPECT_FALSE(fWindow->LastSaveIncomplete());
        if (c.kept.empty()) {
            EXPECT_EQ(read_file(OutFile("tmplaylist.m3u")), "/m/1.mp3\n");
            continue;
        }
        struct stat after;
        ASSERT_EQ(stat(c.kept.c_str(), &after), 0);
        EXPECT_EQ(read_file(c.kept), "theirs\n");
        EXPECT_EQ(mime_type_of(c.kept), "");
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
}

TEST_F(Writer, ReturnsTheByteCountAndCutsALongerFile)
{
    make_file(OutFile("old.m3u"), "text/x-playlist", std::string(500, 'o'));
    Lines({std::string(20, 'a'), std::string(25, 'b'), std::string(30, 'c')});
    EXPECT_EQ(fWindow->Save(Out(), "old.m3u"), 78);
    const std::string content = read_file(OutFile("old.m3u"));
    EXPECT_EQ(content.size(), 78u);
    EXPECT_EQ(content.find('o'), std::string::npos);
}

// Long playlists are written in several pieces; the file and the result are those of one.
TEST_F(Writer, ALongPlaylistComesOutWhole)
{
    std::string expected;
    for (int i = 0; i < 6000; i++) {
        std::string path = "/music/" + std::to_string(i) + "/" + std::string(static_cast<size_t>(100 + i % 157), 'a' + i % 26);
        fWindow->SongList()->AddItem(new BStringItem(path.c_str()));
        expected += path + "\n";
    }
    ASSERT_GT(expected.size(), 1u << 20);
    EXPECT_EQ(fWindow->Save(Out(), "long.m3u"), static_cast<int32>(expected.size()));
    EXPECT_EQ(read_file(OutFile("long.m3u")), expected);
    EXPECT_EQ(playlist_text(*fWindow->SongList(), false).text, expected);
}

TEST_F(Writer, SaveSelectedWritesTheSelectedInListOrder)
{
    Lines({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"});
    SongListView* list = fWindow->SongList();

    EXPECT_EQ(fWindow->SaveSelected(Out(), "none.m3u"), 0);
    EXPECT_EQ(read_file(OutFile("none.m3u")), "");
    EXPECT_EQ(mime_type_of(OutFile("none.m3u")), "text/x-playlist");

    list->Select(2, false);
    list->Select(0, true);
    EXPECT_EQ(fWindow->SaveSelected(Out(), "some.m3u"), 18);
    EXPECT_EQ(read_file(OutFile("some.m3u")), "/m/1.mp3\n/m/3.mp3\n");
    EXPECT_EQ(list->CurrentSelection(0), 0) << "the selection is left as it was";
    EXPECT_EQ(list->CurrentSelection(1), 2);
    EXPECT_EQ(list->CountItems(), 4);
}

TEST_F(Writer, RequestSaveTakesTheFolderAndTheName)
{
    Lines({"/m/1.mp3"});
    entry_ref folder(fDir / "out");

    BMessage request(B_SAVE_REQUESTED);
    request.AddRef("directory", &folder);
    request.AddString("name", "chosen.m3u");
    EXPECT_EQ(fWindow->RequestSave(&request), 9);
    EXPECT_EQ(read_file(OutFile("chosen.m3u")), "/m/1.mp3\n");

    BMessage noName(B_SAVE_REQUESTED);
    noName.AddRef("directory", &folder);
    EXPECT_EQ(fWindow->RequestSave(&noName), B_NAME_NOT_FOUND);

    BMessage noFolder(B_SAVE_REQUESTED);
    noFolder.AddString("name", "nowhere.m3u");
    EXPECT_EQ(fWindow->RequestSave(&noFolder), B_NAME_NOT_FOUND);

    entry_ref gone(fDir / "gone");
    BMessage goneFolder(B_SAVE_REQUESTED);
    goneFolder.AddRef("directory", &gone);
    goneFolder.AddString("name", "x.m3u");
    EXPECT_LT(fWindow->RequestSave(&goneFolder), 0);

    EXPECT_EQ(names_in(fDir / "out"), std::vector<std::string>{"chosen.m3u"});
}

TEST_F(Writer, FailuresReturnTheStatusAndLeaveFilesAlone)
{
    Lines({"/m/new.mp3"});
    make_folder(fDir / "out/folder.m3u");
    EXPECT_EQ(fWindow->Save(Out(), "folder.m3u"), B_IS_A_DIRECTORY);

    // The folder is opened, then goes away before the file is made in it.
    make_folder(fDir / "vanishing");
    BDirectory vanishing((fDir / "vanishing").c_str());
    ASSERT_EQ(rmdir((fDir / "vanishing").c_str()), 0);
    EXPECT_LT(fWindow->Save(vanishing, "x.m3u"), 0);

    EXPECT_LT(fWindow->Save(Out(), ""), 0);
}

// The window's Save writes in place, so that the file keeps its identity; each failure gives its
// status, and says when the file was emptied before the failure and may hold part of the list.
TEST_F(Writer, WriteFaultsGiveAStatusAndSayWhenTheFileMayBeIncomplete)
{
    Lines({std::string(100000, 'a')});   // more than the small disk below holds
    make_file(OutFile("kept.m3u"), "text/x-playlist", "old\n");
    ASSERT_EQ(mkfifo(OutFile("pipe.m3u").c_str(), 0644), 0);
    make_link("kept.m3u", OutFile("link.m3u"));
    struct Case {
        const char* name;
        std::function<int32()> save;   // in a child process; 99 when not possible here
        int32 status;
        bool incomplete;
    } cases[] = {
        {"full disk", [&] {
             const std::string disk = fDir / "disk";
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
                 return 99;
             return fWindow->Save(BDirectory(disk.c_str()), "full.m3u");
         }, B_DEVICE_FULL, true},
        {"file-size limit", [&] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
             return fWindow->Save(Out(), "limit.m3u");
         }, B_FILE_TOO_LARGE, true},
        {"read-only folder", [&] {
             chmod(OutFile("").c_str(), 0555);
             return run_unprivileged([&] { return fWindow->Save(Out(), "kept.m3u") == B_PERMISSION_DENIED ? 0 : 1; }) == 0
                 ? static_cast<int32>(B_PERMISSION_DENIED) : 0;
         }, B_PERMISSION_DENIED, false},
        {"a FIFO", [&] { return fWindow->Save(Out(), "pipe.m3u"); }, B_UNSUPPORTED_FILE, false},
    };
    make_folder(fDir / "disk");
    chmod(fDir.Path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        std::fflush(nullptr);
        const pid_t child = fork_when_quiet();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int32 status = c.save();
            const int32 answer[2] = {status, fWindow->LastSaveIncomplete() ? 1 : 0};
            write(pipe_fds[1], answer, sizeof(answer));
            _exit(0);
        }
        close(pipe_fds[1]);
        int32 answer[2] = {0, 0};
        const ssize_t got = read(pipe_fds[0], answer, sizeof(answer));
        close(pipe_fds[0]);
        waitpid(child, nullptr, 0);
        chmod(OutFile("").c_str(), 0755);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof(answer)));
        if (answer[0] == 99)
            continue;
        EXPECT_EQ(answer[0], c.status);
        if (c.status != B_PERMISSION_DENIED) {
            EXPECT_EQ(answer[1] != 0, c.incomplete);
        }
    }
    EXPECT_EQ(read_file(OutFile("kept.m3u")), "old\n");

    // A link is written through: the file it leads to is the playlist, and the link stays.
    EXPECT_EQ(fWindow->Save(Out(), "link.m3u"), 100001);
    EXPECT_FALSE(fWindow->LastSaveIncomplete());
    EXPECT_EQ(read_file(OutFile("kept.m3u")).size(), 100001u);
    struct stat st;
    ASSERT_EQ(lstat(OutFile("link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Writer, SongsCollectedFromFilesAreWrittenByTheirPaths)
{
    make_folder(fDir / "songs");
    make_file(fDir / "songs/one.mp3", "audio/mpeg");
    fWindow->AddSongs(entry_ref(fDir / "songs"));
    EXPECT_EQ(fWindow->Save(Out(), "p.m3u"), static_cast<int32>(real_path(fDir / "songs/one.mp3").size() + 1));
    EXPECT_EQ(read_file(OutFile("p.m3u")), real_path(fDir / "songs/one.mp3") + "\n");
}

} // namespace
