// tunestrand --install-integration and --uninstall-integration for a user whose home is a
// fixture folder: the files and their modes, the Thunar file shared with the user's own
// actions, the file managers' ways of starting the program, the MIME type, and bad input.
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <glib.h>
#include <gio/gio.h>

#include "ProgramRun.h"
#include "Roster.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// The whole element, tags included, so that a search finds the id in place as a unique-id and not
// the bare word in a command or a name. Counting it tells how many such elements an actions file
// holds.
const char* const kThunarIdLine = "<unique-id>tunestrand-playlist</unique-id>";

// The text "<action>" occurs three times here, twice as a tag and once inside the comment, so a
// file merged from this one counts four. The entity, the quotes and the '>' inside an attribute
// are there for a scan of tags to trip over. The text ends in a line feed, which the test of
// starting shapes cuts off; several tests compare it byte for byte after an uninstall.
const char* const kUserActions = R"(<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1600000000000001-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>A terminal &amp; a shell</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
<!-- the user's own note, with an <action> inside a comment -->
<action>
	<icon>edit-find</icon>
	<name>Find "here"</name>
	<unique-id>1600000000000002-2</unique-id>
	<command>catfish --path=%f</command>
	<description>Search for files</description>
	<patterns attr="a > b">*</patterns>
	<directories/>
</action>
</actions>
)";

// The files that every install writes, below the home folder, and their modes.
const std::vector<std::pair<std::string, mode_t>> kInstalled = {
    {".local/share/applications/tunestrand.desktop", 0644},
    {".local/share/nautilus/scripts/Tunestrand", 0755},
    {".local/share/nemo/actions/tunestrand.nemo_action", 0644},
    {".local/share/kio/servicemenus/tunestrand.desktop", 0755},
    {".config/caja/scripts/Tunestrand", 0755},
    {".local/share/file-manager/actions/tunestrand.desktop", 0644},
    {".local/share/mime/packages/tunestrand.xml", 0644},
    {".local/share/icons/hicolor/16x16/apps/tunestrand.png", 0644},
    {".local/share/icons/hicolor/48x48/apps/tunestrand.png", 0644},
    {".local/share/icons/hicolor/128x128/apps/tunestrand.png", 0644},
    {".config/Thunar/uca.xml", 0644},
};

// Every entry below root, not following links: a folder and its mode, a link and where it
// leads, a file's mode, bytes, and (for a file with more than one name) its inode.
std::map<std::string, std::string> shapes(const std::string& root)
{
    // Sorted by path, so two calls compare equal whatever order the folders were read in.
    std::map<std::string, std::string> found;
    std::error_code ignored;
    // A root that is not there gives the same empty map as an empty folder, so a comparison with
    // an empty map does not tell the two apart. symlink_status looks at the root itself, not at
    // what a link there leads to.
    if (!std::filesystem::exists(std::filesystem::symlink_status(root, ignored)))
        return found;
    for (auto& e : std::filesystem::recursive_directory_iterator(root, ignored)) {
        const std::string path = e.path().string();
        struct stat info;
        // lstat describes the link and not its target. With stat, a link replaced by a plain file
        // of the same bytes would look unchanged.
        lstat(path.c_str(), &info);
        // The mode is written in decimal: 0644 appears as "420" and 0755 as "493" when a
        // comparison fails.
        std::string shape = std::to_string(info.st_mode & 07777);
        // The target's text takes the place of the mode, so a link made to lead elsewhere shows
        // even when both targets hold the same bytes. The inode below is added for files with
        // several names because a file renamed over one of them gets a new inode and leaves the
        // other name with the old bytes; a file with one name may be replaced without a difference
        // here.
        if (S_ISLNK(info.st_mode))
            shape = "link to " + std::filesystem::read_symlink(path, ignored).string();
        else if (S_ISDIR(info.st_mode))
            shape = "folder " + shape;
        else
            shape = "file " + shape + (info.st_nlink > 1 ? " inode " + std::to_string(info.st_ino) : "") + ": " + read_file(path);
        // Cutting off root leaves a leading slash, as in "/.config/mimeapps.list". The root itself
        // is no entry, so its own mode is not compared.
        found[path.substr(root.size())] = shape;
    }
    return found;
}

// Counts plain text, with no notion of XML, so a tag inside a comment counts too. In "a\r\nb\n" it
// finds two "\n" but one "\r\n"; that difference is how a line end that lost its CR is noticed.
size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one byte past the start of a match, so overlapping matches are counted
    // separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Gives each test a temporary folder of its own with a home, a settings folder, a system folder of
