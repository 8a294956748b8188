// Save and Play on the headless display, handing playlists to a real stand-in player through
// the desktop's default applications: the save panel, the save panel's answer with playing and
// closing after it, Play through the temporary playlist, and what the user is told when a step
// cannot be carried out.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <thread>

#include "AppDefs.h"
#include "FilePanel.h"
#include "PlayerDesktop.h"
#include "Preferences.h"
#include "SongListView.h"
#include "StorageFixture.h"
#include "WindowFixture.h"

// A disk that fails to sync: while TS_FAIL_SYNC is set (in a child of the test), fsync and
// fdatasync fail with EIO for every file whose name holds its value, as a failing disk's do.
// Defined in the test program, these stand in for the C library's in the add-on too.
namespace {

bool sync_fails_for(int fd)
{
    const char* failing = std::getenv("TS_FAIL_SYNC");
    if (failing == nullptr || failing[0] == '\0')
        return false;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length < 0)
        return false;
    target[length] = '\0';
    const char* leaf = std::strrchr(target, '/');
    return std::strstr(leaf != nullptr ? leaf + 1 : target, failing) != nullptr;
}

template <typename Function>
int sync_or_fail(const char* name, int fd)
{
    if (sync_fails_for(fd)) {
        errno = EIO;
        return -1;
    }
    auto real = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
    return real != nullptr ? real(fd) : 0;
}

} // namespace

extern "C" int fsync(int fd)
{
    return sync_or_fail<int(int)>("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return sync_or_fail<int(int)>("fdatasync", fd);
}

namespace {

using namespace ts_test;
using Arguments = std::vector<std::string>;

class SaveAndPlay : public WindowTest {
protected:
    // The test's own home, runtime folder and desktop. False when the test ran in a process of
    // its own instead (see use_desktop).
    bool Desktop(Player player = Player::kRecording)
    {
        chmod(fDir.Path().c_str(), 0755);
        make_folder(fDir / "home");
        make_folder(fDir / "run");
        chmod((fDir / "run").c_str(), 0700);
        make_folder(fDir / "lists");
        fEnvironment.Set("HOME", (fDir / "home").c_str());
        fEnvironment.Set("XDG_RUNTIME_DIR", (fDir / "run").c_str());
        fEnvironment.Set("XDG_CACHE_HOME", (fDir / "cache").c_str());
        return use_desktop(fDir / "desktop", player, fEnvironment);
    }
    // What the stand-in player was started with; none when it was not (then within the limit,
    // which for a player that must not start only needs to outlast a launch).
    std::optional<Arguments> Played(std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        return player_arguments(fDir / "desktop", limit);
    }
    bool NotPlayed() { return !Played(std::chrono::milliseconds(500)); }
    void ForgetPlayed() { unlink((fDir / "desktop/record").c_str()); }

    // A setting saved to the file, as another window would save it.
    static void Store(const char* name, bool value)
    {
        Preferences prefs;
        prefs.SetBool(name, value);
        ASSERT_EQ(prefs.Save(), B_OK);
    }
    static void Store(const char* name, const std::string& value)
    {
        Preferences prefs;
        prefs.SetString(name, value.c_str());
        ASSERT_EQ(prefs.Save(), B_OK);
    }
    // Save pressed, and the panel confirmed with folder and name.
    void SaveAs(const std::string& folder, const std::string& name)
    {
        const int32 opened = fDisplay.PanelOpenCount();
        ASSERT_EQ(fDisplay.Click(fWindow, "Save"), B_OK);
        ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.PanelOpenCount() == opened + 1; }));
        ASSERT_EQ(fDisplay.SavePanel(0, folder, name), B_OK);
    }
    void Select(std::initializer_list<int32> rows)
    {
        bool first = true;
        for (int32 row : rows) {
            fDisplay.ClickRow(fWindow, fList, row, B_PRIMARY_MOUSE_BUTTON, first ? 0 : B_COMMAND_KEY);
            first = false;
        }
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    }

    ScopedEnvironment fEnvironment;
};

