// Writing playlist files from the main window's list: the bytes, the type, the selection, and
// failures that must leave an existing file as it was.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/xattr.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "AppDefs.h"
#include "Message.h"
#include "PlayWindow.h"
#include "PlaylistTarget.h"
#include "PlaylistText.h"
#include "ReplaceFile.h"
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

    // Twenty Saves killed in children take their time on a loaded machine.
    Watchdog fWatchdog{std::chrono::seconds(60)};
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

    // Written in blocks of exactly 256 KiB but the last, so that every write begins where a
    // large page of the file's cache does; a line may go on from one block into the next. A
    // block filled past its room would be grown to twice its size, and so would each one
    // waiting in line.
    std::vector<size_t> lengths;
    std::string pieces;
    const ssize_t written = write_playlist_text(*fWindow->SongList(), false, [&](const char* bytes, size_t length) {
        pieces.append(bytes, length);
        lengths.push_back(length);
        return static_cast<ssize_t>(length);
    }, nullptr);
    EXPECT_EQ(written, static_cast<ssize_t>(expected.size()));
    EXPECT_EQ(pieces, expected);
    ASSERT_EQ(lengths.size(), expected.size() / (256 * 1024) + 1);
    for (size_t i = 0; i + 1 < lengths.size(); i++)
        EXPECT_EQ(lengths[i], size_t{256} * 1024) << "block " << i;
    EXPECT_EQ(lengths.back(), expected.size() % (256 * 1024));
}

// The lines of a walk are written on its own thread, a list's on a thread of their own: the
// same blocks either way, each but the last of 256 KiB, and after a failed write nothing more,
// with every song left out still named and the failure the result.
TEST(PlaylistLines, BothWaysOfWritingGiveTheSameBlocksAndStopAtTheFirstFailure)
{
    // Enough blocks that a failure is seen before the last one, however far the writing thread
    // lags: at most two wait in line for it.
    std::vector<std::string> paths;
    for (int i = 0; i < 12000; i++)
        paths.push_back("/music/" + std::to_string(i) + "/" + std::string(static_cast<size_t>(100 + i % 157), 'a' + i % 26));
    paths.insert(paths.begin() + 10, "/music/x.mp3\nhttp://host/y");
    // A line longer than a whole block goes on through the next ones.
    paths.insert(paths.begin() + 5000, "/music/long/" + std::string(600 * 1024, 'z'));
    paths.push_back("/music/dos\r.mp3");
    for (PlaylistLines::Writing writing : {PlaylistLines::kHere, PlaylistLines::kAhead}) {
        SCOPED_TRACE(writing == PlaylistLines::kHere ? "here" : "ahead");
        std::vector<std::string> blocks, leftOut;
        PlaylistLines lines([&](const char* bytes, size_t length) {
            blocks.emplace_back(bytes, length);
            return static_cast<ssize_t>(length);
        }, &leftOut, writing);
        std::string expected;
        for (const std::string& path : paths) {
            EXPECT_TRUE(lines.Add(path));
            if (path.find_first_of("\r\n") == std::string::npos)
                expected += path + "\n";
        }
        EXPECT_EQ(lines.Finish(), static_cast<ssize_t>(expected.size()));
        std::string whole;
        for (size_t i = 0; i < blocks.size(); i++) {
            if (i + 1 < blocks.size())
                EXPECT_EQ(blocks[i].size(), size_t{256} * 1024) << "block " << i;
            whole += blocks[i];
        }
        EXPECT_GT(blocks.size(), 6u);
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(leftOut, (std::vector<std::string>{paths[10], paths.back()}));

        // The second block fails: nothing after it is written, and a song left out after it
        // is still named.
        int calls = 0;
        leftOut.clear();
        PlaylistLines failing([&](const char*, size_t length) {
            return ++calls == 2 ? static_cast<ssize_t>(B_DEVICE_FULL) : static_cast<ssize_t>(length);
        }, &leftOut, writing);
        bool refused = false;
        for (const std::string& path : paths)
            refused = !failing.Add(path) || refused;
        EXPECT_TRUE(refused);
        EXPECT_TRUE(failing.Failed());
        EXPECT_EQ(failing.Finish(), static_cast<ssize_t>(B_DEVICE_FULL));
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(leftOut, (std::vector<std::string>{paths[10], paths.back()}));
    }
}

