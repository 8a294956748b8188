// The tunestrand program without a window: -o writes what the window's Save writes, to a file
// or to standard output, and says clearly what it could not do.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "Message.h"
#include "PlayWindow.h"
#include "ProgramRun.h"
#include "SongFixture.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// An X server that answers only the first client: it greets it with a setup reply (no screens),
// and refuses every later one with a failed setup, as a server that has just reached its
// client limit or is going down does. Listens on the abstract socket that display :N is looked
// for at first, so that no file in the shared /tmp/.X11-unix is needed; a number another
// server holds is passed over.
class OneClientXServer {
public:
    OneClientXServer()
    {
        for (int number = 7000 + getpid() % 1000; number < 9000 && fListener < 0; number++) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd, 16) == 0) {
                fListener = fd;
                fDisplay = ":" + std::to_string(number);
            } else {
                close(fd);
            }
        }
        if (fListener >= 0 && pipe2(fStop, O_CLOEXEC) == 0)
            fThread = std::thread([this] { Serve(); });
    }
    ~OneClientXServer()
    {
        if (fThread.joinable()) {
            (void)!write(fStop[1], "x", 1);
            fThread.join();
            close(fStop[0]);
            close(fStop[1]);
        }
        if (fListener >= 0)
            close(fListener);
    }
    // ":N", or empty when no display number was free.
    const std::string& Display() const { return fDisplay; }
    int Clients() const { return fClients; }

private:
    // Waits for fd to be readable; false once the server is told to stop.
    bool WaitFor(int fd)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {fStop[0], POLLIN, 0}};
        while (poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                return false;
        }
        return (fds[1].revents & POLLIN) == 0;
    }
    bool Read(int fd, char* bytes, size_t length)
    {
        for (size_t done = 0; done < length;) {
            if (!WaitFor(fd))
                return false;
            const ssize_t got = read(fd, bytes + done, length - done);
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }
    void Serve()
    {
        while (WaitFor(fListener)) {
            const int client = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Answer(client, fClients++ == 0);
            close(client);
        }
    }
    // The client's setup request read to its end, then the reply in the client's byte order.
    void Answer(int client, bool greet)
    {
        char request[12];
        if (!Read(client, request, sizeof(request)))
            return;
        const bool bigEndian = request[0] == 'B';
        auto card16 = [bigEndian](const char* at) {
            const auto high = static_cast<uint8>(at[bigEndian ? 0 : 1]), low = static_cast<uint8>(at[bigEndian ? 1 : 0]);
            return static_cast<size_t>(high << 8 | low);
        };
        const size_t authorization = (card16(request + 6) + 3) / 4 * 4 + (card16(request + 8) + 3) / 4 * 4;
        std::string rest(authorization, '\0');
        if (!Read(client, rest.data(), rest.size()))
            return;
        std::string reply;
        auto put8 = [&](unsigned value) { reply += static_cast<char>(value); };
        auto put16 = [&](unsigned value) {
            put8(bigEndian ? value >> 8 & 0xff : value & 0xff);
            put8(bigEndian ? value & 0xff : value >> 8 & 0xff);
        };
        auto put32 = [&](unsigned value) {
            put16(bigEndian ? value >> 16 : value & 0xffff);
            put16(bigEndian ? value & 0xffff : value >> 16);
        };
        const std::string words = greet ? "test" : "no more clients";   // whole words of four
        const std::string padded = words + std::string((4 - words.size() % 4) % 4, '\0');
        if (greet) {
            put8(1);                               // success
            put8(0);
            put16(11);                             // protocol 11.0
            put16(0);
            put16(static_cast<unsigned>(24 + padded.size()) / 4);
            put32(0);                              // release
            put32(0x00200000);                     // resource ids: base and mask
            put32(0x001fffff);
            put32(0);                              // motion buffer
            put16(static_cast<unsigned>(words.size()));   // vendor
            put16(65535);                          // longest request
            put8(0);                               // screens
            put8(0);                               // pixmap formats
            put8(0);                               // image byte order, bitmap bit order
            put8(0);
            put8(32);                              // scanline unit and pad
            put8(32);
            put8(8);                               // keycodes
            put8(255);
            put32(0);
        } else {
            put8(0);                               // failed
            put8(static_cast<unsigned>(words.size()));
            put16(11);
            put16(0);
            put16(static_cast<unsigned>(padded.size()) / 4);
        }
        reply += padded;
        (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int fListener = -1;
    int fStop[2] = {-1, -1};
    std::string fDisplay;
    std::atomic<int> fClients{0};
    std::thread fThread;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reachable by the unprivileged user of the permission cases.
        chmod(fDir.Path().c_str(), 0755);
        make_folder(fDir / "settings");
        make_folder(fDir / "songs");
        make_folder(fDir / "songs/sub");
        make_file(fDir / "songs/a.mp3", "audio/mpeg");
        make_file(fDir / "songs/sub/caf\xe9.ogg", "audio/ogg");
        make_file(fDir / "songs/cover.jpg", "image/jpeg");
        make_file(fDir / "songs/z.flac", "audio/flac");
    }
    RunResult Shell(const std::string& command) { return run_shell(command, fDir.Path(), fDir / "settings"); }

    // What the window's own Save writes for the same selection.
    std::string SavedByTheWindow(const std::vector<std::string>& paths)
    {
        use_settings_folder(fDir / "settings");
        auto* window = new PlayWindow(BRect(0, 0, 450, 250));
        for (const std::string& path : paths)
            window->AddSongs(entry_ref(path));
        make_folder(fDir / "expected");
        window->Save(BDirectory((fDir / "expected").c_str()), "e.m3u");
        window->Lock();
        window->Quit();
        return read_file(fDir / "expected/e.m3u");
    }

    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
};

TEST_F(Program, HelpVersionAndMistakes)
{
    RunResult version = Shell("$TS --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tunestrand 1.2\n");

    RunResult help = Shell("$TS --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tunestrand -o FILE"), std::string::npos);

    RunResult wrong = Shell("$TS --bogus songs");
    EXPECT_NE(wrong.status, 0);
    EXPECT_EQ(wrong.err.rfind("tunestrand: unknown option --bogus\n", 0), 0u) << wrong.err;
    EXPECT_EQ(wrong.out, "");
}