TEST_F(SaveAndPlay, ThePanelIsMadeOnceInThePlaylistFolderAndThenGoesOnFromItsLastUse)
{
    if (!Desktop())
        return;
    fSongs = {Song("a.mp3")};
    Open();
    // Saved by another window after this one opened: the first Save reloads the settings.
    Store("playlistdir", fDir / "lists/");
    ASSERT_EQ(fDisplay.Click(fWindow, "Save"), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    kit::HeadlessDisplay::OpenPanelInfo first = fDisplay.Panels().front();
    EXPECT_EQ(first.request.mode, B_SAVE_PANEL);
    EXPECT_EQ(first.request.nodeFlavors, uint32(B_FILE_NODE));
    EXPECT_FALSE(first.request.multipleSelection);
    EXPECT_EQ(first.request.folder, fDir / "lists/");
    EXPECT_EQ(first.request.saveText, ".m3u");
    const std::vector<kit::PanelFilter> filters = {
        {"M3U playlists (*.m3u, *.m3u8)", {"*.m3u", "*.m3u8"}}, {"Plain M3U (*.m3u)", {"*.m3u"}},
        {"Extended M3U with titles (*.m3u8)", {"*.m3u8"}}, {"PLS playlists (*.pls)", {"*.pls"}},
        {"XSPF playlists (*.xspf)", {"*.xspf"}}, {"All files", {"*"}}};
    EXPECT_EQ(first.request.filters, filters);

    // The user wanders off and cancels; a new "playlistdir" no longer reaches this panel.
    kit::PanelAnswer cancel;
    cancel.folder = fDir / "home";
    cancel.name = "draft.m3u";
    ASSERT_EQ(fDisplay.AnswerPanel(0, cancel), B_OK);
    Store("playlistdir", "/somewhere/new/");
    ASSERT_EQ(fDisplay.Click(fWindow, "Save"), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PanelOpenCount() == 2; }));
    ASSERT_EQ(fDisplay.Panels().size(), 1u);
    kit::HeadlessDisplay::OpenPanelInfo second = fDisplay.Panels().front();
    EXPECT_EQ(second.panel, first.panel) << "one panel, shown again";
    EXPECT_EQ(second.request.folder, fDir / "home");
    EXPECT_EQ(second.request.saveText, "draft.m3u");
    EXPECT_TRUE(NotPlayed());
}

TEST_F(SaveAndPlay, AfterSavingThePlayerGetsTheFileAndTheWindowClosesAsTheSettingsSayNow)
{
    if (!Desktop())
        return;
    fSongs = {Song("a.mp3"), Song("b.mp3")};
    const std::string saved = real_path(fDir / "lists") + "/mix.m3u";
    struct Case {
        bool quitOnSave;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quitOnSave ? "play and close" : "play only");
        ForgetPlayed();
        Open();
        // Saved by another window after this one opened: seen because the save reloads.
        Store("playonsave", true);
        Store("quitonsave", c.quitOnSave);
        SaveAs(fDir / "lists", "mix.m3u");
        EXPECT_EQ(Played(), (Arguments{"--player", saved}));
        EXPECT_EQ(read_file(saved), fSongs[0] + "\n" + fSongs[1] + "\n");
        if (c.quitOnSave) {
            EXPECT_TRUE(WaitClosed());
            continue;
        }
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        EXPECT_TRUE(fDisplay.Window(fWindow).has_value()) << "the window stays open";
        EXPECT_EQ(Rows(), fSongs);
        Close();
    }
}