// A list's blocks are written by its thread or by the caller, whichever is free when one is
// due: never two at once and always in order, so that the file is the same however the two
// take turns. Some writes are slow, so that the line fills and the caller takes its turn.
TEST(PlaylistLines, BlocksAreWrittenOneAtATimeInOrderByEitherThread)
{
    std::vector<std::string> paths;
    std::string expected;
    for (int i = 0; i < 12000; i++) {
        paths.push_back("/music/" + std::to_string(i) + "/" + std::string(static_cast<size_t>(100 + i % 157), 'a' + i % 26));
        expected += paths.back() + "\n";
    }
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<int> writing{0};
        std::atomic<bool> overlapped{false};
        std::string whole;
        int calls = 0;
        PlaylistLines lines([&](const char* bytes, size_t length) {
            if (writing.fetch_add(1) != 0)
                overlapped = true;
            if ((calls + round) % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
            whole.append(bytes, length);
            calls++;
            writing.fetch_sub(1);
            return static_cast<ssize_t>(length);
        }, nullptr, PlaylistLines::kAhead);
        for (const std::string& path : paths)
            lines.Add(path);
        EXPECT_EQ(lines.Finish(), static_cast<ssize_t>(expected.size()));
        EXPECT_FALSE(overlapped);
        EXPECT_EQ(whole, expected);
        EXPECT_GT(calls, 6);
    }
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

// Runs save in a child process (where a disk of its own can be mounted, or a limit set) and
// returns its status and what the window then says of the old file; 99 when it was not
// possible here.
struct FaultAnswer {
    int32 status = 0;
    bool incomplete = false;
    bool keptOld = false;
};
FaultAnswer in_child(PlayWindow* window, const std::function<int32()>& save)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {B_ERROR};
    std::fflush(nullptr);
    const pid_t child = fork_when_quiet();
    if (child == 0) {
        FaultAnswer answer;
        answer.status = save();
        answer.incomplete = window->LastSaveIncomplete();
        answer.keptOld = window->LastSaveKeptOld();
        write(fds[1], &answer, sizeof(answer));
        _exit(0);
    }
    close(fds[1]);
    FaultAnswer answer{B_ERROR};
    const ssize_t got = read(fds[0], &answer, sizeof(answer));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    if (got != static_cast<ssize_t>(sizeof(answer)))
        return {B_ERROR};
    return answer;
}

// A disk of the child's own, small, holding an old playlist; false when none can be mounted.
bool small_disk(const std::string& disk, const char* size, const std::string& old)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", disk.c_str(), "tmpfs", 0, size) != 0)
        return false;
    std::ofstream(disk + "/list.m3u", std::ios::binary) << old;
    return true;
}