// applications and a system configuration folder. Runs of the program and questions put to GIO are
// pointed at these same folders, so what one writes the other sees. Several tests hand files to
// user 65534 with chown, which needs root.
class Integration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests run the program as user 65534, who must be able to pass through this folder
        // to reach the home and the recorder.
        chmod(fDir.Path().c_str(), 0755);
        // The home must exist before a run: user_folders takes HOME only when it is a folder
        // already. It starts empty, so whatever is found in it later came from the test or the
        // program.
        make_folder(Home());
        make_folder(fDir / "settings");
        make_folder(fDir / "etc-xdg");
        // The stand-in for the program: records its folder and its arguments, each ended by a NUL.
        fRecorder = fDir / "recorder";
        // NUL is the one byte an argument cannot hold, so names with spaces or line feeds come
        // apart exactly. Run in /m with "--" and "a b.mp3", it writes "/m", "--" and "a b.mp3",
        // each followed by a NUL. The file is named by TS_RECORD, which has to be set wherever the
        // recorder is started.
        make_file(fRecorder, nullptr,
            "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$TS_RECORD\"\n");
        chmod(fRecorder.c_str(), 0755);
        // The system's applications: a player, a file manager, and one that claims no type,
        // indexed as a system's are.
        make_folder(fDir / "system");
        make_folder(fDir / "system/applications");
        for (const auto& [name, types] : std::vector<std::pair<std::string, std::string>>{
                 {"test-player", "audio/mpeg;"}, {"test-files", "inode/directory;"}, {"test-other", ""}}) {
            // An empty MimeType leaves test-other out of what the system offers for a type; it
            // becomes a default only where a mimeapps.list names it. That makes it a recognisable
            // mark of a user's own choice.
            make_file(fDir / ("system/applications/" + name + ".desktop"), nullptr,
                "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + fRecorder + "\" %F\nMimeType=" + types + "\n");
        }
        // Writes mimeinfo.cache, through which GIO finds the applications that claim a type. An
        // application added to the folder later is not in that index until this tool runs again.
        std::system(("update-desktop-database " + ts_test::quoted(fDir / "system/applications")).c_str());
    }

    std::string Home() const { return fDir / "home"; }
    std::string At(const std::string& leaf) const { return Home() + "/" + leaf; }

    // The program for a user with only HOME set (no XDG folders of their own).
    RunResult Tunestrand(const std::string& arguments, const std::string& prefix = "")
    {
        // With the XDG folders unset, the program falls back to .local/share and .config below
        // HOME, and with no current desktop named, no desktop's own list of defaults comes in. The
        // prefix stands before env, so it can be a wrapper such as setpriv or a shell command such
        // as "ulimit -f 8; ". The arguments go to the shell as they are, so callers quote paths
        // themselves.
        return run_shell(prefix + "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CURRENT_DESKTOP HOME=" + ts_test::quoted(Home())
                + " XDG_DATA_DIRS=" + ts_test::quoted(fDir / "system") + " XDG_CONFIG_DIRS=" + ts_test::quoted(fDir / "etc-xdg") + " TS_RECORD=" + ts_test::quoted(fDir / "record") + " $TS "
                + arguments,
            fDir.Path(), fDir / "settings");
    }
    // The recorder is installed as the program, so that an installed script can be run and what it
    // hands on read back with Recorded().
    RunResult Install() { return Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder)); }

    // name -> bytes of every file below the home folder, databases made by the desktop's tools aside.
    std::map<std::string, std::string> Snapshot()
    {
        // Unlike shapes(), this holds the modification time, so a file rewritten with the same
        // bytes shows as a change. It is the check for a second install that must write nothing.
        std::map<std::string, std::string> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(Home())) {
            const std::string path = e.path().string();
            // Every successful install refreshes the databases, whose files may then get new times
            // though nothing of ours changed. So .local/share/mime/mime.cache is passed over,
            // while .local/share/mime/packages/tunestrand.xml is kept.
            if (!e.is_regular_file() || (path.find("/mime/") != std::string::npos && path.find("/packages/") == std::string::npos)
                || path.find("mimeinfo.cache") != std::string::npos)
                continue;
            struct stat info;
            stat(path.c_str(), &info);
            files[path.substr(Home().size() + 1)] = read_file(path) + "|" + std::to_string(info.st_mtim.tv_nsec)
                + "|" + std::to_string(info.st_mode & 07777);
        }
        return files;
    }

    // How the desktop opens each type, asked in a process of its own (GIO reads the
    // applications folders once in a process): the default application's desktop id, and
    // whether "Open With" offers Tunestrand.
    std::map<std::string, std::string> Desktop(const std::vector<std::string>& types)
    {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        // Empties the output buffers before the fork, so that the child does not start with a copy
        // of text the parent has yet to write.
        fflush(nullptr);
        const pid_t child = fork_when_quiet();
        if (child == 0) {
            // The environment is set before the first GIO call, because GIO reads its folders once
            // and would keep what it found under the old one.
            close(pipeEnds[0]);
            SetDesktopEnvironment();
            std::string answer;
            for (const std::string& type : types) {
                // FALSE accepts applications that take file paths and not URIs. The result is a
                // reference of ours, or null when nothing opens the type, which is reported as
                // "none".
                GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
                answer += type + "\n" + (app != nullptr ? g_app_info_get_id(app) : "none");
                g_clear_object(&app);
                // The list includes the default application, so a type that Tunestrand itself
                // opens reads "tunestrand.desktop, offers Tunestrand". The list and its references
                // belong to the caller and are freed together below.
                GList* all = g_app_info_get_all_for_type(type.c_str());
                for (GList* item = all; item != nullptr; item = item->next) {
                    if (std::strcmp(g_app_info_get_id(G_APP_INFO(item->data)), "tunestrand.desktop") == 0)
                        answer += ", offers Tunestrand";
                }
                g_list_free_full(all, g_object_unref);
                answer += "\n";
            }
            // An expectation that failed in the child would not reach the parent's results, so a
            // short write is turned into exit status 1, which the parent checks.
            const bool written = write(pipeEnds[1], answer.data(), answer.size()) == ssize_t(answer.size());
            // _exit runs no destructors or exit handlers, so the fixture's objects, of which the
            // child holds copies, are taken down by the parent alone.
            _exit(written ? 0 : 1);
        }
        // While the parent held its own writing end open, the pipe would not come to an end and
        // the loop below would wait forever.
        close(pipeEnds[1]);
        std::string answer;
        char buffer[4096];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
            answer.append(buffer, size_t(got));
        close(pipeEnds[0]);
        int status = -1;
        // Waits after the pipe has been read to its end. In the other order, an answer larger than
        // the pipe holds would leave the child blocked in write and the parent in waitpid.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::map<std::string, std::string> found;
        std::istringstream lines(answer);
        // The answer has two lines for each type, the type and then how it opens, so lines are
        // taken in pairs; a last line without its partner is dropped.
        for (std::string type, how; std::getline(lines, type) && std::getline(lines, how);)
            found[type] = how;
        return found;
    }

    // The environment the program gets from Tunestrand(), for a child process of the test.
    void SetDesktopEnvironment()
    {
        // setenv changes the whole process, so this is called in a forked child, where it cannot
        // touch the tests that follow. The folders must stay the same as those in Tunestrand(), or
        // GIO would be asked about another desktop than the one installed into.
        setenv("HOME", Home().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CURRENT_DESKTOP");
        setenv("XDG_DATA_DIRS", (fDir / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (fDir / "etc-xdg").c_str(), 1);
        // An address where no bus listens, so that GIO in the child does not reach the session bus
        // of whoever runs the tests.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + fDir / "no-bus").c_str(), 1);
        setenv("TS_RECORD", (fDir / "record").c_str(), 1);
    }

    // The first word is the folder the recorder was started in and the rest are its arguments. A
    // NUL is expected after the last word too, as the recorder writes it; that way an empty
    // argument still counts as a word.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> words;
        const std::string record = read_file(fDir / "record");
        for (size_t start = 0; start < record.size();) {
            const size_t end = record.find('\0', start);
            words.push_back(record.substr(start, end - start));
            start = end + 1;
        }
        return words;
    }

    // GoogleTest makes a new fixture object for each test, so the sixty seconds are for one test.
    // Declared before fDir, it is built first and destroyed last, after the temporary folder's own
    // destructor has run.
    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
    std::string fRecorder;
};