TEST_F(SaveAndPlay, PlayWritesTheSelectedInListOrderAndStartsThePlayerOnThem)
{
    if (!Desktop())
        return;
    fSongs = {Song("1.mp3"), Song("2.mp3"), Song("3.mp3"), Song("4.mp3"), Song("5.mp3")};
    Open();
    const std::string temporary = fDir / "run/tmplaylist-1.m3u";
    Select({3, 1});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", temporary}));
    EXPECT_EQ(read_file(temporary), fSongs[1] + "\n" + fSongs[3] + "\n");
    EXPECT_EQ(mime_type_of(temporary), "text/x-playlist");

    // Nothing selected: the menu item stays enabled and does nothing at all.
    ForgetPlayed();
    Select({1});
    fDisplay.ClickRow(fWindow, fList, 1, B_PRIMARY_MOUSE_BUTTON, B_COMMAND_KEY);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_TRUE(fDisplay.ListSelection(fWindow, fList).empty());
    ASSERT_EQ(fDisplay.ChooseMenuItem(fWindow, "Playlist", "Play Selected"), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(names_in(fDir / "run"), std::vector<std::string>{"tmplaylist-1.m3u"});
    EXPECT_TRUE(fDisplay.Alerts().empty());
    EXPECT_TRUE(NotPlayed());
}

// Each Play writes a file of its own, so that a player that reads its file late (here a
// second after it starts) still reads its own selection. Those of Plays more than a day ago
// go at the next Play.
TEST_F(SaveAndPlay, EachPlayGivesItsPlayerAFileOfItsOwn)
{
    if (!Desktop(Player::kLateReader))
        return;
    fSongs = {Song("1.mp3"), Song("2.mp3")};
    make_file(fDir / "run/tmplaylist-7.m3u", "text/x-playlist", "/an/old/play.mp3\n");
    make_file(fDir / "run/tmplaylist-8.m3u", "text/x-playlist", "/a/recent/play.mp3\n");
    const timespec dayAndMore[2] = {{time(nullptr) - 25 * 60 * 60, 0}, {time(nullptr) - 25 * 60 * 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (fDir / "run/tmplaylist-7.m3u").c_str(), dayAndMore, 0), 0);
    Open();
    Select({0});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Select({1});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    std::vector<std::string> reads;
    EXPECT_TRUE(eventually([&] {
        reads.clear();
        for (const std::string& name : names_in(fDir / "desktop")) {
            if (name.rfind("read-", 0) == 0)
                reads.push_back(read_file(fDir / ("desktop/" + name)));
        }
        return reads.size() == 2;
    }, std::chrono::seconds(20)));
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::string>{fSongs[0] + "\n", fSongs[1] + "\n"}));
    std::vector<std::string> left = names_in(fDir / "run");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"tmplaylist-10.m3u", "tmplaylist-8.m3u", "tmplaylist-9.m3u"}));
}

