// The window with songs' tags: Sort In Album Order from its menu, and a save in a format that
// carries tags, whose tags are read off the window's thread before the file is written.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "SongFixture.h"
#include "SongListView.h"
#include "SongTags.h"
#include "WindowFixture.h"

namespace {

using namespace ts_test;

class TaggedWindow : public WindowTest {
protected:
    // A real song in the music folder, tagged as given.
    std::string TaggedSong(const std::string& leaf, const std::vector<std::pair<std::string, std::string>>& tags)
    {
        const std::string path = fRoot + "/" + leaf;
        make_song(path, 1.0);
        if (!tags.empty())
            set_tags(path, tags);
        return path;
    }
    bool NotBusy()
    {
        return fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return d.Window(fWindow) && !d.Window(fWindow)->busy; });
    }
};

TEST_F(TaggedWindow, SortInAlbumOrderFromThePlaylistMenu)
{
    fSongs = {TaggedSong("b.flac", {{"ALBUM", "X"}, {"TRACKNUMBER", "2"}}), TaggedSong("10 Outro.wav", {}),
        TaggedSong("a.ogg", {{"ALBUM", "X"}, {"TRACKNUMBER", "1"}}), TaggedSong("2 Intro.wav", {})};
    Open();
    ASSERT_EQ(fDisplay.ChooseMenuItem(fWindow, "Playlist", "Sort In Album Order"), B_OK);
    const std::vector<std::string> sorted = {fRoot + "/a.ogg", fRoot + "/b.flac", fRoot + "/2 Intro.wav", fRoot + "/10 Outro.wav"};
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return Rows() == sorted; }));
    EXPECT_TRUE(NotBusy());
}

// While the tags are read for a command the window is busy and still answers; when they are
// in, the command is carried out and the busy cursor goes. The reading is held back by the test
// until it has seen both, so that nothing here depends on how fast the songs are read.
TEST_F(TaggedWindow, TheWindowIsBusyAndAnswersWhileTagsAreRead)
{
    fSongs = {TaggedSong("b.flac", {{"ALBUM", "X"}, {"TRACKNUMBER", "2"}}), TaggedSong("a.ogg", {{"ALBUM", "X"}, {"TRACKNUMBER", "1"}})};
    PlayWindow* window = Open();
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    // Let go whatever the outcome, so that no reading thread waits past the test.
    auto release = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
        }
        changed.notify_all();
    };
    const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { release(); });
    window->Lock();
    window->SongList()->Tags().SetReader([&](const char* path, SongTags* tags) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return released; });
        return read_song_tags(path, tags);
    });
    window->Unlock();

    const std::vector<std::string> walked = Rows();
    ASSERT_EQ(fDisplay.ChooseMenuItem(fWindow, "Playlist", "Sort In Album Order"), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return d.Window(fWindow) && d.Window(fWindow)->busy; }));
    ASSERT_EQ(fDisplay.KeyDown(fWindow, 'a', B_COMMAND_KEY), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), (std::vector<int32>{0, 1})) << "the window answers meanwhile";
    EXPECT_EQ(Rows(), walked) << "nothing is sorted before the tags are in";
    EXPECT_TRUE(fDisplay.Window(fWindow)->busy);

    release();
    const std::vector<std::string> sorted = {fRoot + "/a.ogg", fRoot + "/b.flac"};
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return Rows() == sorted; }));
    EXPECT_TRUE(NotBusy());
}

// The panel's answer waits for the tags, then writes the file the name asks for.
TEST_F(TaggedWindow, ASaveInATaggedFormatReadsTheTagsFirst)
{
    fSongs = {TaggedSong("one.flac", {{"TITLE", "One"}, {"ARTIST", "Band"}, {"TRACKNUMBER", "4"}}), TaggedSong("two.wav", {})};
    Open();
    make_folder(fDir / "lists");
    const std::string lists = real_path(fDir / "lists");
    ASSERT_EQ(fDisplay.Click(fWindow, "Save"), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PanelOpenCount() == 1; }));
    ASSERT_EQ(fDisplay.SavePanel(0, lists, "mix.m3u8"), B_OK);
    const std::string expected = "#EXTM3U\n#EXTINF:1,Band - One\n" + fRoot + "/one.flac\n#EXTINF:1,two\n" + fRoot + "/two.wav\n";
    EXPECT_TRUE(eventually([&] { return read_file(lists + "/mix.m3u8") == expected; }, std::chrono::seconds(20)))
        << read_file(lists + "/mix.m3u8");
    EXPECT_EQ(mime_type_of(lists + "/mix.m3u8"), "text/x-playlist");
    EXPECT_TRUE(NotBusy());

    // The tags are kept: the next save has nothing to wait for.
    ASSERT_EQ(fDisplay.Click(fWindow, "Save"), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PanelOpenCount() == 2; }));
    ASSERT_EQ(fDisplay.SavePanel(0, lists, "mix.xspf"), B_OK);
    EXPECT_TRUE(eventually([&] {
        return read_file(lists + "/mix.xspf").find("<title>One</title>\n      <creator>Band</creator>\n      <trackNum>4</trackNum>")
            != std::string::npos;
    }, std::chrono::seconds(20))) << read_file(lists + "/mix.xspf");
    EXPECT_EQ(mime_type_of(lists + "/mix.xspf"), "application/xspf+xml");
}

// The tooltip names the song at once and what its tags say once they are read.
TEST_F(TaggedWindow, TheTooltipShowsThePathThenTheTags)
{
    fSongs = {TaggedSong("one.flac", {{"TITLE", "One"}, {"ARTIST", "Band"}}), TaggedSong("bare.wav", {}), Song("noise.mp3")};
    Open();
    auto tip = [&] { return fDisplay.View(fWindow, fList)->list.toolTip; };
    struct Case {
        int32 row;
        std::string shown;
    } cases[] = {
        {0, fRoot + "/one.flac\nBand \xe2\x80\x93 One (0:01)"},
        {1, fRoot + "/bare.wav\n(0:01)"},
        {2, fRoot + "/noise.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(fDisplay.RestOnRow(fWindow, fList, c.row), B_OK);
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return tip() == c.shown; })) << tip();
    }
    // Known now: asked again, the answer needs no reading.
    ASSERT_EQ(fDisplay.RestOnRow(fWindow, fList, 0), B_OK);
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return tip() == cases[0].shown; }));
}

} // namespace