// Goes through install, second install, quiet install, uninstall and second uninstall in one home,
// each step relying on the state the one before left. What is printed is checked along with the
// files, since the lines in done are how a user learns what was touched.
TEST_F(Integration, EveryFileWithItsModeOnceAndTakenOutAgain)
{
    RunResult first = Install();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    for (const auto& [leaf, mode] : kInstalled) {
        struct stat info;
        ASSERT_EQ(stat(At(leaf).c_str(), &info), 0) << leaf;
        EXPECT_EQ(info.st_mode & 07777, mode) << leaf;
        // The icons and the MIME package are left out because they are not expected to hold the
        // program's path. The search for the plain path works in the other files because the
        // recorder's path needs no escaping; paths that do have a test of their own.
        if (leaf.find(".png") == std::string::npos && leaf.find("mime") == std::string::npos) {
            EXPECT_NE(read_file(At(leaf)).find(fRecorder), std::string::npos) << leaf << " names the program";
        }
        // Thunar's file is shared with the user and goes through Store, which is reported in other
        // words than a file that is wholly ours.
        const std::string said = leaf.find("Thunar") != std::string::npos ? "added Tunestrand's action to " : "wrote ";
        EXPECT_NE(first.out.find(said + At(leaf) + "\n"), std::string::npos) << leaf << " is named:\n" << first.out;
    }
    EXPECT_NE(first.out.find("pinned the present defaults in " + At(".config/mimeapps.list")), std::string::npos) << first.out;
    // to_restart names the file managers in the order of the writes. The PCManFM-Qt action is
    // among the planned files and Thunar's file is written last, hence this order and the " and "
    // between two names.
    EXPECT_NE(first.out.find("\nRestart PCManFM-Qt and Thunar, if running, to see the new action.\n"), std::string::npos)
        << first.out;
    EXPECT_NE(read_file(At(".local/share/nemo/actions/tunestrand.nemo_action")).find("Selection=notnone\nExtensions=any;\n"),
        std::string::npos);
    EXPECT_EQ(std::system(("desktop-file-validate " + ts_test::quoted(At(".local/share/applications/tunestrand.desktop"))).c_str()), 0);

    // A second install finds everything as it should be, writes nothing and says so.
    const auto installed = Snapshot();
    // The record is on the list of changes at every install, even when nothing else is. For the
    // snapshots to match, storing the same text again must leave that file's modification time
    // alone.
    RunResult second = Install();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Snapshot(), installed);
    EXPECT_EQ(second.out.find("wrote "), std::string::npos) << second.out;
    // Neither Thunar's nor PCManFM-Qt's file was among the changes, so no restart is asked for.
    EXPECT_EQ(second.out.find("Restart"), std::string::npos) << second.out;
    for (const auto& [leaf, mode] : kInstalled) {
        if (leaf.find("Thunar") == std::string::npos) {
            EXPECT_NE(second.out.find("already current: " + At(leaf) + "\n"), std::string::npos) << leaf;
        }
    }
    RunResult quiet = Tunestrand("--install-integration --quiet --program " + ts_test::quoted(fRecorder));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");

    RunResult removed = Tunestrand("--uninstall-integration");
    EXPECT_EQ(removed.status, 0) << removed.err;
    for (const auto& [leaf, mode] : kInstalled) {
        if (leaf.find("Thunar") == std::string::npos) {
            EXPECT_NE(removed.out.find("removed " + At(leaf) + "\n"), std::string::npos) << leaf << ":\n" << removed.out;
        }
    }
    // "removed" and not "took out": the install made this file from a seed and recorded its
    // checksum. With our action gone the text has that checksum again, so the whole file goes.
    EXPECT_NE(removed.out.find("removed " + At(".config/Thunar/uca.xml") + "\n"), std::string::npos) << removed.out;
    // The install made this file too, and without the pins it is empty, so it is removed and not
    // left behind with no content.
    EXPECT_NE(removed.out.find("removed " + At(".config/mimeapps.list") + "\n"), std::string::npos) << removed.out;
    EXPECT_EQ(shapes(Home()), (std::map<std::string, std::string>{}))
        << "nothing of ours is left: no file, no folder, no MIME database";
    RunResult again = Tunestrand("--uninstall-integration");
    EXPECT_EQ(again.status, 0);
    // This line is printed when the uninstall found nothing to take out. The run still took the
    // lock in Tunestrand's own folder, and the check of shapes below sees that the folder is gone
    // again.
    EXPECT_EQ(again.out, "nothing of Tunestrand's was installed for this user\n");
    EXPECT_EQ(Tunestrand("--uninstall-integration --quiet").out, "");
    EXPECT_EQ(shapes(Home()), (std::map<std::string, std::string>{}));
}

TEST_F(Integration, ThunarKeepsTheUsersActionsAndGainsOursOnce)
{
    make_folder(At(".config"));
    make_folder(At(".config/Thunar"));
    make_file(At(".config/Thunar/uca.xml"), nullptr, kUserActions);
    // A mode other than the 0644 a new file would get, so that a file replaced without regard to
    // its mode shows.
    chmod(At(".config/Thunar/uca.xml").c_str(), 0600);

    ASSERT_EQ(Install().status, 0);
    // The second install has to find our action in the file and put the new one in its place;
    // adding without looking would leave two.
    ASSERT_EQ(Install().status, 0);
    const std::string merged = read_file(At(".config/Thunar/uca.xml"));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = merged.find(what); at != std::string::npos; at = merged.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("<unique-id>tunestrand-playlist</unique-id>"), 1u);
    EXPECT_EQ(count("<action>"), 4u) << "the user's two, the one in their comment, and ours";
    // Takes the user's text up to its last "</actions>" and asks for it at position 0 of the
    // merged file, so nothing before the closing tag may have moved or been rewritten.
    EXPECT_EQ(merged.find(std::string(kUserActions).substr(0, std::string(kUserActions).rfind("</actions>"))), 0u)
        << "the user's actions stand as they were, ours after them:\n" << merged;
    // The path is quoted twice over: in single quotes for the command line, and those written as
    // &apos; for the XML.
    EXPECT_NE(merged.find("<command>&apos;" + fRecorder + "&apos; %F</command>"), std::string::npos) << merged;
    EXPECT_NE(merged.find("\t<video-files/>\n</action>\n</actions>\n"), std::string::npos);
    // Still XML that a parser takes whole, and the user's mode is kept.
    GMarkupParser parser{};
    // A parser with no callbacks does nothing but check the form. The call to end_parse is needed
    // as well, since an element still open at the end of the text is reported there.
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), nullptr, nullptr);
    EXPECT_TRUE(g_markup_parse_context_parse(context, merged.data(), gssize(merged.size()), nullptr)
        && g_markup_parse_context_end_parse(context, nullptr));
    g_markup_parse_context_free(context);
    struct stat info;
    stat(At(".config/Thunar/uca.xml").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_EQ(read_file(At(".config/Thunar/uca.xml")), kUserActions);
}

