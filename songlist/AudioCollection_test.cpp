// Filling the song list from real files and folders with real user.mime_type attributes: what
// counts as audio, the order of a walk, links, loops of links, and files that must not be
// opened. The window is built but never shown.
#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>

#include "Message.h"
#include "PlayWindow.h"
#include "SongListView.h"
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

TEST_F(Collection, LoopsOfLinksEndWhileFoldersReachedTwiceAreListedTwice)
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

    Add(At("a"));
    Add(At("loop"));
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), At("a/b/s.mp3")), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), At("shared/x.mp3")), 2);
    EXPECT_EQ(lines.size(), 3u);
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
