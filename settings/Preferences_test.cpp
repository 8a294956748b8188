// The settings store on a real settings file in a fixture settings folder.
#include "Preferences.h"

#include <cstdlib>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "StorageFixture.h"

namespace {

constexpr const char* kLeaf = "tunestrand_settings";

// Every test gets a settings folder of its own: SetUp points XDG_CONFIG_HOME at a fresh fixture
// folder before any Preferences is built, which matters because the constructor already calls
// Load.
class PreferencesTest : public ts_test::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        fConfig = MakeFolder("config");
        UseConfig(fConfig);
    }

    // A store looks its folder up again at each Load and Save, through BuildPath, so calling this
    // also redirects a Preferences that already exists. The new-account test relies on that when
    // it moves a filled store to a folder that cannot be made.
    void UseConfig(const std::string& folder) { fEnvironment.Set("XDG_CONFIG_HOME", folder.c_str()); }

    std::string SettingsFile() const { return fConfig + "/" + kLeaf; }

    // What every reader of the store falls back to when its find fails.
    static void ExpectDefaults(const Preferences& prefs)
    {
        BRect frame;
        const char* folder = nullptr;
        bool flag = true;
        EXPECT_NE(prefs.FindRect("winsize", &frame), B_OK);
        EXPECT_NE(prefs.FindString("playlistdir", &folder), B_OK);
        EXPECT_NE(prefs.FindBool("playonsave", &flag), B_OK);
        EXPECT_NE(prefs.FindBool("quitonsave", &flag), B_OK);
        // Load reads into a separate message and assigns it only on success, so after a failure
        // the constructor's own code must still be here, not one taken from the file.
        EXPECT_EQ(prefs.what, static_cast<uint32>('pref'));
        EXPECT_TRUE(prefs.IsEmpty());
    }

    std::string fConfig;
    ts_test::ScopedEnvironment fEnvironment;
};