// The user's files in every shape met in the wild, each run through an install and an
// uninstall: afterwards, every byte, mode, link and inode below the home folder and the
// user's folder of dotfiles is as it was.
TEST_F(Integration, EveryStartingShapeComesBackAsItWas)
{
    const std::string list = ".config/mimeapps.list";
    const std::string uca = ".config/Thunar/uca.xml";
    const std::string userList = "[Added Associations]\naudio/x-wav=test-player.desktop;\n";
    // 80,000 lines of about 48 bytes make a list of some 3.8 MB, far more than one small buffer
    // holds. The group of defaults comes last, so the pins have to be put in at the far end.
    std::string big = "[Added Associations]\n";
    for (int i = 0; i < 80000; i++)
        big += "application/x-fixture-" + std::to_string(i) + "=test-other.desktop;\n";
    big += "[Default Applications]\ntext/plain=test-other.desktop\n";
    const std::string crlfActions = std::regex_replace(std::string(kUserActions), std::regex("\n"), "\r\n");
    const std::string noFinalFeed = std::string(kUserActions).substr(0, std::strlen(kUserActions) - 1);
    // One starting state and what it should look like once installed. A refused row leaves
    // installed uncalled and gives the file that the error has to name; the other rows leave both
    // last fields at their defaults.
    struct Row {
        const char* name;
        std::function<void()> make;            // the starting files
        std::function<void()> installed;       // what to see after the install
        bool refused = false;                  // the install must be refused, with this file named:
        std::string named{};
    } rows[] = {
        {"nothing of the user's", [] {}, [&] {
             // Shows that the MIME database really was built, so that finding it gone after the
             // uninstall means something.
             EXPECT_TRUE(std::filesystem::exists(At(".local/share/mime/mime.cache")));
         }},
        {"no uca.xml, the system's actions", [&] {
             // With no file of the user's, the system's actions are the seed: three matches of the
             // text and ours make four. The uninstall must then remove the user's copy, because
             // the row started without one.
             make_folder(fDir / "etc-xdg/Thunar");
             make_file(fDir / "etc-xdg/Thunar/uca.xml", nullptr, kUserActions);
         }, [&] { EXPECT_EQ(count_of(read_file(At(uca)), "<action>"), 4u); }},
        {"CR LF line ends", [&] {
             make_file(At(list), nullptr, "[Default Applications]\r\ntext/plain=test-other.desktop\r\n\r\n[Added Associations]\r\n");
             make_file(At(uca), nullptr, crlfActions);
         }, [&] {
             for (const std::string& leaf : {list, uca}) {
                 const std::string text = read_file(At(leaf));
                 // Equal counts mean that every line feed has a CR before it, the added lines
                 // included.
                 EXPECT_EQ(count_of(text, "\n"), count_of(text, "\r\n")) << leaf << ":\n" << text;
             }
             // A second header would mean that the group, whose header ends in CR LF here, was not
             // recognised.
             EXPECT_EQ(count_of(read_file(At(list)), "[Default Applications]"), 1u);
         }},
        {"no last line feed", [&] {
             make_file(At(list), nullptr, "[Default Applications]\ntext/plain=test-other.desktop");
             make_file(At(uca), nullptr, noFinalFeed);
         }, [&] {
             // Lines were added, yet the last byte is still no line feed: the end of the file
             // keeps the form the user gave it.
             EXPECT_NE(read_file(At(list)).back(), '\n');
             EXPECT_NE(read_file(At(uca)).back(), '\n');
         }},
        {"links to files not there yet", [&] {
             // Both links lead to files that do not exist. The second is relative to the link's
             // own folder: from .config/Thunar, "../../dotfiles-thunar" is a folder in the home.
             // The install has to write through the links and make what is needed, and the
             // uninstall has to take that away and leave the links leading nowhere again.
             make_link(fDir / "dotfiles/config/mimeapps.list", At(list));
             make_link("../../dotfiles-thunar/uca.xml", At(uca));
         }, [&] {
             EXPECT_TRUE(std::filesystem::is_symlink(At(list)));
             EXPECT_TRUE(std::filesystem::is_symlink(At(uca)));
             EXPECT_NE(read_file(fDir / "dotfiles/config/mimeapps.list").find("audio/mpeg=test-player.desktop"), std::string::npos);
             EXPECT_NE(read_file(At("dotfiles-thunar/uca.xml")).find(kThunarIdLine), std::string::npos);
         }},
        {"hard links", [&] {
             make_file(fDir / "dotfiles/mimeapps.list", nullptr, userList);
             make_file(fDir / "dotfiles/uca.xml", nullptr, kUserActions);
             // Both names share one inode, which shapes() records. A change made by renaming a new
             // file into place would part them, so these files have to be written where they are.
             link((fDir / "dotfiles/mimeapps.list").c_str(), At(list).c_str());
             link((fDir / "dotfiles/uca.xml").c_str(), At(uca).c_str());
         }, [&] {
             EXPECT_EQ(read_file(fDir / "dotfiles/mimeapps.list"), read_file(At(list)));
             EXPECT_NE(read_file(fDir / "dotfiles/uca.xml").find(kThunarIdLine), std::string::npos);
         }},
        {"our unique-id in another element, on one line", [&] {
             // The id alone does not make an element ours: it has to stand in an action. Replacing
             // by the id's text would take away the user's other element and leave a count of one.
             make_file(At(uca), nullptr, "<actions><action><name>Mine</name><unique-id>1-1</unique-id></action>"
                 "<other><unique-id>tunestrand-playlist</unique-id></other></actions>");
         }, [&] {
             EXPECT_NE(read_file(At(uca)).find("<name>Mine</name>"), std::string::npos);
             EXPECT_EQ(count_of(read_file(At(uca)), kThunarIdLine), 2u) << "the other element's and our action's";
         }},
        {"comments, CDATA and an indented closing tag", [&] {
             // The comment holds an opening tag and the CDATA section a closing one, neither of
             // which is markup. A plain search for either would put our action in the wrong place.
             make_file(At(uca), nullptr, "<?xml version=\"1.0\"?>\n<!-- <actions> -->\n<actions>\n"
                 "<action><name><![CDATA[</action>]]></name><unique-id>1</unique-id></action>\n\t</actions>\n");
         }, [&] { EXPECT_EQ(count_of(read_file(At(uca)), kThunarIdLine), 1u); }},
        {"a big list of defaults", [&] { make_file(At(list), nullptr, big); }, [&] {
             // The old list must stand unchanged at the start of the new one, compared without its
             // last line feed.
             EXPECT_EQ(read_file(At(list)).rfind(big.substr(0, big.size() - 1), 0), 0u);
         }},
        {"a read-only uca.xml", [&] {
             // The Thunar file comes last in the order of writes, after the record and the pins.
             // The comparison with the starting state therefore shows that make_all found the
             // problem before it wrote the first of them.
             make_file(At(list), nullptr, userList);
             make_file(At(uca), nullptr, kUserActions);
             chmod(At(uca).c_str(), 0444);
         }, [] {}, true, ".config/Thunar/uca.xml"},
    };
    const bool asAnother = others_can_reach(TUNESTRAND_PROGRAM);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.refused && !asAnother) {
            ADD_FAILURE() << "another user cannot reach " << TUNESTRAND_PROGRAM << "; the read-only row needs one";
            continue;
        }
        // The system's actions are cleared as well: left over from an earlier row, they would
        // become the seed of a later one.
        std::filesystem::remove_all(Home());
        std::filesystem::remove_all(fDir / "dotfiles");
        std::filesystem::remove_all(fDir / "etc-xdg/Thunar");
        make_folder(Home());
        make_folder(fDir / "dotfiles");
        make_folder(At(".config"));
        make_folder(At(".config/Thunar"));
        row.make();
        // The user who owns the home folder runs it, so that a read-only file is read-only.
        const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        for (const std::string& root : {Home(), fDir / "dotfiles"}) {
            // lchown changes the link and not its target, which may not exist or may lie
            // elsewhere. The iterator does not give the root itself, so that is handed over
            // separately.
            for (auto& e : std::filesystem::recursive_directory_iterator(root))
                lchown(e.path().c_str(), 65534, 65534);
            lchown(root.c_str(), 65534, 65534);
        }
        // Taken after the row's files are made and handed over, so it is the state the program
        // finds. The dotfiles folder lies outside the home and needs a map of its own.
        const auto before = shapes(Home());
        const auto dotfiles = shapes(fDir / "dotfiles");
        RunResult install = Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder), as);
        if (row.refused) {
            EXPECT_EQ(install.status, 1);
            EXPECT_NE(install.err.find(At(row.named)), std::string::npos) << install.err;
            EXPECT_EQ(shapes(Home()), before) << "nothing was written";
        } else {
            ASSERT_EQ(install.status, 0) << install.err;
            row.installed();
        }
        // Run after a refused install as well: with nothing installed and no record, an uninstall
        // must succeed and leave the read-only file alone.
        RunResult uninstall = Tunestrand("--uninstall-integration", as);
        EXPECT_EQ(uninstall.status, 0) << uninstall.err;
        EXPECT_EQ(shapes(Home()), before);
        EXPECT_EQ(shapes(fDir / "dotfiles"), dotfiles);
    }
}