TEST_F(Program, WritesWhatSaveWritesWithoutADisplay)
{
    const std::string expected = SavedByTheWindow({fDir / "songs", fDir / "songs/a.mp3"});
    ASSERT_FALSE(expected.empty());

    // Relative paths, against the folder the program runs in.
    RunResult file = Shell("$TS -o out.m3u songs songs/a.mp3");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err, "");
    EXPECT_EQ(read_file(fDir / "out.m3u"), expected);
    EXPECT_EQ(mime_type_of(fDir / "out.m3u"), "text/x-playlist");

    RunResult standardOutput = Shell("$TS -o - songs songs/a.mp3");
    EXPECT_EQ(standardOutput.status, 0) << standardOutput.err;
    EXPECT_EQ(standardOutput.out, expected);
}

// Writing a playlist needs no display and no tags, and loads neither: the libraries the dynamic
// loader opens for -o, as it reports them, hold no Qt and no TagLib. The window loads Qt with its
// own image, and the first song whose tags are read loads the tag reader's. Songs typed with
// the common types need no MIME database either, and GIO is loaded only by the first file whose
// type must be guessed (or asked about), which is then found as before.
TEST_F(Program, APlaylistIsWrittenWithoutLoadingQtOrTagLib)
{
    RunResult run = Shell("LD_DEBUG=files $TS -o out.m3u songs 2>&1 | grep -o 'file=[^ ]*' | sort -u");
    EXPECT_NE(read_file(fDir / "out.m3u").find("/songs/a.mp3\n"), std::string::npos);
    EXPECT_NE(run.out.find("libtunestrand-addon.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Qt"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libtunestrand-window.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libtag"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libtunestrand-tags.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libgio"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libglib"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libtunestrand-integration.so"), std::string::npos) << run.out;

    make_file(fDir / "songs/untyped.mp3", nullptr, std::string("ID3\x03\0\0\0\0\0\0", 10));
    // An alias of a playlist's type, which only the database knows: a playlist, not a song.
    make_file(fDir / "songs/list.m3u", "audio/x-m3u");
    RunResult guessed = Shell("LD_DEBUG=files $TS -o out.m3u songs 2>&1 | grep -o 'file=[^ ]*' | sort -u");
    EXPECT_NE(guessed.out.find("libgio-2.0.so"), std::string::npos) << guessed.out;
    const std::string written = read_file(fDir / "out.m3u");
    EXPECT_NE(written.find("/songs/untyped.mp3\n"), std::string::npos) << written;
    EXPECT_NE(written.find("/songs/a.mp3\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("list.m3u"), std::string::npos) << written;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Sorted and shuffled through the list's own commands: by file name byte by byte (upper case
// first, whatever the folders), by whole path, and shuffled with every song kept once.
TEST_F(Program, SortAndShuffleOrderTheSongs)
{
    make_folder(fDir / "album");
    make_folder(fDir / "album/a");
    make_folder(fDir / "album/b");
    const std::string root = real_path(fDir / "album");
    const std::vector<std::string> byTitle = {root + "/b/Apple.mp3", root + "/a/Zed.mp3", root + "/b/apple2.mp3",
        root + "/a/banana.mp3", root + "/b/\xe9t\xe9.mp3"};
    for (const std::string& path : byTitle)
        make_file(path, "audio/mpeg");

    RunResult title = Shell("$TS -o - --sort title album");
    EXPECT_EQ(title.status, 0) << title.err;
    EXPECT_EQ(lines_of(title.out), byTitle);

    std::vector<std::string> byPath = byTitle;
    std::sort(byPath.begin(), byPath.end());
    RunResult path = Shell("$TS --sort path -o - album");
    EXPECT_EQ(path.status, 0) << path.err;
    EXPECT_EQ(lines_of(path.out), byPath);

    // Each song once, in a different order at least once in a few runs (a run may happen to
    // give the sorted order back).
    for (int i = 0; i < 3; i++)
        make_file(fDir / ("album/a/more" + std::to_string(i) + ".mp3"), "audio/mpeg");
    RunResult found = Shell("$TS -o - album");
    bool reordered = false;
    for (int run = 0; run < 5 && !reordered; run++) {
        RunResult shuffled = Shell("$TS -o - --shuffle album");
        EXPECT_EQ(shuffled.status, 0) << shuffled.err;
        std::vector<std::string> got = lines_of(shuffled.out), all = lines_of(found.out);
        reordered = got != all;
        std::sort(got.begin(), got.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(got, all);
    }
    EXPECT_TRUE(reordered);

    RunResult bad = Shell("$TS -o - --sort size album");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("tunestrand: unknown sort key 'size' for --sort (use path, title or album)\n", 0), 0u) << bad.err;
}

// A folder given with one of its own folders lists those songs twice; --unique keeps each
// where it first stood, and the order options then order each song once.
TEST_F(Program, UniqueKeepsTheFirstOfEachPathBeforeSortOrShuffle)
{
    make_folder(fDir / "album");
    make_folder(fDir / "album/a");
    for (const char* name : {"album/Zed.mp3", "album/a/apple.mp3", "album/a/Best.mp3", "album/b.mp3"})
        make_file(fDir / name, "audio/mpeg");
    RunResult once = Shell("$TS -o - album");
    RunResult twice = Shell("$TS -o - album/a album album/a");
    ASSERT_EQ(once.status, 0) << once.err;
    ASSERT_EQ(twice.status, 0) << twice.err;
    ASSERT_EQ(lines_of(twice.out).size(), 8u);

    RunResult unique = Shell("$TS -o - --unique album/a album album/a");
    EXPECT_EQ(unique.status, 0) << unique.err;
    const std::vector<std::string> all = lines_of(once.out);
    // album/a's two songs first, as the first argument gave them, then album's others in its order.
    std::vector<std::string> expected = lines_of(Shell("$TS -o - album/a").out);
    for (const std::string& song : all) {
        if (std::find(expected.begin(), expected.end(), song) == expected.end())
            expected.push_back(song);
    }
    EXPECT_EQ(lines_of(unique.out), expected);

    RunResult title = Shell("$TS -o - --sort title --unique album/a album album/a");
    EXPECT_EQ(title.status, 0) << title.err;
    EXPECT_EQ(lines_of(title.out), lines_of(Shell("$TS -o - --sort title album").out));

    RunResult shuffled = Shell("$TS --unique -o - --shuffle album album");
    EXPECT_EQ(shuffled.status, 0) << shuffled.err;
    std::vector<std::string> got = lines_of(shuffled.out), sortedAll = all;
    std::sort(got.begin(), got.end());
    std::sort(sortedAll.begin(), sortedAll.end());
    EXPECT_EQ(got, sortedAll);
}

TEST_F(Program, AReaderThatStopsEarlyEndsTheOutputQuietly)
{
    make_folder(fDir / "many");
    for (int i = 0; i < 3000; i++)
        make_file(fDir / ("many/song-with-a-rather-long-name-" + std::to_string(i) + ".mp3"), "audio/mpeg");
    RunResult head = Shell("$TS -o - many | head -1");
    EXPECT_EQ(head.status, 0);
    EXPECT_EQ(head.err, "");
    ASSERT_FALSE(head.out.empty());
    EXPECT_EQ(head.out.find('\n'), head.out.size() - 1) << "exactly one line";
    EXPECT_EQ(head.out.rfind(real_path(fDir / "many") + "/song-with-a-rather-long-name-", 0), 0u) << head.out;
}

TEST_F(Program, AWindowWithoutADisplayIsRefusedWithAReason)
{
    RunResult run = Shell("$TS nothing-here songs");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "tunestrand: nothing-here: No such file or directory\n"
                       "tunestrand: cannot open the window: no display (DISPLAY is not set);"
                       " -o FILE writes the playlist without one\n");
}

TEST_F(Program, AWindowOnAnXServerThatIsNotThereIsRefusedWithAReason)
{
    for (const char* environment : {"DISPLAY=:987", "QT_QPA_PLATFORM=xcb DISPLAY=:987"}) {
        RunResult run = Shell(std::string("env ") + environment + " $TS songs");
        EXPECT_EQ(run.status, 1) << environment << ": " << run.err;
        EXPECT_EQ(run.err, "tunestrand: cannot open the window: no X server answers at DISPLAY=:987;"
                           " -o FILE writes the playlist without one\n") << environment;
    }
}

// Qt gives up on a display it cannot use by aborting; the program says so and exits 1 instead.
TEST_F(Program, ADisplayQtCannotUseEndsTheProgramWithItsOwnMessage)
{
    RunResult run = Shell("env QT_QPA_PLATFORM=no-such-platform $TS songs");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("tunestrand: cannot open the window: "), std::string::npos) << run.err;
}

// The program's own look at the X server can pass and Qt's connection a moment later fail (a
// server at its client limit, or one going down): the program still says that no X server
// answers, and exits 1 instead of Qt's abort.
TEST_F(Program, AnXServerThatRefusesQtAfterTheProgramsCheckEndsTheProgramWithItsOwnMessage)
{
    OneClientXServer server;
    ASSERT_FALSE(server.Display().empty()) << "no free display number";
    RunResult run = Shell("env DISPLAY=" + server.Display() + " $TS songs");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("tunestrand: cannot open the window: no X server answers at DISPLAY=" + server.Display()
                  + "; -o FILE writes the playlist without one\n"),
        std::string::npos) << run.err;
    // The program's check was answered; Qt was refused.
    EXPECT_GE(server.Clients(), 2);
    // Nor is the installation blamed, as Qt's own words would.
    EXPECT_EQ(run.err.find("Qt platform plugin"), std::string::npos) << run.err;
}