// The window's Save keeps the old playlist until the new one is whole: a full disk or a
// file-size limit fails the new file beside it, and the old one reads back byte for byte. So
// it does where the file is written in place (it has a second name), since its room is
// reserved before a byte of it changes.
TEST_F(Writer, WriteFaultsKeepTheOldPlaylist)
{
    Lines({std::string(100000, 'a')});   // more than the small disk below holds
    std::string old;
    for (int i = 0; i < 1500; i++)
        old += "/old/" + std::to_string(i) + ".mp3\n";
    make_file(OutFile("kept.m3u"), "text/x-playlist", old);
    ASSERT_EQ(mkfifo(OutFile("pipe.m3u").c_str(), 0644), 0);
    make_link("kept.m3u", OutFile("link.m3u"));
    const std::string disk = fDir / "disk";
    make_folder(disk);
    struct Case {
        const char* name;
        std::function<int32()> save;   // in a child process; 99 when not possible here
        int32 status;
        bool keptOld;
        std::string file;              // the old playlist that must read back as it was
    } cases[] = {
        {"full disk", [&] {
             if (!small_disk(disk, "size=48k", old))
                 return 99;
             return fWindow->Save(BDirectory(disk.c_str()), "list.m3u");
         }, B_DEVICE_FULL, true, ""},
        {"full disk, written in place", [&] {
             if (!small_disk(disk, "size=48k", old) || link((disk + "/list.m3u").c_str(), (disk + "/second").c_str()) != 0)
                 return 99;
             return fWindow->Save(BDirectory(disk.c_str()), "list.m3u");
         }, B_DEVICE_FULL, true, ""},
        {"file-size limit", [&] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{65536, 65536};
             setrlimit(RLIMIT_FSIZE, &limit);
             return fWindow->Save(Out(), "kept.m3u");
         }, B_FILE_TOO_LARGE, true, OutFile("kept.m3u")},
        {"file-size limit, through a link", [&] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{65536, 65536};
             setrlimit(RLIMIT_FSIZE, &limit);
             return fWindow->Save(Out(), "link.m3u");
         }, B_FILE_TOO_LARGE, true, OutFile("kept.m3u")},
        {"read-only folder", [&] {
             chmod(OutFile("").c_str(), 0555);
             return run_unprivileged([&] { return fWindow->Save(Out(), "kept.m3u") == B_PERMISSION_DENIED ? 0 : 1; }) == 0
                 ? static_cast<int32>(B_PERMISSION_DENIED) : 0;
         }, B_PERMISSION_DENIED, false, OutFile("kept.m3u")},
        {"a FIFO", [&] { return fWindow->Save(Out(), "pipe.m3u"); }, B_UNSUPPORTED_FILE, false, OutFile("kept.m3u")},
    };
    chmod(fDir.Path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FaultAnswer answer = in_child(fWindow, [&] {
            const int32 status = c.save();
            // The old playlist as the child, which sees its own disk, reads it.
            if (status != 99 && read_file(c.file.empty() ? disk + "/list.m3u" : c.file) != old)
                return static_cast<int32>(1);
            return status;
        });
        chmod(OutFile("").c_str(), 0755);
        if (answer.status == 99)
            continue;
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.incomplete);
        if (c.status != B_PERMISSION_DENIED) {
            EXPECT_EQ(answer.keptOld, c.keptOld);
        }
    }
    EXPECT_EQ(read_file(OutFile("kept.m3u")), old);
    EXPECT_EQ(names_in(OutFile("")).size(), 3u) << "no new file left beside the old one";

    // A link is written through: the file it leads to is the playlist, and the link stays.
    EXPECT_EQ(fWindow->Save(Out(), "link.m3u"), 100001);
    EXPECT_FALSE(fWindow->LastSaveIncomplete());
    EXPECT_EQ(read_file(OutFile("kept.m3u")).size(), 100001u);
    struct stat st;
    ASSERT_EQ(lstat(OutFile("link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// What the old playlist was besides its text stays: its owner, its mode, the user's own
// attributes, and every name it has (written in place when it has more than one).
TEST_F(Writer, TheReplacedPlaylistKeepsWhatItWas)
{
    Lines({"/m/new.mp3"});
    make_file(OutFile("tagged.m3u"), "audio/x-mpegurl", "old\n");
    ASSERT_EQ(setxattr(OutFile("tagged.m3u").c_str(), "user.xdg.comment", "for the party", 13, 0), 0);
    chmod(OutFile("tagged.m3u").c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(OutFile("tagged.m3u").c_str(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(OutFile("tagged.m3u").c_str(), &before), 0);
    EXPECT_EQ(fWindow->Save(Out(), "tagged.m3u"), 11);
    struct stat after;
    ASSERT_EQ(stat(OutFile("tagged.m3u").c_str(), &after), 0);
    EXPECT_EQ(read_file(OutFile("tagged.m3u")), "/m/new.mp3\n");
    EXPECT_EQ(mime_type_of(OutFile("tagged.m3u")), "text/x-playlist");
    char comment[64] = "";
    EXPECT_EQ(getxattr(OutFile("tagged.m3u").c_str(), "user.xdg.comment", comment, sizeof(comment)), 13);
    EXPECT_STREQ(comment, "for the party");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed in";

    make_file(OutFile("one.m3u"), nullptr, std::string(5000, 'o'));
    ASSERT_EQ(link(OutFile("one.m3u").c_str(), OutFile("two.m3u").c_str()), 0);
    ASSERT_EQ(stat(OutFile("one.m3u").c_str(), &before), 0);
    EXPECT_EQ(fWindow->Save(Out(), "one.m3u"), 11);
    ASSERT_EQ(stat(OutFile("two.m3u").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(read_file(OutFile("two.m3u")), "/m/new.mp3\n");
    EXPECT_EQ(mime_type_of(OutFile("two.m3u")), "text/x-playlist");
}

// A content that takes long to make (a playlist made as its songs are found) shows in the folder
// only once it is whole: a writer killed on the way leaves nothing beside the old file. A
// failure leaves nothing either.
TEST_F(Writer, ANewContentHasNoNameUntilItIsWhole)
{
    make_file(OutFile("list.m3u"), "text/x-playlist", "old\n");
    std::vector<std::string> seen;
    EXPECT_EQ(replace_file(OutFile("list.m3u").c_str(), [&](int fd) {
        const status_t status = write_all(fd, std::string("/m/new.mp3\n"));
        seen = names_in(fDir / "out");
        return status;
    }, "text/x-playlist"), B_OK);
    EXPECT_EQ(seen, std::vector<std::string>{"list.m3u"});
    EXPECT_EQ(read_file(OutFile("list.m3u")), "/m/new.mp3\n");
    EXPECT_EQ(mime_type_of(OutFile("list.m3u")), "text/x-playlist");

    EXPECT_EQ(replace_file(OutFile("list.m3u").c_str(), [&](int fd) {
        write_all(fd, std::string("/m/part"));
        return B_DEVICE_FULL;
    }, "text/x-playlist"), B_DEVICE_FULL);
    EXPECT_EQ(names_in(fDir / "out"), std::vector<std::string>{"list.m3u"});
    EXPECT_EQ(read_file(OutFile("list.m3u")), "/m/new.mp3\n");
}

// Killed at any point of a Save, the file is the old playlist or the whole new one, never a mix.
TEST_F(Writer, ASaveKilledAtAnyPointLeavesTheOldPlaylistOrTheWholeNewOne)
{
    std::string expected;
    for (int i = 0; i < 20000; i++) {
        const std::string path = "/music/" + std::to_string(i) + "/" + std::string(100, 'a' + i % 26) + ".mp3";
        fWindow->SongList()->AddItem(new BStringItem(path.c_str()));
        expected += path + "\n";
    }
    const std::string old = "/the/old/playlist.mp3\n";
    // How long a Save takes here, so that the kills fall all along it (a forked child starts
    // slower, its memory copied as it is touched).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(fWindow->Save(Out(), "probe.m3u"), static_cast<int32>(expected.size()));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(std::random_device{}());
    int olds = 0, news = 0;
    for (int run = 0; run < 20; run++) {
        make_file(OutFile("list.m3u"), "text/x-playlist", old);
        std::fflush(nullptr);
        const pid_t child = fork_when_quiet();
        ASSERT_GE(child, 0);
        if (child == 0) {
            fWindow->Save(Out(), "list.m3u");
            _exit(0);
        }
        // Within a quarter of a second, so that twenty runs stay well inside the watchdog on a
        // loaded machine, where the kills then fall early in the Save: every point is fair.
        const int64_t latest = std::min<int64_t>(took.count() * 4, 250000);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int64_t>(0, latest)(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = read_file(OutFile("list.m3u"));
        EXPECT_TRUE(now == old || now == expected) << "run " << run << ": " << now.size() << " bytes";
        olds += now == old;
        news += now == expected;
    }
    RecordProperty("old", olds);
    RecordProperty("new", news);
}

TEST_F(Writer, SongsCollectedFromFilesAreWrittenByTheirPaths)
{
    make_folder(fDir / "songs");
    make_file(fDir / "songs/one.mp3", "audio/mpeg");
    fWindow->AddSongs(entry_ref(fDir / "songs"));
    EXPECT_EQ(fWindow->Save(Out(), "p.m3u"), static_cast<int32>(real_path(fDir / "songs/one.mp3").size() + 1));
    EXPECT_EQ(read_file(OutFile("p.m3u")), real_path(fDir / "songs/one.mp3") + "\n");
}

// A target that is one of the songs is refused whatever it is called: by its own path, through
// a link of another name, or as a hard link of a song; a file that only shares a song's name is
// not a song.
TEST_F(Writer, ATargetThatIsOneOfTheSongsIsRefusedByAnyOfItsNames)
{
    make_folder(fDir / "other");
    make_folder(fDir / "songs");
    make_file(OutFile("same.m3u"), nullptr, "words\n");
    make_link("same.m3u", OutFile("alias.m3u"));
    make_file(OutFile("twin.m3u"), nullptr, "words\n");
    make_file(fDir / "other/twin.m3u", nullptr, "words\n");
    make_file(fDir / "songs/input", nullptr, "OggS an untyped song");
    ASSERT_EQ(link((fDir / "songs/input").c_str(), OutFile("hard.m3u").c_str()), 0);
    const std::string out = real_path(fDir / "out"), songs = real_path(fDir / "songs");
    // A long list, which Save looks over while it writes.
    for (int i = 0; i < 10000; i++)
        fWindow->SongList()->AddItem(new BStringItem((songs + "/gone" + std::to_string(i) + ".mp3").c_str()));
    Lines({songs + "/input", out + "/same.m3u", real_path(fDir / "other") + "/twin.m3u"});
    struct Case {
        const char* name;
        std::string song;   // the one named in the refusal; empty when the target may be written
    } cases[] = {
        {"same.m3u", out + "/same.m3u"},
        {"alias.m3u", out + "/same.m3u"},
        {"hard.m3u", songs + "/input"},
        {"twin.m3u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const status_t status = check_playlist_target(OutFile(c.name).c_str(), fWindow->SongList(), &reason);
        if (c.song.empty()) {
            EXPECT_EQ(status, B_OK) << reason;
            continue;
        }
        EXPECT_EQ(status, B_NOT_ALLOWED);
        EXPECT_EQ(reason, "is one of the playlist's songs (" + c.song + ")");
        // Save asks the same while it makes the new content beside the old file, which stays.
        const std::string before = read_file(OutFile(c.name));
        std::vector<std::string> names = names_in(fDir / "out");
        EXPECT_EQ(fWindow->Save(Out(), c.name), B_NOT_ALLOWED);
        EXPECT_EQ(fWindow->LastRefusal(), reason);
        EXPECT_EQ(read_file(OutFile(c.name)), before);
        std::vector<std::string> after = names_in(fDir / "out");
        std::sort(names.begin(), names.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, names) << "nothing left beside it";
    }
}

} // namespace