// Installs and uninstalls started together take turns: after the last uninstall no pin is
// left in the user's list, and no record of one.
TEST_F(Integration, RunsStartedTogetherTakeTurns)
{
    make_folder(At(".config"));
    const std::string mine = "[Default Applications]\ntext/plain=test-other.desktop\n";
    make_file(At(".config/mimeapps.list"), nullptr, mine);
    const std::string install = "$TS --install-integration --quiet --program " + ts_test::quoted(fRecorder);
    for (int round = 0; round < 20; round++) {
        RunResult both = Tunestrand("--version >/dev/null; { " + install + " & $TS --uninstall-integration --quiet & "
            + "wait $!; s=$?; wait; exit $s; }");
        ASSERT_EQ(both.status, 0) << both.err;
        EXPECT_EQ(both.err, "") << "round " << round;
        // Whichever ran last, the record and the list agree.
        const bool installed = std::filesystem::exists(At(".local/share/tunestrand/pinned-defaults"));
        // The pin and the record must be there together or gone together. A pin with no record is
        // one that no uninstall would know to take out.
        EXPECT_EQ(read_file(At(".config/mimeapps.list")).find("audio/mpeg=test-player.desktop") != std::string::npos, installed)
            << "round " << round;
    }
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_EQ(read_file(At(".config/mimeapps.list")), mine);
    EXPECT_FALSE(std::filesystem::exists(At(".local"))) << "no record, no lock, no folder made";
}

// A run that cannot finish changes nothing: a file it may not write is found before the
// first write, and a write that fails half way (here past a file-size limit, as on a full
// disk) takes back those made before it.
TEST_F(Integration, ARunThatCannotFinishChangesNothing)
{
    make_folder(At(".config"));
    make_folder(At(".config/Thunar"));
    make_file(At(".config/mimeapps.list"), nullptr, "[Default Applications]\ntext/plain=test-other.desktop\n");
    make_file(At(".config/Thunar/uca.xml"), nullptr, kUserActions);
    const auto before = shapes(Home());

    // 8 blocks of 512 bytes: the pins and the scripts fit, the larger icons do not.
    RunResult full = Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder), "ulimit -f 8; ");
    EXPECT_EQ(full.status, 1);
    // Finding the text at position 0 means that the message begins with it. The icon's size is
    // left open, so the test does not depend on which picture first passes the limit. Passing it
    // raises SIGXFSZ, which by default ends a process, so status 1 with a message shows that the
    // write came back as an error.
    EXPECT_EQ(full.err.rfind("tunestrand: cannot write " + At(".local/share/icons/hicolor/"), 0), 0u) << full.err;
    EXPECT_NE(full.err.find("/apps/tunestrand.png: File too large\n"), std::string::npos) << full.err;
    // By the first icon the record, the pins and the other planned files had been written, so
    // equal shapes mean that the journal took back files and folders alike.
    EXPECT_EQ(shapes(Home()), before);

    // The environment text comes after the usual HOME in the command, and for env the later of two
    // assignments counts; that is how the first case replaces HOME. Each message shows which step
    // stopped: finding the folders, the check before writing, and the taking of the lock.
    struct Case {
        const char* name;
        std::string environment;   // set for the run
        std::string says;
    } cases[] = {
        {"a home folder that is a file", "HOME=" + ts_test::quoted(At(".config/mimeapps.list")),
            "tunestrand: HOME is not set to a folder, so the user's folders (~/.local/share, ~/.config) are not known\n"},
        {"a configuration folder that is a file", "XDG_CONFIG_HOME=" + ts_test::quoted(At(".config/mimeapps.list")),
            "tunestrand: cannot write " + At(".config/mimeapps.list/mimeapps.list") + ": " + At(".config/mimeapps.list")
                + " is not a folder\n"},
        {"a data folder that is a file", "XDG_DATA_HOME=" + ts_test::quoted(At(".config/mimeapps.list")),
            "tunestrand: cannot write " + At(".config/mimeapps.list/tunestrand/lock") + ": " + At(".config/mimeapps.list")
                + " is not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = run_shell("env -u XDG_CURRENT_DESKTOP HOME=" + ts_test::quoted(Home()) + " " + c.environment
                + " XDG_DATA_DIRS=" + ts_test::quoted(fDir / "system") + " $TS --install-integration --program "
                + ts_test::quoted(fRecorder),
            fDir.Path(), fDir / "settings");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(shapes(Home()), before);
    }

    // A folder the user cannot read, as that user.
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    // The empty leaf stands for the home folder itself.
    for (const char* leaf : {"", ".config", ".config/Thunar", ".config/mimeapps.list", ".config/Thunar/uca.xml"})
        ASSERT_EQ(chown((Home() + "/" + leaf).c_str(), 65534, 65534), 0) << leaf;
    // Without search permission, opening uca.xml fails with "Permission denied" and not with "No
    // such file". The two must be told apart: a file taken for missing would be replaced by one
    // made from the seed.
    chmod(At(".config/Thunar").c_str(), 0);
    const auto closed = shapes(Home());
    RunResult unreadable = Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder),
        "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "tunestrand: cannot read " + At(".config/Thunar/uca.xml") + ": Permission denied\n");
    // The starting state was recorded with this folder open, so its mode goes back before the
    // comparison.
    chmod(At(".config/Thunar").c_str(), 0755);
    EXPECT_EQ(shapes(Home()), before);
}