TEST_F(Program, AnEmptyPlaylistIsRefused)
{
    RunResult run = Shell("$TS -o out.m3u");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("tunestrand: -o needs at least one PATH", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(fDir / "out.m3u"));
}

// A playlist that names its songs from its own folder; one on another file system keeps its
// absolute path.
// The file's name chooses the format, --format overrides it, and standard output stays plain
// unless asked; --relative names the songs from the playlist's folder in every format.
TEST_F(Program, WritesTheFormatItsNameOrFormatSays)
{
    make_folder(fDir / "tagged");
    make_song(fDir / "tagged/1 One.flac");
    set_tags(fDir / "tagged/1 One.flac", {{"TITLE", "One"}, {"ARTIST", "Art"}});
    make_song(fDir / "tagged/#2.wav", 2.0);
    const std::string root = real_path(fDir / "tagged");
    const std::string one = root + "/1 One.flac", two = root + "/#2.wav";
    const std::string extended = "#EXTM3U\n#EXTINF:2,#2\n" + two + "\n#EXTINF:1,Art - One\n" + one + "\n";
    const std::string plain = two + "\n" + one + "\n";
    struct Case {
        std::string arguments;
        std::string file;     // empty: standard output
        std::string text;
        const char* type;
    } cases[] = {
        {"-o out.m3u8", "out.m3u8", extended, "text/x-playlist"},
        {"-o out.pls --format m3u", "out.pls", plain, "text/x-playlist"},
        {"-o out.txt --format extm3u", "out.txt", extended, "text/x-playlist"},
        {"-o -", "", plain, nullptr},
        {"-o - --format extm3u", "", extended, nullptr},
        {"-o out.pls", "out.pls", "[playlist]\nFile1=" + two + "\nTitle1=#2\nLength1=2\nFile2=" + one
            + "\nTitle2=Art - One\nLength2=1\nNumberOfEntries=2\nVersion=2\n", "audio/x-scpls"},
        {"--relative -o tagged/r.m3u8", "tagged/r.m3u8", "#EXTM3U\n#EXTINF:2,#2\n./#2.wav\n#EXTINF:1,Art - One\n1 One.flac\n",
            "text/x-playlist"},
        {"--relative -o tagged/r.pls", "tagged/r.pls", "[playlist]\nFile1=./#2.wav\nTitle1=#2\nLength1=2\n"
            "File2=1 One.flac\nTitle2=Art - One\nLength2=1\nNumberOfEntries=2\nVersion=2\n", "audio/x-scpls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = Shell("$TS --sort path " + c.arguments + " tagged");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(c.file.empty() ? run.out : read_file(fDir / c.file), c.text);
        if (c.type != nullptr) {
            EXPECT_EQ(mime_type_of(fDir / c.file), c.type);
        }
    }

    RunResult xspf = Shell("$TS --sort path --relative -o tagged/r.xspf tagged");
    EXPECT_EQ(xspf.status, 0) << xspf.err;
    const std::string text = read_file(fDir / "tagged/r.xspf");
    EXPECT_NE(text.find("<location>%232.wav</location>"), std::string::npos) << text;
    EXPECT_NE(text.find("<location>1%20One.flac</location>\n      <title>One</title>\n      <creator>Art</creator>"),
        std::string::npos) << text;
    EXPECT_EQ(mime_type_of(fDir / "tagged/r.xspf"), "application/xspf+xml");
}

// The command line's album order, from the songs' own tags.
TEST_F(Program, SortsInAlbumOrder)
{
    make_folder(fDir / "mix");
    const std::string root = real_path(fDir / "mix");
    struct Song {
        const char* name;
        std::vector<std::pair<std::string, std::string>> tags;
    } songs[] = {
        {"z.flac", {{"ALBUMARTIST", "Band"}, {"ALBUM", "First"}, {"TRACKNUMBER", "1"}}},
        {"a.flac", {{"ARTIST", "Band"}, {"ALBUM", "First"}, {"DISCNUMBER", "2"}, {"TRACKNUMBER", "1"}}},
        {"m.ogg", {{"ARTIST", "Band"}, {"ALBUM", "First"}, {"TRACKNUMBER", "10"}}},
        {"b.wav", {{"ARTIST", "Band"}, {"ALBUM", "First"}, {"TRACKNUMBER", "2"}}},
        {"10 Outro.wav", {}},
        {"2 Intro.wav", {}},
    };
    for (const Song& song : songs) {
        make_song(fDir / ("mix/" + std::string(song.name)), 0.2);
        if (!song.tags.empty())
            set_tags(fDir / ("mix/" + std::string(song.name)), song.tags);
    }
    RunResult run = Shell("$TS --sort album -o - mix");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{root + "/z.flac", root + "/b.wav", root + "/m.ogg",
                                     root + "/a.flac", root + "/2 Intro.wav", root + "/10 Outro.wav"}));
}