TEST_F(SaveAndPlay, TheTemporaryPlaylistIsWrittenOnlyInAFolderOfTheUsersAlone)
{
    if (!Desktop())
        return;
    fSongs = {Song("1.mp3")};
    // A runtime folder others can write in is not used: a private one in the cache is made.
    chmod((fDir / "run").c_str(), 0777);
    Open();
    Select({0});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    const std::string temporary = fDir / "cache/tunestrand/tmplaylist-1.m3u";
    EXPECT_EQ(Played(), (Arguments{"--player", temporary}));
    EXPECT_EQ(read_file(temporary), fSongs[0] + "\n");
    struct stat st;
    ASSERT_EQ(stat((fDir / "cache/tunestrand").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(names_in(fDir / "run").empty());

    // A link planted where the next one would go is neither followed nor removed: the next
    // Play takes the name after it.
    ForgetPlayed();
    make_file(fDir / "elsewhere.m3u", nullptr, "not yours\n");
    const std::string planted = fDir / "cache/tunestrand/tmplaylist-2.m3u";
    make_link(fDir / "elsewhere.m3u", planted);
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", fDir / "cache/tunestrand/tmplaylist-3.m3u"}));
    EXPECT_EQ(read_file(fDir / "elsewhere.m3u"), "not yours\n");
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // No private folder can be had: the user is told of the one that was tried, not of the
    // runtime folder that was passed over.
    ForgetPlayed();
    make_file(fDir / "blocked", nullptr, "a file, not a folder\n");
    fEnvironment.Set("XDG_CACHE_HOME", (fDir / "blocked").c_str());
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(AlertText(), "The selected songs could not be written to the temporary playlist \""
        + (fDir / "blocked/tunestrand/tmplaylist-N.m3u") + "\": not a directory. Nothing is played.");
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    fEnvironment.Set("XDG_CACHE_HOME", (fDir / "cache").c_str());
    EXPECT_TRUE(names_in(fDir / "run").empty());
    EXPECT_TRUE(NotPlayed());

    // Another user's file in the runtime folder, as a program run with sudo leaves it: even
    // root does not write into it, nor removes it however old it is.
    if (geteuid() != 0)
        return;
    chmod((fDir / "run").c_str(), 0700);
    const std::string theirs = fDir / "run/tmplaylist-1.m3u";
    make_file(theirs, nullptr, "not yours\n");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const timespec old[2] = {{time(nullptr) - 3 * 24 * 60 * 60, 0}, {time(nullptr) - 3 * 24 * 60 * 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, theirs.c_str(), old, 0), 0);
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", fDir / "run/tmplaylist-2.m3u"}));
    EXPECT_EQ(read_file(theirs), "not yours\n");
    EXPECT_EQ(mime_type_of(theirs), "");
    struct stat owner;
    ASSERT_EQ(stat(theirs.c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, 65534u);
}

TEST_F(SaveAndPlay, AFailedSaveSaysWhichFileAndWhyAndNeitherPlaysNorCloses)
{
    if (!Desktop())
        return;
    fSongs = {Song("a.mp3")};
    Store("playonsave", true);
    Store("quitonsave", true);
    make_folder(fDir / "locked");
    chmod((fDir / "locked").c_str(), 0555);
    chmod((fDir / "settings").c_str(), 0777);
    chmod((fDir / "settings/tunestrand_settings").c_str(), 0644);
    chmod((fDir / "desktop").c_str(), 0777);
    // As an ordinary user, in a process of its own; the window is made there.
    const std::string expected = "The playlist could not be saved as \"" + real_path(fDir / "locked")
        + "/mix.m3u\": permission denied.";
    int outcome = run_unprivileged([&] {
        Open();
        SaveAs(fDir / "locked", "mix.m3u");
        if (AlertText() != expected)
            return 1;
        if (fDisplay.AnswerAlert(fWindow, 0) != B_OK || !fDisplay.WaitIdle(fWindow))
            return 2;
        if (!fDisplay.Window(fWindow) || Rows() != fSongs)
            return 3;
        if (!NotPlayed())
            return 4;
        Close();
        return HasFailure() ? 5 : 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(names_in(fDir / "locked").empty());
}

// Save keeps the old playlist until the new one is whole: on a disk that fills up part way (a
// small one of a process of its own), under a file-size limit and on a disk that fails the last
// sync (of the new file beside it, or of the old one written in place where it has a second
// name) the old playlist reads back byte for byte, typed as it was, and the user is told it
// was kept.
TEST_F(SaveAndPlay, ASaveThatFailsPartWayKeepsTheOldPlaylistAndSaysSo)
{
    if (!Desktop())
        return;
    for (int i = 0; i < 100; i++)
        fSongs.push_back(Song(std::string(200, 'a') + std::to_string(i) + ".mp3"));   // 30 kB of list
    Store("playonsave", true);
    Store("quitonsave", true);
    std::string old;
    for (int i = 0; i < 1500; i++)
        old += "/old/" + std::to_string(i) + ".mp3\n";   // 20 kB
    const std::string disk = fDir / "disk";
    make_folder(disk);
    struct Case {
        const char* name;
        std::function<bool()> prepare;   // false when not possible here
        std::string folder;
        const char* reason;
        std::string secondName = {};   // a hard link of the playlist's, which keeps it in place
    } cases[] = {
        {"full disk", [&] {
             return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                 && mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=40k") == 0;
         }, disk, "no space left on device"},
        {"file-size limit", [&] {
             rlimit limit{24 * 1024, 24 * 1024};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }, fDir / "lists", "file too large"},
        {"file-size limit in place", [&] {
             rlimit limit{24 * 1024, 24 * 1024};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }, fDir / "lists", "file too large", fDir / "second-name.m3u"},
        {"sync fails beside", [] { return setenv("TS_FAIL_SYNC", "mix.m3u", 1) == 0; }, fDir / "lists",
         "input/output error"},
        {"sync fails in place", [] { return setenv("TS_FAIL_SYNC", "mix.m3u", 1) == 0; }, fDir / "lists",
         "input/output error", fDir / "second-name.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string playlist = c.folder + "/mix.m3u";
        const int outcome = run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            if (!c.prepare())
                return 99;
            // Typed as the desktop types playlists, which a Save would change to its own type.
            make_file(playlist, "audio/x-mpegurl", old);
            unlink(c.secondName.c_str());
            if (!c.secondName.empty() && link(playlist.c_str(), c.secondName.c_str()) != 0)
                return 98;
            Open();
            SaveAs(c.folder, "mix.m3u");
            if (AlertText() != "The playlist could not be saved as \"" + real_path(c.folder) + "/mix.m3u\": " + c.reason
                    + ". The old playlist was kept.")
                return 1;
            if (fDisplay.AnswerAlert(fWindow, 0) != B_OK || !fDisplay.WaitIdle(fWindow))
                return 2;
            if (!fDisplay.Window(fWindow) || Rows() != fSongs || !NotPlayed())
                return 3;
            if (read_file(playlist) != old || names_in(c.folder) != std::vector<std::string>{"mix.m3u"})
                return 4;
            if (mime_type_of(playlist) != "audio/x-mpegurl")
                return 6;
            struct stat info;
            if (!c.secondName.empty() && (stat(playlist.c_str(), &info) != 0 || info.st_nlink != 2))
                return 7;
            Close();
            return HasFailure() ? 5 : 0;
        });
        if (outcome == 99)
            continue;
        EXPECT_EQ(outcome, 0);
    }
}

// A target that holds music is never written: the window names it and why, writes nothing,
// plays nothing and stays open with its list. A playlist, a text file, an empty file and a
// new file are written.
TEST_F(SaveAndPlay, SaveRefusesATargetThatHoldsMusic)
{
    if (!Desktop())
        return;
    fSongs = {Song("a.mp3")};
    make_file(fRoot + "/input.ogg", nullptr, "OggS an untyped song");
    fSongs.push_back(fRoot + "/input.ogg");
    const std::string lists = fDir / "lists";
    make_file(lists + "/song.mp3", "audio/mpeg", "ID3 a song");
    make_file(lists + "/untyped.mp3", nullptr, "ID3 an untyped song");
    make_link("song.mp3", lists + "/link.m3u");
    ASSERT_EQ(link((fRoot + "/input.ogg").c_str(), (lists + "/hard.m3u").c_str()), 0);
    make_file(lists + "/old.m3u", "text/x-playlist", "/old.mp3\n");
    make_file(lists + "/notes.txt", nullptr, "words\n");
    make_file(lists + "/empty.m3u", nullptr, "");
    ASSERT_EQ(mkfifo((lists + "/fifo.m3u").c_str(), 0644), 0);
    make_link("nowhere.m3u", lists + "/dangling.m3u");
    make_folder(lists + "/folder.m3u");
    Store("playonsave", true);
    Open();
    const std::string written = fSongs[0] + "\n" + fSongs[1] + "\n";
    struct Case {
        std::string folder, name;
        std::string file;     // whose bytes must stay, or be the playlist
        std::string reason;   // "" when it is written
    } cases[] = {
        {lists, "song.mp3", lists + "/song.mp3", "is a song (audio/mpeg), not a playlist"},
        {lists, "untyped.mp3", lists + "/untyped.mp3", "is a song (audio/mpeg), not a playlist"},
        {lists, "link.m3u", lists + "/song.mp3", "is a song (audio/mpeg), not a playlist"},
        {lists, "hard.m3u", fRoot + "/input.ogg", "is one of the playlist's songs (" + fRoot + "/input.ogg)"},
        {fRoot, "a.mp3", fRoot + "/a.mp3", "is a song (audio/mpeg), not a playlist"},
        {lists, "fifo.m3u", "", "is a FIFO (a named pipe), not a file"},
        {lists, "dangling.m3u", "", "is a link to nowhere.m3u, which does not exist"},
        {lists, "folder.m3u", "", "is a folder"},
        {lists, "old.m3u", lists + "/old.m3u", ""},
        {lists, "notes.txt", lists + "/notes.txt", ""},
        {lists, "empty.m3u", lists + "/empty.m3u", ""},
        {lists, "new.m3u", lists + "/new.m3u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.file.empty() ? "" : read_file(c.file);
        ForgetPlayed();
        SaveAs(c.folder, c.name);
        if (c.reason.empty()) {
            EXPECT_TRUE(Played().has_value());
            EXPECT_EQ(read_file(c.file), written);
            continue;
        }
        EXPECT_EQ(AlertText(), "The playlist was not saved: \"" + real_path(c.folder) + "/" + c.name + "\" " + c.reason
            + ". Nothing was written; choose another name.");
        ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        if (!c.file.empty()) {
            EXPECT_EQ(read_file(c.file), before);
        }
        EXPECT_TRUE(fDisplay.Window(fWindow).has_value());
        EXPECT_EQ(Rows(), fSongs);
        EXPECT_TRUE(NotPlayed());
    }
    struct stat st;
    ASSERT_EQ(lstat((lists + "/link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(access((lists + "/nowhere.m3u").c_str(), F_OK), 0);
    std::vector<std::string> names = names_in(lists);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.m3u", "empty.m3u", "fifo.m3u", "folder.m3u", "hard.m3u",
        "link.m3u", "new.m3u", "notes.txt", "old.m3u", "song.mp3", "untyped.mp3"})) << "nothing new beside them";
}

TEST_F(SaveAndPlay, SongsWithLineBreaksInTheirNamesAreLeftOutAndTheUserIsTold)
{
    if (!Desktop())
        return;
    make_folder(fRoot + "/tree");
    const std::string ordinary1 = Song("tree/one.mp3");
    const std::string lineFeed = Song("tree/x.mp3\nhttp:");
    const std::string carriage = Song("tree/dos\r.mp3");
    const std::string ordinary2 = Song("tree/two.mp3");
    fSongs = {fRoot + "/tree"};
    Open();
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << "the list shows them all";

    SaveAs(fDir / "lists", "tree.m3u");
    const std::string told = AlertText();
    std::string firstLeftOut;
    for (const std::string& row : rows) {
        if (row == lineFeed || row == carriage) {
            firstLeftOut = row == lineFeed ? fRoot + "/tree/x.mp3\\nhttp:" : fRoot + "/tree/dos\\r.mp3";
            break;
        }
    }
    EXPECT_EQ(told.rfind("2 songs were left out of \"" + real_path(fDir / "lists") + "/tree.m3u\"", 0), 0u) << told;
    EXPECT_EQ(told.substr(told.size() - firstLeftOut.size() - 1), "\n" + firstLeftOut) << told;
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    std::string expected;
    for (const std::string& row : rows) {
        if (row == ordinary1 || row == ordinary2)
            expected += row + "\n";
    }
    EXPECT_EQ(read_file(fDir / "lists/tree.m3u"), expected);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(Rows(), rows);
}

TEST_F(SaveAndPlay, WithoutAnyPlayerTheUserIsToldSoPlainly)
{
    if (!Desktop(Player::kNone))
        return;
    fSongs = {Song("a.mp3")};
    Open();
    Select({0});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    const std::string told = AlertText();
    EXPECT_EQ(told, "No application on this computer can play playlists, so \"" + (fDir / "run/tmplaylist-1.m3u")
        + "\" was not played.\n\nInstall a music player, then press Play again.");
    EXPECT_EQ(fDisplay.Alerts().front().request.buttons, std::vector<std::string>{"OK"});
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    // The window goes on working.
    SaveAs(fDir / "lists", "kept.m3u");
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(read_file(fDir / "lists/kept.m3u"), fSongs[0] + "\n");
}

// A player of songs that no playlist names: offered beside Cancel. Cancel plays nothing and
// sets nothing; choosing it makes it the player of playlists in the user's mimeapps.list, as the
// desktop's settings would, plays at once, and from then on Play asks nothing.
TEST_F(SaveAndPlay, WithoutAPlayerOfPlaylistsTheUserChoosesOneAndItPlays)
{
    if (!Desktop(Player::kSongsOnly))
        return;
    fSongs = {Song("a.mp3")};
    Open();
    Select({0});
    // Each Play its own file.
    const auto playlist = [&](int n) { return fDir / ("run/tmplaylist-" + std::to_string(n) + ".m3u"); };
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(AlertText(), "No application is set to open playlists, so \"" + playlist(1)
        + "\" was not played.\n\nChoose the player that opens playlists from now on:");
    EXPECT_EQ(fDisplay.Alerts().front().request.buttons, (std::vector<std::string>{"Cancel", "Stand-in player"}));
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_TRUE(NotPlayed());
    EXPECT_EQ(access((fDir / "settings/mimeapps.list").c_str(), F_OK), -1) << "Cancel sets nothing";

    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    AlertText();
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 1), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", playlist(2)}));
    EXPECT_NE(read_file(fDir / "settings/mimeapps.list").find("text/x-playlist=ts-player.desktop"), std::string::npos)
        << read_file(fDir / "settings/mimeapps.list");
    ForgetPlayed();
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", playlist(3)}));
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_TRUE(fDisplay.Alerts().empty());
}

// A player of playlists the user chose with xdg-mime, as that command writes it.
TEST_F(SaveAndPlay, TheCommandTheUserIsToldOfMakesTheirPlayerTheOne)
{
    if (!Desktop(Player::kUnclaimed))
        return;
    std::ofstream(fDir / "settings/mimeapps.list") << "[Default Applications]\ntext/x-playlist=ts-player.desktop\n";
    fSongs = {Song("a.mp3")};
    Open();
    Select({0});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    EXPECT_EQ(Played(), (Arguments{"--player", fDir / "run/tmplaylist-1.m3u"}));
    EXPECT_TRUE(fDisplay.Alerts().empty());
}

TEST_F(SaveAndPlay, APlayerThatCannotBeStartedIsReported)
{
    if (!Desktop(Player::kCannotStart))
        return;
    fSongs = {Song("a.mp3")};
    Open();
    Select({0});
    ASSERT_EQ(fDisplay.Click(fWindow, "Play"), B_OK);
    const std::string told = AlertText();
    EXPECT_EQ(told, "The player could not be started on \"" + (fDir / "run/tmplaylist-1.m3u") + "\": launch failed.");
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(Rows(), fSongs);
}

TEST_F(SaveAndPlay, BadFoldersAndRequestsLeaveTheWindowWorking)
{
    if (!Desktop())
        return;
    fSongs = {Song("a.mp3")};
    Open();
    // A "playlistdir" that names nothing usable: the panel still opens, and saving elsewhere works.
    Store("playlistdir", "");
    SaveAs(fDir / "lists", "first.m3u");
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(read_file(fDir / "lists/first.m3u"), fSongs[0] + "\n");

    // A save request without fields writes nothing, and says so.
    BMessage empty(B_SAVE_REQUESTED);
    BMessenger(fWindow, -1).SendMessage(&empty);
    EXPECT_EQ(AlertText(), "The playlist could not be saved: name not found.");
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(names_in(fDir / "lists"), std::vector<std::string>{"first.m3u"});
    EXPECT_EQ(Rows(), fSongs);
    EXPECT_TRUE(NotPlayed());
}

} // namespace