// The desktop entry claims folders and audio files, and the desktop ranks the user's
// applications above the system's: the defaults the desktop had are pinned so that installing
// changes none of them, and uninstalling gives the user's list back as it was.
TEST_F(Integration, InstallingChangesNoDefaultApplication)
{
    // The user's association makes the player the default for WAV files too.
    const std::string withChoice = "# my own\n[Added Associations]\naudio/x-wav=test-player.desktop;\n\n"
        "[Default Applications]\ninode/directory=test-other.desktop\n\n# after the group\n[Removed Associations]\n";
    // The order is that in which the pins are written, the folder's type before the audio one. No
    // WAV pin is here because without the user's association no application had that type.
    const std::string pins = "inode/directory=test-files.desktop\naudio/mpeg=test-player.desktop\n";
    // In the second case the user's own choice for folders stays and gets no pin, while MP3 and
    // WAV are added right after the group's last entry, before the blank line and the comment. In
    // the last case the pins lose their final line feed, so that the file still ends without one.
    struct Case {
        const char* name;
        std::optional<std::string> list;   // the user's mimeapps.list before, if any
        std::string pinned;                // and after installing
    } cases[] = {
        {"no list of the user's", std::nullopt, "[Default Applications]\n" + pins},
        {"a default of the user's", withChoice, "# my own\n[Added Associations]\naudio/x-wav=test-player.desktop;\n\n"
            "[Default Applications]\ninode/directory=test-other.desktop\naudio/mpeg=test-player.desktop\n"
            "audio/x-wav=test-player.desktop\n\n"
            "# after the group\n[Removed Associations]\n"},
        {"no group of defaults, no last line feed", std::string("[Added Associations]\naudio/mpeg=test-player.desktop;"),
            "[Default Applications]\n" + pins + "[Added Associations]\naudio/mpeg=test-player.desktop;"},
        {"the group of defaults last, no last line feed", std::string("[Default Applications]\naudio/ogg=test-player.desktop"),
            "[Default Applications]\naudio/ogg=test-player.desktop\n" + pins.substr(0, pins.size() - 1)},
    };
    const std::string list = At(".config/mimeapps.list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Home());
        make_folder(Home());
        if (c.list) {
            make_folder(At(".config"));
            make_file(list, nullptr, *c.list);
        }
        RunResult run = Install();
        ASSERT_EQ(run.status, 0) << run.err;
        // True for the second case alone, the one where the user had chosen a default for folders.
        const bool chosen = c.list == withChoice;
        // Asked while our entry is in place, which would win for folders and MP3 files if nothing
        // were pinned. It must still be offered for each type, since only the default is kept from
        // changing.
        EXPECT_EQ(Desktop({"audio/mpeg", "inode/directory", "audio/flac"}), (std::map<std::string, std::string>{
            {"audio/mpeg", "test-player.desktop, offers Tunestrand"},
            {"inode/directory", std::string(chosen ? "test-other" : "test-files") + ".desktop, offers Tunestrand"},
            // No other application opens these: Tunestrand may, and nothing is pinned for them.
            {"audio/flac", "tunestrand.desktop, offers Tunestrand"},
        }));
        EXPECT_EQ(read_file(list), c.pinned);
        const std::string record = read_file(At(".local/share/tunestrand/pinned-defaults"));
        EXPECT_NE(record.find("\naudio/mpeg=test-player.desktop\n"), std::string::npos) << record;
        EXPECT_EQ(record.find("inode/directory") == std::string::npos, chosen) << "the user's choice is not ours:\n" << record;

        const auto installed = Snapshot();
        ASSERT_EQ(Install().status, 0);
        EXPECT_EQ(Snapshot(), installed) << "a second install changes nothing";

        RunResult removed = Tunestrand("--uninstall-integration");
        ASSERT_EQ(removed.status, 0) << removed.err;
        EXPECT_EQ(std::filesystem::exists(list), c.list.has_value());
        // A missing file reads as an empty string here, so the check of existence above is what
        // tells a removed list from an emptied one.
        EXPECT_EQ(read_file(list), c.list.value_or("")) << "the user's list as it was, byte for byte";
        EXPECT_FALSE(std::filesystem::exists(At(".local/share/tunestrand")));
    }
}

// A list of defaults kept elsewhere and linked into place stays linked; a pinned default the
// user has changed since is theirs, and stays when Tunestrand goes.
TEST_F(Integration, ALinkedListStaysALinkAndTheUsersChangeStays)
{
    const std::string mine = "[Default Applications]\naudio/ogg=test-player.desktop\n";
    make_folder(fDir / "dotfiles");
    make_file(fDir / "dotfiles/mimeapps.list", nullptr, mine);
    make_folder(At(".config"));
    make_link(fDir / "dotfiles/mimeapps.list", At(".config/mimeapps.list"));
    ASSERT_EQ(Install().status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(At(".config/mimeapps.list")));
    const std::string pinned = read_file(fDir / "dotfiles/mimeapps.list");
    EXPECT_EQ(pinned, mine + "inode/directory=test-files.desktop\naudio/mpeg=test-player.desktop\n");

    std::string changed = pinned;
    // Stands for a user who picks another application after the install. The line no longer reads
    // as it was recorded, so the uninstall has to leave it, while the untouched pin for folders
    // goes.
    changed.replace(changed.find("audio/mpeg=test-player"), std::strlen("audio/mpeg=test-player"), "audio/mpeg=test-other");
    make_file(fDir / "dotfiles/mimeapps.list", nullptr, changed);
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(At(".config/mimeapps.list")));
    EXPECT_EQ(read_file(fDir / "dotfiles/mimeapps.list"), mine + "audio/mpeg=test-other.desktop\n");
}

// An entry that an install without pins wrote had taken the defaults over; installing again
// gives them back to the applications that had them.
TEST_F(Integration, AnEntryWrittenWithoutPinsGivesTheDefaultsBack)
{
    ASSERT_EQ(Install().status, 0);
    unlink(At(".config/mimeapps.list").c_str());
    unlink(At(".local/share/tunestrand/pinned-defaults").c_str());
    // Makes sure that the entry has in fact taken over the type. Without this the checks that
    // follow could pass with nothing to put right.
    ASSERT_EQ(Desktop({"audio/mpeg"})["audio/mpeg"], "tunestrand.desktop, offers Tunestrand") << "the fault shown";

    // The entry is already current and is not written again, yet the pins must be worked out.
    // Tunestrand is the present default at this point, so it has to be passed over in favour of
    // the application behind it.
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(Desktop({"audio/mpeg", "inode/directory"}), (std::map<std::string, std::string>{
        {"audio/mpeg", "test-player.desktop, offers Tunestrand"},
        {"inode/directory", "test-files.desktop, offers Tunestrand"},
    }));
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_FALSE(std::filesystem::exists(At(".config/mimeapps.list")));
}

// A Thunar file kept elsewhere (a folder of dotfiles) and linked into place stays linked.
TEST_F(Integration, ALinkedThunarFileStaysALink)
{
    make_folder(fDir / "dotfiles");
    make_file(fDir / "dotfiles/uca.xml", nullptr, kUserActions);
    make_folder(At(".config"));
    make_folder(At(".config/Thunar"));
    make_link(fDir / "dotfiles/uca.xml", At(".config/Thunar/uca.xml"));
    ASSERT_EQ(Install().status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(At(".config/Thunar/uca.xml")));
    // Read through the folder of dotfiles and not through the link, to see that the target itself
    // was changed.
    EXPECT_NE(read_file(fDir / "dotfiles/uca.xml").find("tunestrand-playlist"), std::string::npos);
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(At(".config/Thunar/uca.xml")));
    EXPECT_EQ(read_file(fDir / "dotfiles/uca.xml"), kUserActions);
}

// The user's new file begins as a copy of the system's actions, since without them our action
// would be the sole one in it. Its checksum is recorded, and an uninstall that gets back to the
// same text removes the file. Left in place, the copy would go on hiding the system's file.
TEST_F(Integration, WithoutAFileOfTheirOwnThunarUsersKeepTheSystemsActions)
{
    make_folder(fDir / "etc-xdg/Thunar");
    make_file(fDir / "etc-xdg/Thunar/uca.xml", nullptr, kUserActions);
    ASSERT_EQ(Install().status, 0);
    const std::string seeded = read_file(At(".config/Thunar/uca.xml"));
    EXPECT_EQ(seeded.rfind(std::string(kUserActions).substr(0, 200), 0), 0u) << seeded;
    EXPECT_NE(seeded.find("tunestrand-playlist"), std::string::npos);
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    EXPECT_FALSE(std::filesystem::exists(At(".config/Thunar/uca.xml"))) << "Thunar reads the system's file again";
}