TEST_F(Program, RelativePlaylistsNameTheSongsFromTheirFolder)
{
    make_folder(fDir / "Music");
    make_folder(fDir / "Music/Playlists");
    make_folder(fDir / "Music/Artist");
    make_folder(fDir / "Music/Artist/Album");
    make_file(fDir / "Music/Artist/Album/01 One.mp3", "audio/mpeg");
    make_file(fDir / "Music/Artist/Album/02 caf\xe9.mp3", "audio/mpeg");
    make_file(fDir / "Music/Playlists/here.mp3", "audio/mpeg");
    make_link(fDir / "Music/Playlists", fDir / "linked");
    std::string elsewhere;
    char pattern[] = "/dev/shm/tunestrand-test-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        elsewhere = std::string(pattern) + "/far.mp3";
        make_file(elsewhere, nullptr);   // typed by its name: tmpfs may keep no extended attributes
    }

    // Through a link to the folder: the player resolves ".." from where the playlist really is.
    RunResult run = Shell("$TS -o linked/p.m3u --relative Music/Artist Music/Playlists/here.mp3 "
        + (elsewhere.empty() ? std::string() : ts_test::quoted(elsewhere)));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected = "../Artist/Album/01 One.mp3\n../Artist/Album/02 caf\xe9.mp3\nhere.mp3\n";
    if (!elsewhere.empty())
        expected += elsewhere + "\n";
    EXPECT_EQ(read_file(fDir / "Music/Playlists/p.m3u"), expected);
    EXPECT_EQ(mime_type_of(fDir / "Music/Playlists/p.m3u"), "text/x-playlist");

    // A playlist above its songs names them downwards.
    RunResult top = Shell("$TS -o p.m3u --relative Music/Artist/Album/01\\ One.mp3");
    EXPECT_EQ(top.status, 0) << top.err;
    EXPECT_EQ(read_file(fDir / "p.m3u"), "Music/Artist/Album/01 One.mp3\n");
    if (!elsewhere.empty()) {
        unlink(elsewhere.c_str());
        rmdir(pattern);
    }
}