TEST_F(PreferencesTest, NoFileGivesAnEmptyStoreAndTheFirstSaveCreatesIt)
{
    Preferences prefs;
    ExpectDefaults(prefs);
    // The constructor dropped the status of its own Load, so Load is called once more just to see
    // it. The check after it shows that neither call created the file.
    EXPECT_EQ(prefs.Load(), B_ENTRY_NOT_FOUND);
    EXPECT_NE(access(SettingsFile().c_str(), F_OK), 0);

    // The main window's quit, then the preferences window's Save.
    ASSERT_EQ(prefs.SetRect("winsize", BRect(100, 80, 700, 480)), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    // A second store can only know what its constructor read from disk, so whatever it finds has
    // made the whole trip through the file.
    Preferences afterQuit;
    BRect frame;
    ASSERT_EQ(afterQuit.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame, BRect(100, 80, 700, 480));
    // Saving the frame alone must not write the other settings: readers tell "never set" from
    // "set" by a find that fails.
    EXPECT_FALSE(afterQuit.HasField("playlistdir"));

    bool on = true;
    ASSERT_EQ(afterQuit.SetBool("quitonsave", on), B_OK);
    ASSERT_EQ(afterQuit.SetBool("playonsave", on), B_OK);
    ASSERT_EQ(afterQuit.SetString("playlistdir", "/music/"), B_OK);
    ASSERT_EQ(afterQuit.SetInt32("count", 7), B_OK);
    ASSERT_EQ(afterQuit.Save(), B_OK);
    Preferences reread;
    EXPECT_EQ(reread, afterQuit);
    EXPECT_EQ(reread.what, static_cast<uint32>('pref'));
}

TEST_F(PreferencesTest, SettersReplaceOrAddAndNeverMakeASecondValue)
{
    Preferences prefs;
    const bool yes = true, no = false;
    ASSERT_EQ(prefs.SetBool("playonsave", yes), B_OK);
    ASSERT_EQ(prefs.SetBool("playonsave", no), B_OK);
    ASSERT_EQ(prefs.SetString("playlistdir", "/a/"), B_OK);
    ASSERT_EQ(prefs.SetString("playlistdir", "/b/"), B_OK);
    ASSERT_EQ(prefs.SetRect("winsize", BRect(0, 0, 1, 1)), B_OK);
    ASSERT_EQ(prefs.SetRect("winsize", BRect(5, 6, 7, 8)), B_OK);
    ASSERT_EQ(prefs.SetInt32("n", 1), B_OK);
    ASSERT_EQ(prefs.SetInt32("n", 2), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    Preferences reread;
    // A count of 2 would mean that a setter had added a value beside the old one instead of
    // replacing it. The finds further down then show that the one value left is the later one.
    for (const char* name : {"playonsave", "playlistdir", "winsize", "n"}) {
        type_code type;
        int32 count = 0;
        ASSERT_EQ(reread.GetInfo(name, &type, &count), B_OK) << name;
        EXPECT_EQ(count, 1) << name;
    }
    bool flag = true;
    BString folder;
    BRect frame;
    int32 n = 0;
    EXPECT_EQ(reread.FindBool("playonsave", &flag), B_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(reread.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/b/");
    EXPECT_EQ(reread.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame, BRect(5, 6, 7, 8));
    EXPECT_EQ(reread.FindInt32("n", &n), B_OK);
    EXPECT_EQ(n, 2);
}

TEST_F(PreferencesTest, ASetterOfTheWrongTypeFailsAndKeepsTheOldValue)
{
    Preferences prefs;
    ASSERT_EQ(prefs.SetRect("winsize", BRect(1, 2, 3, 4)), B_OK);
    const bool yes = true;
    // Here the replace fails with B_BAD_TYPE. Since replace_or_add goes on to add only after
    // B_NAME_NOT_FOUND, the status comes straight back and the rect stays the field's only value.
    EXPECT_EQ(prefs.SetString("winsize", "wide"), B_BAD_TYPE);
    EXPECT_EQ(prefs.SetBool("winsize", yes), B_BAD_TYPE);
    EXPECT_EQ(prefs.SetInt32("winsize", 3), B_BAD_TYPE);
    type_code type;
    int32 count = 0;
    ASSERT_EQ(prefs.GetInfo("winsize", &type, &count), B_OK);
    EXPECT_EQ(type, B_RECT_TYPE);
    EXPECT_EQ(count, 1);
    BRect frame;
    ASSERT_EQ(prefs.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame, BRect(1, 2, 3, 4));
}

TEST_F(PreferencesTest, AShorterSaveKeepsTheFileLengthAndReadsBackShorter)
{
    Preferences prefs;
    // This path has 41 characters and the one saved after it has 3, so the second message is sure
    // to be the shorter one.
    ASSERT_EQ(prefs.SetString("playlistdir", "/a/rather/long/folder/name/for/playlists/"), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    struct stat before;
    ASSERT_EQ(stat(SettingsFile().c_str(), &before), 0);
    ASSERT_EQ(prefs.SetString("playlistdir", "/m/"), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    struct stat after;
    ASSERT_EQ(stat(SettingsFile().c_str(), &after), 0);
    // Save opens the file without truncating it, so the end of the longer message stays behind the
    // new one.
    EXPECT_EQ(after.st_size, before.st_size);
    // This proves that there really are left-over bytes after the message. Without them, the
    // reread below would not show that Load stops at the message's end.
    EXPECT_LT(static_cast<off_t>(prefs.FlattenedSize()), after.st_size);
    Preferences reread;
    BString folder;
    ASSERT_EQ(reread.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/m/");
    EXPECT_EQ(reread.CountNames(B_ANY_TYPE), 1);
}

TEST_F(PreferencesTest, LoadWithTheFileGoneKeepsTheFields)
{
    Preferences prefs;
    ASSERT_EQ(prefs.SetString("playlistdir", "/kept/"), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    ASSERT_EQ(unlink(SettingsFile().c_str()), 0);
    // This field exists in memory only. A Load that emptied the store before finding the file
    // missing would lose it for good.
    ASSERT_EQ(prefs.SetInt32("unsaved", 5), B_OK);
    EXPECT_EQ(prefs.Load(), B_ENTRY_NOT_FOUND);
    BString folder;
    EXPECT_EQ(prefs.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/kept/");
    EXPECT_TRUE(prefs.HasField("unsaved"));
}

TEST_F(PreferencesTest, LoadMakesNoSettingsFolderAndSaveMakesItForTheUserAlone)
{
    // A new account: not even the folder above the settings folder is there.
    std::string missing = At("new-account/.config");
    UseConfig(missing);
    Preferences prefs;
    ExpectDefaults(prefs);
    EXPECT_EQ(prefs.Load(), B_ENTRY_NOT_FOUND);
    // The parent folder is checked, not just the settings folder: the constructor's Load and the
    // explicit one both call BuildPath(false), which must not create either level.
    EXPECT_NE(access(At("new-account").c_str(), F_OK), 0);

    ASSERT_EQ(prefs.SetRect("winsize", BRect(1, 2, 451, 252)), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    // Save had to make two levels here, and both must be closed to other users, not only the
    // innermost one.
    for (const std::string& folder : {At("new-account"), missing}) {
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    Preferences reread;
    BRect frame;
    ASSERT_EQ(reread.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame, BRect(1, 2, 451, 252));

    // Where no folder can be made, nothing is written and the settings live on in memory.
    MakeFile("a-file", "");
    // A plain file stands where the parent folder would have to be, so BuildPath(true) fails and
    // Save returns before it opens anything. The store still holds the rect from the earlier
    // steps.
    UseConfig(At("a-file/config"));
    EXPECT_EQ(prefs.Save(), B_NOT_A_DIRECTORY);
    EXPECT_TRUE(prefs.HasField("winsize"));
}

TEST_F(PreferencesTest, DefaultPlaylistFolderIsTheMusicFolderWithASlash)
{
    fEnvironment.Set("HOME", At("home").c_str());
    EXPECT_EQ(default_playlist_folder(), At("home") + "/Music/");
    // The same process asks again after this file appears and must get the new folder, so the
    // answer cannot be one remembered from the first call. $HOME in the entry stands for the
    // folder set above.
    MakeFile("config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Songs\"\n");
    EXPECT_EQ(default_playlist_folder(), At("home") + "/Songs/");
}

TEST_F(PreferencesTest, BadFilesGiveDefaultsAndAreLeftAloneUntilTheNextSave)
{
    // Some of the cases below could hang instead of failing: a plain open of a fifo for reading,
    // for one, waits until a writer comes.
    ts_test::Watchdog watchdog;
    Preferences good;
    ASSERT_EQ(good.SetString("playlistdir", "/music/"), B_OK);
    std::string valid = good.Flatten();
    ASSERT_GT(valid.size(), 20u);
    // A header that promises the largest message allowed, followed by that much junk.
    std::string huge = valid.substr(0, 8) + std::string("\x00\x00\x00\x01", 4) + valid.substr(12);
    // The four bytes put in at offset 8, read low byte first, are 0x01000000 = 16,777,216, which
    // is 16 * 1024 * 1024. The file is filled up to that length, so its size does not give the
    // false header away.
    huge.resize(16 * 1024 * 1024, '\0');

    // 700,000 small fields, each well formed.
    BMessage many('pref');
    for (int i = 0; i < 5000; i++)
        many.AddBool(("f" + std::to_string(i)).c_str(), true);
    std::string manyBytes = many.Flatten();
    // What follows the first 20 bytes is shared out over the 5,000 fields to get the length of
    // one. This takes the fields to be equally long, although their names run from f0 to f4999.
    std::string oneField = manyBytes.substr(20, (manyBytes.size() - 20) / 5000);
    // The four bytes at offset 16 are replaced by the new field count, low byte first: 0x000AAE60
    // = 700,000. It has to match the number of copies appended below, or the file would be
    // rejected merely for a wrong count.
    manyBytes.replace(16, 4, std::string("\x60\xae\x0a\x00", 4));   // 700,000
    // One allocation for the final size spares the 700,000 appends from growing and copying the
    // string over and over.
    manyBytes.reserve(20 + 700000 * oneField.size());
    manyBytes.resize(20);
    for (int i = 0; i < 700000; i++)
        manyBytes += oneField;

    // make gets a path relative to the fixture's root, while the checks in the loop use the full
    // path from At. An empty file is not kept aside because KeepDamaged returns at size 0: there
    // is nothing in it to save.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool keptAside;   // a file with bytes that cannot be read is copied aside
    } cases[] = {
        {"empty", [&](const std::string& p) { MakeFile(p, ""); }, false},
        {"damaged", [&](const std::string& p) { MakeFile(p, "not a message at all, just words"); }, true},
        {"truncated", [&](const std::string& p) { MakeFile(p, valid.substr(0, valid.size() - 3)); }, true},
        {"flipped magic", [&](const std::string& p) { MakeFile(p, "X" + valid.substr(1)); }, true},
        {"huge", [&](const std::string& p) { MakeFile(p, huge); }, true},
        {"700000 fields", [&](const std::string& p) { MakeFile(p, manyBytes); }, true},
        {"100 MB", [&](const std::string& p) {
             MakeFile(p, "X" + valid.substr(1));
             // Growing a file with truncate leaves a hole, so this 104,857,600-byte file takes
             // hardly any disk space itself. KeepDamaged still has to copy all of it through its
             // 64 KiB buffer, 1,600 full buffers in all.
             ASSERT_EQ(truncate(At(p).c_str(), 100 << 20), 0);
         }, true},
        {"folder", [&](const std::string& p) { MakeFolder(p); }, false},
        {"fifo", [&](const std::string& p) { MakeFifo(p); }, false},
        {"dangling link", [&](const std::string& p) { MakeLink(p, "nowhere"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config = MakeFolder(std::string("config-") + c.name);
        UseConfig(config);
        std::string leaf = std::string("config-") + c.name + "/" + kLeaf;
        c.make(leaf);
        std::string file = At(leaf);
        std::string before = ReadAll(file);

        // The constructor's Load meets the bad file first and makes the copy. The explicit Load
        // below meets it again, finds the .damaged file there already and must leave both files as
        // they are.
        Preferences prefs;
        ExpectDefaults(prefs);
        EXPECT_LT(prefs.Load(), 0);
        ExpectDefaults(prefs);
        // The damaged file is copied, not moved, so the original must still be in place, byte for
        // byte.
        EXPECT_EQ(ReadAll(file), before);
        const std::string aside = file + ".damaged";
        EXPECT_EQ(access(aside.c_str(), F_OK) == 0, c.keptAside);
        if (c.keptAside) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which can
            // be 100 MB long.
            EXPECT_TRUE(ReadAll(aside) == before);
        }
        // The copy has to go as well: "config-damaged" is used again below, and a .damaged file
        // left there would keep "first damage" from being stored.
        unlink(aside.c_str());
        unlink(file.c_str());
    }

    // Only the first damaged file is kept: a later one never replaces it.
    UseConfig(At("config-damaged"));
    MakeFile(std::string("config-damaged/") + kLeaf, "first damage");
    // This temporary lives for one statement. Building it is enough, as the constructor's Load is
    // what copies the damaged file aside.
    Preferences { };
    MakeFile(std::string("config-damaged/") + kLeaf, "second damage");
    Preferences { };
    EXPECT_EQ(ReadAll(At(std::string("config-damaged/") + kLeaf + ".damaged")), "first damage");

    // The next Save over a damaged file makes it whole again.
    UseConfig(At("config-damaged"));
    // The constructor fails to read "second damage" and leaves the store empty, so the file saved
    // next holds just the one field set here.
    Preferences prefs;
    ASSERT_EQ(prefs.SetString("playlistdir", "/again/"), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    Preferences reread;
    BString folder;
    ASSERT_EQ(reread.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/again/");
}

// Each in a child process of its own: a private mount of a small file system (where the
// system allows one), a file-size limit, a kill in the middle of saving.
TEST_F(PreferencesTest, SaveOnAFullOrReadOnlyDiskOrPastTheSizeLimitChangesNothing)
{
    const std::string disk = MakeFolder("disk");
    const std::string longFolder(10000, 'x');   // past the page the file already has
    struct Case {
        const char* name;
        std::function<int()> spoil;   // 0 when done, 99 when not possible here
        status_t expected;
    } cases[] = {
        {"full disk", [&] {
             // Whatever room is left goes to a filler file.
             const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             const std::string block(4096, 'f');
             // The loop ends when a write fails for lack of room. The settings file was saved
             // before this and keeps the page it has, so only a longer message is short of space.
             while (write(fd, block.data(), block.size()) > 0) {}
             close(fd);
             return 0;
         }, B_DEVICE_FULL},
        {"read-only disk", [&] { return mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : 99; },
            B_READ_ONLY_DEVICE},
        {"file-size limit", [&] {
             // By default this signal kills the process that passes the limit. With it ignored,
             // the call fails with an error instead, which Save can return.
             signal(SIGXFSZ, SIG_IGN);
             // 1,024 bytes leave room for the short settings but not for the folder name of 10,000
             // characters. The limit applies to the child process alone.
             rlimit limit{1024, 1024};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 99;
         }, B_FILE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(nullptr);
        const pid_t child = ts_test::fork_when_quiet();
        ASSERT_GE(child, 0);
        // A failed expectation in the child would not reach the parent's test result, so the child
        // answers with its exit code: 1 the first save failed, 2 the wrong status, 3 the file
        // changed, 4 the old value does not read back, 99 the setup is not possible here.
        if (child == 0) {
            // The mounts are first made private all the way down, so that the tmpfs does not
            // spread to the rest of the system. It covers the fixture folder for this child only,
            // and its 64 KiB are quickly filled.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
                _exit(99);
            setenv("XDG_CONFIG_HOME", disk.c_str(), 1);
            {
                // Closed again before the disk is spoilt: a file open for writing keeps it writable.
                Preferences first;
                first.SetString("playlistdir", "/short/");
                if (first.Save() != B_OK)
                    _exit(1);
            }
            const std::string before = ReadAll(disk + "/" + kLeaf);
            if (c.spoil() != 0)
                _exit(99);
            // This store starts with "/short/" from the file and gets the long path in memory
            // only. Save then has to fail before it writes the first byte.
            Preferences prefs;
            prefs.SetString("playlistdir", ("/" + longFolder + "/").c_str());
            if (prefs.Save() != c.expected)
                _exit(2);
            if (ReadAll(disk + "/" + kLeaf) != before)
                _exit(3);
            Preferences reread;
            BString folder;
            _exit(reread.FindString("playlistdir", &folder) == B_OK && folder == "/short/" ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 99)
            continue;   // no private mount here
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST_F(PreferencesTest, KilledWhileSavingLeavesSettingsThatReadOrDefaults)
{
    for (int round = 0; round < 20; round++) {
        std::fflush(nullptr);
        const pid_t child = ts_test::fork_when_quiet();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Preferences prefs;
            // The child never stops by itself: the parent's SIGKILL ends it, wherever in a Save it
            // happens to be.
            for (int i = 0;; i++) {
                // The name grows from 0 to 299 letters and then starts again at 0, so the kills
                // can hit saves that lengthen the message as well as one that shortens it.
                prefs.SetString("playlistdir", ("/folder/" + std::string(i % 300, 'a') + "/").c_str());
                prefs.Save();
            }
        }
        // The wait grows from 1,000 microseconds in round 0 to 19,943 in round 19, so that the
        // kills fall at different points of the child's work.
        usleep(1000 + 997 * round);
        kill(child, SIGKILL);
        // Waiting for the child makes sure that the writer is gone before the file is read.
        waitpid(child, nullptr, 0);
        Preferences prefs;
        BString folder;
        // Both outcomes are right: a file that reads must hold one of the child's paths, and one
        // that does not must leave the plain defaults, never a mixture.
        if (prefs.FindString("playlistdir", &folder) == B_OK)
            EXPECT_EQ(folder.FindFirst("/folder/"), 0);
        else
            ExpectDefaults(prefs);
    }
    // Whatever the kills left, the next Save writes settings that read back.
    Preferences prefs;
    ASSERT_EQ(prefs.SetString("playlistdir", "/after/"), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    Preferences reread;
    BString folder;
    ASSERT_EQ(reread.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/after/");
}

TEST_F(PreferencesTest, FieldsOfOtherNamesAndCodesSurviveASave)
{
    BMessage foreign('xyzw');
    foreign.AddString("someone-else", "keep me");
    foreign.AddBool("playonsave", true);
    MakeFile(std::string("config/") + kLeaf, foreign.Flatten());
    Preferences prefs;
    // Load takes over the whole message, its code included, and does not compare that code with
    // 'pref'.
    EXPECT_EQ(prefs.what, static_cast<uint32>('xyzw'));
    ASSERT_EQ(prefs.SetBool("quitonsave", true), B_OK);
    ASSERT_EQ(prefs.Save(), B_OK);
    Preferences reread;
    BString kept;
    // Save writes every field the store holds, so a setting this program does not know is carried
    // along instead of being dropped.
    ASSERT_EQ(reread.FindString("someone-else", &kept), B_OK);
    EXPECT_EQ(kept, "keep me");
    EXPECT_TRUE(reread.HasField("quitonsave"));
}

TEST_F(PreferencesTest, SavedByOneProcessReadByAnother)
{
    pid_t child = ts_test::fork_when_quiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Preferences prefs;
        bool ok = prefs.SetString("playlistdir", "/from/the/child/") == B_OK
            && prefs.SetRect("winsize", BRect(10, 20, 460, 270)) == B_OK && prefs.Save() == B_OK;
        // _exit ends the child without running destructors, so it cannot clean up the fixture its
        // parent still uses.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Preferences prefs;
    BString folder;
    BRect frame;
    ASSERT_EQ(prefs.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/from/the/child/");
    ASSERT_EQ(prefs.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame, BRect(10, 20, 460, 270));
}

TEST_F(PreferencesTest, UnreadableAndUnwritableAsAnotherUser)
{
    if (!OpenToAll())
        return;
    // Anyone may enter and write to the folder, so the refusals below can only come from the
    // file's own mode, 0600.
    ASSERT_EQ(chmod(fConfig.c_str(), 0777), 0);
    Preferences mine;
    ASSERT_EQ(mine.SetString("playlistdir", "/mine/"), B_OK);
    ASSERT_EQ(mine.Save(), B_OK);
    ASSERT_EQ(chmod(SettingsFile().c_str(), 0600), 0);
    std::string before = ReadAll(SettingsFile());
    // The number returned names the step that failed, and 0 means that all went as expected. Load
    // and Save are both refused when they open the file, so Save gets no chance to change it.
    int outcome = ts_test::run_unprivileged([] {
        Preferences theirs;
        if (!theirs.IsEmpty())
            return 1;
        if (theirs.Load() != B_PERMISSION_DENIED)
            return 2;
        theirs.SetString("playlistdir", "/theirs/");
        return theirs.Save() == B_PERMISSION_DENIED ? 0 : 3;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(ReadAll(SettingsFile()), before);
}

} // namespace