// Nautilus and Caja run a script in the selection's folder with the selected names as its
// arguments; the program gets exactly those, whatever bytes they hold.
TEST_F(Integration, FileManagerScriptsHandOnTheSelectionExactly)
{
    ASSERT_EQ(Install().status, 0);
    make_folder(fDir / "Music");
    // One name each for a trap: a space, a line feed, a leading dash, and quotes, '$', backquotes
    // and a backslash together. A script that let the shell split or expand its arguments would
    // change at least one.
    const std::vector<std::string> names = {"a song.mp3", "line\nfeed.flac", "-looks like an option", "it's $HOME `x` \\.ogg"};
    for (const char* script : {".local/share/nautilus/scripts/Tunestrand", ".config/caja/scripts/Tunestrand"}) {
        // std::system hands on the test's own environment and not the one built in Tunestrand(),
        // so TS_RECORD is set in the command.
        std::string command = "cd " + ts_test::quoted(fDir / "Music") + " && TS_RECORD=" + ts_test::quoted(fDir / "record") + " " + ts_test::quoted(At(script));
        for (const std::string& name : names)
            command += " " + ts_test::quoted(name);
        ASSERT_EQ(std::system(command.c_str()), 0) << script;
        // The "--" ends the options, so that "-looks like an option" reaches the program as a
        // file's name.
        std::vector<std::string> expected = {fDir / "Music", "--"};
        expected.insert(expected.end(), names.begin(), names.end());
        EXPECT_EQ(Recorded(), expected) << script;
        // Without this, a second script that started nothing would pass on the record left by the
        // first.
        unlink((fDir / "record").c_str());
    }
}

// A program path with spaces, quotes, '$', '`' and a backslash reaches every reader whole; one
// that no desktop entry can hold is refused before anything is written.
TEST_F(Integration, ProgramPathsAreQuotedOrRefused)
{
    make_folder(fDir / "odd 'dir' \"$x\" `y` \\z");
    const std::string program = fDir / "odd 'dir' \"$x\" `y` \\z/tunestrand";
    // A copy of the recorder under the odd name, so the path installed is that of a real program
    // that can be run.
    make_file(program, nullptr, read_file(fRecorder));
    chmod(program.c_str(), 0755);
    RunResult run = Tunestrand("--install-integration --program " + ts_test::quoted(program));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::system(("desktop-file-validate " + ts_test::quoted(At(".local/share/applications/tunestrand.desktop"))).c_str()), 0);
    for (const char* entry : {".local/share/applications/tunestrand.desktop", ".local/share/nemo/actions/tunestrand.nemo_action"}) {
        // As a desktop reads it: the key file's string, then the Exec line's words.
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(keys, At(entry).c_str(), G_KEY_FILE_NONE, nullptr)) << entry;
        // The two files name their group differently, so the first group is taken, whatever it is
        // called.
        gchar** groups = g_key_file_get_groups(keys, nullptr);
        // Two layers of escapes are undone in turn: get_string those of the key file, and
        // g_shell_parse_argv the quotes of the command line. A path escaped for one layer alone
        // would come out changed.
        gchar* exec = g_key_file_get_string(keys, groups[0], "Exec", nullptr);
        int argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(std::string(argv[0]), program) << entry;
        EXPECT_STREQ(argv[1], "%F");
        g_strfreev(argv);
        g_free(exec);
        g_strfreev(groups);
        g_key_file_free(keys);
    }
    // Thunar's command: XML text, then the same shell-like words.
    GMarkupParser parser{};
    // The text comes with a length and not as a terminated string. assign keeps the last command
    // met, which is ours, because our action is put after the others. data is the string given
    // when the context is made.
    parser.text = [](GMarkupParseContext* context, const gchar* text, gsize length, gpointer data, GError**) {
        if (std::strcmp(g_markup_parse_context_get_element(context), "command") == 0)
            static_cast<std::string*>(data)->assign(text, length);
    };
    std::string command;
    const std::string uca = read_file(At(".config/Thunar/uca.xml"));
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &command, nullptr);
    g_markup_parse_context_parse(context, uca.data(), gssize(uca.size()), nullptr);
    g_markup_parse_context_free(context);
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << command;
    EXPECT_EQ(std::string(argv[0]), program);
    g_strfreev(argv);

    // Takes the good install away first, so that the empty snapshot at the end speaks for the
    // refused paths alone.
    ASSERT_EQ(Tunestrand("--uninstall-integration").status, 0);
    struct Case {
        std::string folder;
        const char* says;
    } refused[] = {
        {"line\nfeed", "holds a line feed"},
        {"100%", "holds a '%'"},
        {"caf\xe9", "not valid UTF-8"},
    };
    // The folder name carries the fault, and the program inside it exists and can be run, so the
    // path's characters are the one reason to refuse. The byte 0xE9 opens a three-byte sequence in
    // UTF-8, and the '/' that follows cannot continue it.
    for (const Case& c : refused) {
        make_folder(fDir / c.folder);
        const std::string bad = fDir / c.folder + "/tunestrand";
        make_file(bad, nullptr, "#!/bin/sh\n");
        chmod(bad.c_str(), 0755);
        RunResult refusal = Tunestrand("--install-integration --program " + ts_test::quoted(bad));
        EXPECT_EQ(refusal.status, 1) << c.says;
        EXPECT_EQ(refusal.err.rfind("tunestrand: cannot install for " + bad + ": the path ", 0), 0u) << refusal.err;
        EXPECT_NE(refusal.err.find(c.says), std::string::npos) << refusal.err;
    }
    EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{}));
}