// A real player reads the relative playlist from anywhere: SoX takes an M3U file as its input
// and decodes every entry, so the length of what it makes is the sum of the songs'.
TEST_F(Program, ARealPlayerPlaysEveryEntryOfARelativePlaylist)
{
    RunResult made = Shell("mkdir -p Music/Playlists 'Music/Artist/Album' && cd Music/Artist/Album"
                           " && sox -n -r 8000 -c 1 '01 One.wav' synth 0.5 sine 440"
                           " && sox -n -r 8000 -c 1 '02 Two.wav' synth 0.25 sine 660");
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult run = Shell("$TS -o Music/Playlists/p.m3u --relative Music/Artist");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string lines = read_file(fDir / "Music/Playlists/p.m3u");
    EXPECT_NE(lines.find("../Artist/Album/01 One.wav\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("../Artist/Album/02 Two.wav\n"), std::string::npos) << lines;
    RunResult played = Shell("cd / && sox " + ts_test::quoted(fDir / "Music/Playlists/p.m3u") + " -t wav - | soxi -D -");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "0.750000\n") << played.err;
}

// A relative line that begins with "#" would be a comment to a player, and one that begins with
// a blank loses it to some: they get "./" in front, and a real player (mpv) opens every entry.
TEST_F(Program, RelativeLinesThatPlayersWouldMisreadBeginWithDotSlash)
{
    RunResult made = Shell("mkdir m && cd m && sox -n -r 8000 -c 1 '#1 hit.wav' synth 0.1 sine 440"
                           " && sox -n -r 8000 -c 1 ' lead.wav' synth 0.1 sine 440"
                           " && sox -n -r 8000 -c 1 \"$(printf '\\ttab.wav')\" synth 0.1 sine 440"
                           " && sox -n -r 8000 -c 1 'plain.wav' synth 0.1 sine 440");
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult run = Shell("$TS -o m/pl.m3u --sort title --relative m");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(fDir / "m/pl.m3u"), "./\ttab.wav\n./ lead.wav\n./#1 hit.wav\nplain.wav\n");
    RunResult played = Shell("cd / && mpv --no-config --idle=no --ao=null --ao-null-untimed --vo=null --playlist="
        + quoted(fDir / "m/pl.m3u") + " 2>&1");
    EXPECT_EQ(played.status, 0) << played.out;
    const std::string m = real_path(fDir / "m");
    for (const char* entry : {"./ lead.wav", "./#1 hit.wav", "./\ttab.wav", "plain.wav"})
        EXPECT_NE(played.out.find("Playing: " + m + "/" + entry + "\n"), std::string::npos) << entry << "\n" << played.out;
    EXPECT_EQ(played.out.find("Failed"), std::string::npos) << played.out;
}

TEST_F(Program, MissingPathsAreNamedAndTheRestIsWritten)
{
    RunResult run = Shell("$TS -o out.m3u nothing-here songs/a.mp3");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "tunestrand: nothing-here: No such file or directory\n");
    EXPECT_EQ(read_file(fDir / "out.m3u"), real_path(fDir / "songs/a.mp3") + "\n");
}

TEST_F(Program, AFolderThatCannotBeReadAddsNothingAndTheRestIsWritten)
{
    make_folder(fDir / "private");
    make_file(fDir / "private/secret.mp3", "audio/mpeg");
    chmod((fDir / "private").c_str(), 0700);
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    RunResult run = Shell("setpriv --reuid=65534 --regid=65534 --clear-groups $TS -o - private songs/a.mp3");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tunestrand: cannot open folder " + real_path(fDir / "private") + ": permission denied\n");
    EXPECT_EQ(run.out, real_path(fDir / "songs/a.mp3") + "\n");
}