// The cases share one home, and a file that stops one case is removed or replaced before the next.
// Otherwise the earlier check would go on answering for the later one.
TEST_F(Integration, BadInputIsNamedAndTheUsersFilesStayAsTheyWere)
{
    // No home: nothing is known about where the files go.
    RunResult noHome = run_shell("env -u HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME $TS --install-integration", fDir.Path(),
        fDir / "settings");
    EXPECT_EQ(noHome.status, 1);
    EXPECT_EQ(noHome.err.rfind("tunestrand: HOME is not set to a folder", 0), 0u) << noHome.err;
    // Nor is a home that is not there made up.
    RunResult nowhere = run_shell("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + ts_test::quoted(fDir / "gone")
            + " $TS --install-integration", fDir.Path(), fDir / "settings");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err.rfind("tunestrand: HOME is not set to a folder", 0), 0u) << nowhere.err;
    EXPECT_FALSE(std::filesystem::exists(fDir / "gone"));

    // A damaged Thunar file stops the install before anything is written.
    make_folder(At(".config"));
    make_folder(At(".config/Thunar"));
    // The first 300 bytes end inside the first action, so its elements and the list around it are
    // left open.
    const std::string damaged = std::string(kUserActions).substr(0, 300);
    make_file(At(".config/Thunar/uca.xml"), nullptr, damaged);
    RunResult broken = Install();
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("tunestrand: " + At(".config/Thunar/uca.xml") + " is not a Thunar actions file", 0), 0u)
        << broken.err;
    EXPECT_EQ(read_file(At(".config/Thunar/uca.xml")), damaged);
    // The uninstall reads the Thunar file by the same path, and refuses as well when it cannot
    // tell what is in it.
    EXPECT_EQ(Tunestrand("--uninstall-integration").status, 1);
    EXPECT_EQ(Snapshot().size(), 1u) << "only the user's damaged file";

    // A file of the user's where ours would go is theirs.
    make_file(At(".config/Thunar/uca.xml"), nullptr, kUserActions);
    make_folder(At(".local"));
    make_folder(At(".local/share"));
    make_folder(At(".local/share/applications"));
    // Lacks the marker that our files carry, so it is taken for the user's although its name is
    // ours.
    make_file(At(".local/share/applications/tunestrand.desktop"), nullptr, "[Desktop Entry]\nName=Mine\n");
    RunResult theirs = Install();
    EXPECT_EQ(theirs.status, 1);
    EXPECT_NE(theirs.err.find(At(".local/share/applications/tunestrand.desktop") + " was not written by Tunestrand"),
        std::string::npos) << theirs.err;
    EXPECT_EQ(read_file(At(".local/share/applications/tunestrand.desktop")), "[Desktop Entry]\nName=Mine\n");
    unlink(At(".local/share/applications/tunestrand.desktop").c_str());

    // A list of defaults that GLib cannot read is not changed.
    const std::string unreadable = "[Default Applications\naudio/mpeg=test-player.desktop\n";
    // The group's header has no closing bracket, so the list is no key file.
    make_file(At(".config/mimeapps.list"), nullptr, unreadable);
    RunResult damagedList = Install();
    EXPECT_EQ(damagedList.status, 1);
    EXPECT_EQ(damagedList.err.rfind("tunestrand: " + At(".config/mimeapps.list") + " is not a list of default applications", 0), 0u)
        << damagedList.err;
    EXPECT_EQ(read_file(At(".config/mimeapps.list")), unreadable);
    EXPECT_FALSE(std::filesystem::exists(At(".local/share/applications/tunestrand.desktop")));
    unlink(At(".config/mimeapps.list").c_str());

    // Nor is a pipe in its place, which no reading may wait on.
    ASSERT_EQ(mkfifo(At(".config/mimeapps.list").c_str(), 0644), 0);
    RunResult pipe = Install();
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.err, "tunestrand: cannot read " + At(".config/mimeapps.list") + ": not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(At(".local/share/applications/tunestrand.desktop")));
    unlink(At(".config/mimeapps.list").c_str());

    // A configuration folder the user cannot write: named, and Thunar's file as it was.
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    // The configuration folder is left out on purpose: it stays root's, and user 65534 can read in
    // it but not make files. The data folder is that user's, so the lock can be taken and the run
    // gets as far as the check of the pins' list.
    chown(Home().c_str(), 65534, 65534);
    chown(At(".local").c_str(), 65534, 65534);
    chown(At(".local/share").c_str(), 65534, 65534);
    chown(At(".local/share/applications").c_str(), 65534, 65534);
    chmod(fRecorder.c_str(), 0755);
    RunResult locked = Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder),
        "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "tunestrand: cannot write " + At(".config/mimeapps.list") + ": Permission denied\n");
    EXPECT_EQ(read_file(At(".config/Thunar/uca.xml")), kUserActions);
    EXPECT_FALSE(std::filesystem::exists(At(".local/share/tunestrand"))) << "no record of pins that are not there";
    EXPECT_FALSE(std::filesystem::exists(At(".local/share/applications/tunestrand.desktop")));
}

// A shared file the user may not write (an administrator's, or one made read-only) stops the
// install with that file named, though its folder would let it be renamed over.
TEST_F(Integration, ASharedFileTheUserMayNotWriteIsNotReplaced)
{
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    make_folder(At(".config"));
    make_folder(At(".local"));
    make_folder(At(".local/share"));
    const std::string list = "[Default Applications]\ntext/plain=test-other.desktop\n";
    make_file(At(".config/mimeapps.list"), nullptr, list);
    chmod(At(".config/mimeapps.list").c_str(), 0644);
    // The folders are handed over but not the list, which stays root's with mode 0644. Its folder
    // is writable to the user, so a rename over it would succeed; the file's own permissions have
    // to be looked at.
    for (const char* leaf : {"", ".config", ".local", ".local/share"})
        ASSERT_EQ(chown((Home() + "/" + leaf).c_str(), 65534, 65534), 0) << leaf;
    chmod(fRecorder.c_str(), 0755);
    RunResult run = Tunestrand("--install-integration --program " + ts_test::quoted(fRecorder),
        "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tunestrand: cannot write " + At(".config/mimeapps.list") + ": Permission denied\n");
    struct stat info;
    ASSERT_EQ(stat(At(".config/mimeapps.list").c_str(), &info), 0);
    // A file that had been renamed into place would belong to user 65534.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(read_file(At(".config/mimeapps.list")), list);
    EXPECT_FALSE(std::filesystem::exists(At(".local/share/tunestrand"))) << "no record of pins that are not there";
}

// The playlist's type, known to the desktop as a kind of M3U playlist, opens in the M3U player
// without the roster having to know that.
TEST_F(Integration, ThePlaylistTypeOpensInTheM3uPlayer)
{
    ASSERT_EQ(Install().status, 0);
    make_file(fDir / "system/applications/m3u-player.desktop", nullptr,
        "[Desktop Entry]\nType=Application\nName=M3U Player\nExec=\"" + fRecorder + "\" %F\nMimeType=audio/x-mpegurl;\n");
    // Replaces the list that the install wrote, pins included. The new player is not in the
    // system's index, which was made earlier, so this line is what leads GIO to it.
    make_file(At(".config/mimeapps.list"), nullptr, "[Default Applications]\naudio/x-mpegurl=m3u-player.desktop\n");
    make_file(fDir / "list.m3u", nullptr, "/a.mp3\n");

    // GIO reads the desktop's folders once per process: a child process of its own.
    fflush(nullptr);
    const pid_t child = fork_when_quiet();
    if (child == 0) {
        // Must come before the first GIO call in this process; the launch also passes TS_RECORD on
        // to the recorder through it.
        SetDesktopEnvironment();
        GAppInfo* app = g_app_info_get_default_for_type("text/x-playlist", FALSE);
        const bool found = app != nullptr && std::strcmp(g_app_info_get_id(app), "m3u-player.desktop") == 0;
        const std::string path = fDir / "list.m3u";
        const char* args[] = {path.c_str()};
        const bool launched = be_roster->Launch("text/x-playlist", 1, args) == B_OK;
        // The two failures get separate codes, since the child has no other way to tell the parent
        // which step went wrong.
        _exit(found ? (launched ? 0 : 2) : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: GIO has no default for text/x-playlist; 2: the launch failed";
    // The launched program runs on its own and may finish after the child has, so the record is
    // waited for. Two words are expected: the recorder's folder and the one file.
    EXPECT_TRUE(eventually([&] { return Recorded().size() == 2; }));
    EXPECT_EQ(Recorded().back(), fDir / "list.m3u");
}

} // namespace