// Once the playlist cannot be written, the walk ends: nothing it found could be written, and a
// long walk would only keep the user waiting to hear so. The folder after the failure is never
// reached, so it is not named.
TEST_F(Program, AFailedWriteEndsTheWalk)
{
    make_folder(fDir / "many");
    for (int i = 0; i < 3000; i++)
        make_file(fDir / ("many/song-with-a-rather-long-name-" + std::to_string(i) + ".mp3"), "audio/mpeg");
    make_folder(fDir / "private");
    make_file(fDir / "private/secret.mp3", "audio/mpeg");
    chmod((fDir / "private").c_str(), 0700);
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    const std::string asOther = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    RunResult reached = Shell(asOther + "$TS -o - many private >/dev/null");
    EXPECT_EQ(reached.status, 1);
    EXPECT_EQ(reached.err, "tunestrand: cannot open folder " + real_path(fDir / "private") + ": permission denied\n");

    RunResult ended = Shell(asOther + "$TS -o - many private >/dev/full");
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, "tunestrand: cannot write standard output: no space left on device\n");
}

TEST_F(Program, WritingAPlaylistReadsNoSettings)
{
    // A damaged settings file would be copied aside by any reader.
    std::ofstream(fDir / "settings/tunestrand_settings") << "damaged";
    RunResult run = Shell("$TS -o - songs/a.mp3");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(names_in(fDir / "settings"), std::vector<std::string>{"tunestrand_settings"});
}

TEST_F(Program, APathPastPathMaxIsWritten)
{
    make_folder(fDir / "deep");
    const std::vector<std::string> songs = make_deep_chain(real_path(fDir / "deep"), 2100, {2100});
    ASSERT_EQ(songs.size(), 1u);
    ASSERT_GT(songs[0].size(), static_cast<size_t>(PATH_MAX));
    RunResult run = Shell("$TS -o - deep");
    remove_tree(fDir / "deep");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == songs[0] + "\n");
}

// Every way a write can fail: the program says so, exits 1 and the old playlist stays whole.
TEST_F(Program, FailedWritesLeaveTheOldPlaylistWhole)
{
    make_folder(fDir / "many");
    for (int i = 0; i < 3000; i++)
        make_file(fDir / ("many/song-with-a-rather-long-name-" + std::to_string(i) + ".mp3"), "audio/mpeg");
    make_file(fDir / "old.m3u", nullptr, "old\n");
    ASSERT_EQ(mkfifo((fDir / "fifo").c_str(), 0644), 0);
    make_folder(fDir / "folder");

    struct Case {
        const char* name;
        std::string shell;    // prints the old file's content after the run, where it can be seen
        std::string message;
    } cases[] = {
        {"full disk", "mkdir -p small && unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs small || exit 99;"
                      " printf \"old\\n\" >small/old.m3u; $TS -o small/old.m3u many; s=$?; cat small/old.m3u; exit $s'",
            "tunestrand: cannot write small/old.m3u: no space left on device\n"},
        {"file-size limit", "ulimit -f 8; $TS -o old.m3u many; s=$?; cat old.m3u; exit $s",
            "tunestrand: cannot write old.m3u: file too large\n"},
        {"a folder", "$TS -o folder many; s=$?; printf \"old\\n\"; exit $s",
            "tunestrand: cannot write folder: it is a folder\n"},
        {"a folder by its slash", "$TS -o old.m3u/ many; s=$?; cat old.m3u; exit $s",
            "tunestrand: cannot write old.m3u/: it names a folder, not a file\n"},
        {"a FIFO", "$TS -o fifo many; s=$?; test -p fifo && printf \"old\\n\"; exit $s",
            "tunestrand: cannot write fifo: it is a FIFO (a named pipe), not a file\n"},
        {"standard output closed", "$TS -o - many >&-; s=$?; cat old.m3u; exit $s",
            "tunestrand: cannot write the playlist: standard output is closed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = Shell(c.shell);
        if (run.status == 99)
            continue;   // no tmpfs can be mounted here
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "old\n");
    }
    EXPECT_EQ(names_in(fDir.Path()).size(), 7u) << "no new file left behind";

    // Killed at any moment: the playlist is the old one or the whole new one, never a part.
    const std::string whole = Shell("$TS -o - many").out;
    for (const char* delay : {"0.01", "0.05", "0.1", "0.2", "0.4"}) {
        RunResult run = Shell(std::string("$TS -o old.m3u many & sleep ") + delay + "; kill -9 $! 2>/dev/null; wait; cat old.m3u");
        EXPECT_TRUE(run.out == "old\n" || run.out == whole) << delay << ": " << run.out.size() << " bytes";
    }
}

TEST_F(Program, AReplacedPlaylistKeepsItsModeAndItsLinks)
{
    make_file(fDir / "real.m3u", nullptr, "old\n");
    chmod((fDir / "real.m3u").c_str(), 0640);
    make_link("real.m3u", fDir / "link.m3u");
    RunResult run = Shell("$TS -o link.m3u songs/a.mp3");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(lstat((fDir / "link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((fDir / "real.m3u").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(fDir / "real.m3u"), real_path(fDir / "songs/a.mp3") + "\n");
    EXPECT_EQ(mime_type_of(fDir / "real.m3u"), "text/x-playlist");
}

// Another user's playlist that this user may write stays theirs: a new file could not be given
// their name as its owner, so it is written in place. The kernel takes away the set-user-id
// bit that was theirs to give.
TEST_F(Program, AnotherUsersWritablePlaylistIsWrittenInPlaceAndStaysTheirs)
{
    if (!others_can_reach(TUNESTRAND_PROGRAM))
        GTEST_SKIP() << "another user cannot reach " << TUNESTRAND_PROGRAM << " in this build tree";
    make_folder(fDir / "shared");
    chmod((fDir / "shared").c_str(), 0777);
    make_file(fDir / "shared/open.m3u", nullptr, "old\n");
    chmod((fDir / "shared/open.m3u").c_str(), 06666);
    RunResult run = Shell("setpriv --reuid=65534 --regid=65534 --clear-groups $TS -o shared/open.m3u songs/a.mp3");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(stat((fDir / "shared/open.m3u").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 04777, 0666u);
    EXPECT_EQ(read_file(fDir / "shared/open.m3u"), real_path(fDir / "songs/a.mp3") + "\n");
}

// A target that holds music is never written, however it is named: the shell's g/*.mp3 makes
// the first song the target. A playlist, a text file, an empty file or no file is written.
TEST_F(Program, TargetsThatHoldMusicAreRefusedAndOthersAreWritten)
{
    make_folder(fDir / "g");
    make_file(fDir / "g/01.mp3", "audio/mpeg", "ID3 first song");
    make_file(fDir / "g/02.mp3", "audio/mpeg", "ID3 second song");
    make_file(fDir / "untyped.mp3", nullptr, "ID3 untyped song");
    make_link("g/02.mp3", fDir / "link.m3u");
    make_file(fDir / "input.ogg", nullptr, "OggS an input");
    ASSERT_EQ(link((fDir / "input.ogg").c_str(), (fDir / "hard.m3u").c_str()), 0);
    make_file(fDir / "old.m3u", "text/x-playlist", "/old/song.mp3\n");
    make_file(fDir / "notes.txt", nullptr, "some words\n");
    make_file(fDir / "empty.m3u", nullptr, "");
    const std::string a = real_path(fDir / "songs/a.mp3") + "\n";

    struct Case {
        const char* name;
        std::string command;
        std::string target;
        int status;
        std::string message;   // for a refusal
    } cases[] = {
        {"a typed song", "$TS -o songs/a.mp3 songs/z.flac", "songs/a.mp3", 2,
            "it is a song (audio/mpeg), not a playlist"},
        {"an untyped song", "$TS -o untyped.mp3 songs/a.mp3", "untyped.mp3", 2, "it is a song (audio/mpeg), not a playlist"},
        {"a link to a song", "$TS -o link.m3u songs/a.mp3", "g/02.mp3", 2, "it is a song (audio/mpeg), not a playlist"},
        {"a hard link to an input", "$TS -o hard.m3u input.ogg songs/a.mp3", "input.ogg", 2,
            "it is one of the playlist's songs (" + real_path(fDir / "input.ogg") + ")"},
        {"an input itself", "$TS -o songs/a.mp3 songs/a.mp3", "songs/a.mp3", 2, "it is a song (audio/mpeg), not a playlist"},
        {"the shell's g/*.mp3", "$TS -o g/*.mp3", "g/01.mp3", 2, "it is a song (audio/mpeg), not a playlist"},
        {"an existing playlist", "$TS -o old.m3u songs/a.mp3", "old.m3u", 0, ""},
        {"a text file", "$TS -o notes.txt songs/a.mp3", "notes.txt", 0, ""},
        {"an empty file", "$TS -o empty.m3u songs/a.mp3", "empty.m3u", 0, ""},
        {"no file", "$TS -o new.m3u songs/a.mp3", "new.m3u", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = read_file(fDir / c.target);
        RunResult run = Shell(c.command);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(read_file(fDir / c.target), a);
            continue;
        }
        const std::string named = c.command.substr(7, c.command.find(' ', 7) - 7);
        EXPECT_EQ(run.err, "tunestrand: cannot write " + (named == "g/*.mp3" ? "g/01.mp3" : named) + ": " + c.message + "\n");
        EXPECT_EQ(read_file(fDir / c.target), before);
    }
    struct stat st;
    ASSERT_EQ(lstat((fDir / "link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(names_in(fDir / "g").size(), 2u) << "nothing left beside the songs";
}

// What is not a file is never written, and the user is told what it is.
TEST_F(Program, TargetsThatAreNoFilesAreNamedWithWhatTheyAre)
{
    make_link("nowhere.m3u", fDir / "dangling.m3u");
    ASSERT_EQ(mkfifo((fDir / "fifo.m3u").c_str(), 0644), 0);
    struct Case {
        std::string target;
        std::string reason;
    } cases[] = {
        {"gone/list.m3u", "it is in a folder that does not exist (gone)"},
        {"dangling.m3u", "it is a link to nowhere.m3u, which does not exist"},
        {"fifo.m3u", "it is a FIFO (a named pipe), not a file"},
        {"/dev/null", "it is a device, not a file"},
        {"songs", "it is a folder"},
    };
    for (const Case& c : cases) {
        RunResult run = Shell("$TS -o " + c.target + " songs");
        EXPECT_EQ(run.status, 1) << c.target;
        EXPECT_EQ(run.err, "tunestrand: cannot write " + c.target + ": " + c.reason + "\n");
    }
    EXPECT_EQ(names_in(fDir.Path()).size(), 4u) << "settings, songs, the link and the FIFO";
    struct stat st;
    ASSERT_EQ(lstat((fDir / "dangling.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(access((fDir / "nowhere.m3u").c_str(), F_OK), 0);
}

// No song among the paths: the empty playlist is a result a script may want, but the user
// hears of it.
TEST_F(Program, NoSongsWritesTheEmptyPlaylistAndSaysSo)
{
    make_file(fDir / "notes.txt", nullptr, "some words\n");
    RunResult out = Shell("$TS -o - notes.txt");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "tunestrand: no songs found in " + real_path(fDir / "notes.txt") + "\n");

    RunResult file = Shell("$TS -o empty.m3u notes.txt songs/cover.jpg");
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.err, "tunestrand: no songs found in " + real_path(fDir / "notes.txt") + ", "
        + real_path(fDir / "songs/cover.jpg") + "\n");
    EXPECT_EQ(read_file(fDir / "empty.m3u"), "");
    EXPECT_EQ(mime_type_of(fDir / "empty.m3u"), "text/x-playlist");
}

TEST_F(Program, UnwritableTargetsAreReportedAndChangeNothing)
{
    make_folder(fDir / "locked");
    make_file(fDir / "locked/kept.m3u", nullptr, "old contents\n");
    chmod((fDir / "locked/kept.m3u").c_str(), 0444);
    chmod((fDir / "locked").c_str(), 0555);
    make_folder(fDir / "a-folder.m3u");
    // A folder everyone may write in, holding a file its user may not write and one its owner
    // made read-only: neither is replaced behind its permissions.
    make_folder(fDir / "shared");
    chmod((fDir / "shared").c_str(), 0777);
    make_file(fDir / "shared/roots.m3u", nullptr, "root's list\n");
    chmod((fDir / "shared/roots.m3u").c_str(), 0644);
    make_file(fDir / "shared/kept.m3u", nullptr, "kept list\n");
    chmod((fDir / "shared/kept.m3u").c_str(), 0444);
    ASSERT_EQ(chown((fDir / "shared/kept.m3u").c_str(), 65534, 65534), 0);

    struct Case {
        std::string target;
        std::string prefix;   // setpriv for the cases that need an ordinary user
        std::string reason;
    } cases[] = {
        {"gone/out.m3u", "", "it is in a folder that does not exist (gone)"},
        {"a-folder.m3u", "", "it is a folder"},
        {"locked/new.m3u", "setpriv --reuid=65534 --regid=65534 --clear-groups ", "permission denied"},
        {"locked/kept.m3u", "setpriv --reuid=65534 --regid=65534 --clear-groups ", "permission denied"},
        {"shared/roots.m3u", "setpriv --reuid=65534 --regid=65534 --clear-groups ", "permission denied"},
        {"shared/kept.m3u", "setpriv --reuid=65534 --regid=65534 --clear-groups ", "permission denied"},
    };
    // An ordinary user can run the program only from a build tree that others may enter.
    const bool asOther = others_can_reach(TUNESTRAND_PROGRAM);
    for (const Case& c : cases) {
        if (!c.prefix.empty() && !asOther)
            continue;
        RunResult run = Shell(c.prefix + "$TS -o " + quoted(c.target) + " songs");
        EXPECT_NE(run.status, 0) << c.target;
        EXPECT_EQ(run.err, "tunestrand: cannot write " + c.target + ": " + c.reason + "\n") << c.target;
    }
    EXPECT_EQ(read_file(fDir / "locked/kept.m3u"), "old contents\n");
    EXPECT_EQ(names_in(fDir / "locked"), std::vector<std::string>{"kept.m3u"});
    if (asOther) {
        EXPECT_EQ(read_file(fDir / "shared/roots.m3u"), "root's list\n");
        EXPECT_EQ(read_file(fDir / "shared/kept.m3u"), "kept list\n");
        EXPECT_EQ(names_in(fDir / "shared"), (std::vector<std::string>{"kept.m3u", "roots.m3u"}));
    }
}

TEST_F(Program, SongsWithLineBreaksAreNamedAndLeftOutAndTheRestIsWritten)
{
    make_file(fDir / "songs/x.mp3\nhttp:", "audio/mpeg");
    make_file(fDir / "songs/dos\r.mp3", "audio/mpeg");
    const std::string expected = SavedByTheWindow({fDir / "songs"});
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3) << "only the three ordinary songs";

    const std::string songs = real_path(fDir / "songs");
    for (const char* target : {"out.m3u", "-"}) {
        SCOPED_TRACE(target);
        RunResult run = Shell(std::string("$TS -o ") + target + " songs");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::string(target) == "-" ? run.out : read_file(fDir / "out.m3u"), expected);
        // Each named on a line of its own, in list order, whatever that order is.
        const std::string lineFeed = "tunestrand: " + songs
            + "/x.mp3\\nhttp:: left out: a name with a line break in it cannot be a playlist line\n";
        const std::string carriage = "tunestrand: " + songs
            + "/dos\\r.mp3: left out: a name with a line break in it cannot be a playlist line\n";
        EXPECT_TRUE(run.err == lineFeed + carriage || run.err == carriage + lineFeed) << run.err;
    }
}

} // namespace
