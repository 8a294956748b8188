// Album order: tables of songs with and without tags, sorted as the list sorts them, and the
// list's own command with real tagged songs, its selection and its busy window.
#include <algorithm>

#include "AlbumOrder.h"
#include "HeadlessTestSupport.h"
#include "SongFixture.h"
#include "SongListView.h"
#include "SongTags.h"
#include "StringItem.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

struct Song {
    std::string path;
    SongTags tags;
    bool tagged = true;   // false: no tags could be read
};

// A disc or track of 0 stands for a tag that is not there, which album_before treats in its own
// way.
SongTags tags(std::string artist, std::string album, int32 disc, int32 track, std::string albumArtist = "")
{
    SongTags made;
    made.artist = std::move(artist);
    made.album = std::move(album);
    made.disc = disc;
    made.track = track;
    made.albumArtist = std::move(albumArtist);
    return made;
}

Song untagged(std::string path)
{
    return Song{std::move(path), SongTags(), false};
}

// The paths in album order, sorted stably from the order given.
std::vector<std::string> in_album_order(std::vector<Song> songs)
{
    // A song without readable tags is passed as a null pointer, which is different from passing an
    // empty SongTags. The "mixed" case below has one of each and expects them to sort alike, by
    // path.
    std::stable_sort(songs.begin(), songs.end(), [](const Song& a, const Song& b) {
        return album_before(a.path, a.tagged ? &a.tags : nullptr, b.path, b.tagged ? &b.tags : nullptr);
    });
    std::vector<std::string> paths;
    for (const Song& song : songs)
        paths.push_back(song.path);
    return paths;
}

TEST(AlbumOrder, Cases)
{
    // songs is the order before sorting, order the paths expected after it. In "discs before
    // tracks" the four songs get the places (2, 1), (1, 9), (1, 5) and (2, INT32_MAX), which gives
    // 3, 2, 1, 4. In "album artist before artist" the Guest song is sorted under Band, so it
    // follows Band's own track 1 of the same album.
    struct Case {
        const char* name;
        std::vector<Song> songs;
        std::vector<std::string> order;
    } cases[] = {
        {"tracks as numbers, not as the names sort",
         {{"/m/b.mp3", tags("A", "X", 0, 10)}, {"/m/c.mp3", tags("A", "X", 0, 2)}, {"/m/a.mp3", tags("A", "X", 0, 1)}},
         {"/m/a.mp3", "/m/c.mp3", "/m/b.mp3"}},
        {"discs before tracks; no disc is the first",
         {{"/m/1.mp3", tags("A", "X", 2, 1)}, {"/m/2.mp3", tags("A", "X", 1, 9)}, {"/m/3.mp3", tags("A", "X", 0, 5)},
             {"/m/4.mp3", tags("A", "X", 2, 0)}},
         {"/m/3.mp3", "/m/2.mp3", "/m/1.mp3", "/m/4.mp3"}},
        {"no track number after the numbered ones, in path order",
         {{"/m/z.mp3", tags("A", "X", 0, 0)}, {"/m/y.mp3", tags("A", "X", 0, 3)}, {"/m/b.mp3", tags("A", "X", 0, 0)}},
         {"/m/y.mp3", "/m/b.mp3", "/m/z.mp3"}},
        {"album artist before artist, then album",
         {{"/m/1.mp3", tags("Guest", "Hits", 0, 2, "Band")}, {"/m/2.mp3", tags("Band", "Hits", 0, 1)},
             {"/m/3.mp3", tags("Aardvark", "Zoo", 0, 1)}, {"/m/4.mp3", tags("Band", "Early", 0, 5)}},
         {"/m/3.mp3", "/m/4.mp3", "/m/2.mp3", "/m/1.mp3"}},
        {"albums that differ by a number, as numbers",
         {{"/m/1.mp3", tags("A", "Vol 10", 0, 1)}, {"/m/2.mp3", tags("A", "Vol 2", 0, 1)}},
         {"/m/2.mp3", "/m/1.mp3"}},
        {"names with and without numbers, untagged",
         {untagged("/m/10 Outro.mp3"), untagged("/m/Bonus.mp3"), untagged("/m/2 Intro.mp3"), untagged("/m/02 Intro.mp3"),
             untagged("/m/1 Open.mp3")},
         {"/m/1 Open.mp3", "/m/02 Intro.mp3", "/m/2 Intro.mp3", "/m/10 Outro.mp3", "/m/Bonus.mp3"}},
        {"folder by folder: a folder's songs stay together",
         {untagged("/m/Album 2/1.mp3"), untagged("/m/Album/2.mp3"), untagged("/m/Album/10.mp3"), untagged("/m/Album 10/1.mp3")},
         {"/m/Album/2.mp3", "/m/Album/10.mp3", "/m/Album 2/1.mp3", "/m/Album 10/1.mp3"}},
        {"mixed: tagged songs first, then the rest by path",
         {untagged("/m/a.mp3"), {"/m/z.mp3", tags("A", "X", 0, 2)}, {"/m/t.mp3", SongTags()}, {"/m/y.mp3", tags("A", "X", 0, 1)}},
         {"/m/y.mp3", "/m/z.mp3", "/m/a.mp3", "/m/t.mp3"}},
        {"equal keys keep the order they had",
         {{"/m/same.mp3", tags("A", "X", 1, 1)}, {"/m/same.mp3", tags("A", "X", 1, 1)}}, {"/m/same.mp3", "/m/same.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_album_order(c.songs), c.order);
    }
}

TEST(AlbumOrder, NaturalCompare)
{
    // "track 9" and "track 09 " hold the same number, so the space left over puts the second one
    // after. "B" goes before "a" because letters are compared as bytes, capitals first. The
    // numbers of 20 and 21 digits do not fit in 64 bits, so they would expose a conversion to an
    // integer.
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2", "10", -1}, {"a2b", "a10b", -1}, {"01", "1", -1}, {"007", "7", -1}, {"x", "x", 0},
        {"track 9", "track 09 ", -1}, {"B", "a", -1}, {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " : " + c.b);
        EXPECT_EQ(natural_compare(c.a, c.b), c.order);
        // Swapping the two must turn the sign round; an order that failed this would be no valid
        // order for a sort.
        EXPECT_EQ(natural_compare(c.b, c.a), -c.order);
    }
}

// The list's own command on real tagged songs: the selection goes with its songs, and the
// window is busy while the tags are read off its thread.
class AlbumSort : public HeadlessTest {};

TEST_F(AlbumSort, TheListSortsRealSongsAndTheSelectionTravels)
{
    TempDir dir;
    // The songs are added in this order, which is neither album order nor path order, so a list
    // that was never sorted cannot pass.
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>> songs = {
        {"c.flac", {{"ALBUM", "X"}, {"TRACKNUMBER", "3"}}},
        {"a.ogg", {{"ALBUM", "X"}, {"TRACKNUMBER", "1"}}},
        {"10.wav", {}},
        {"b.wav", {{"ALBUM", "X"}, {"TRACKNUMBER", "2"}}},
        {"9.wav", {}},
    };
    auto* window = new BWindow(BRect(0, 0, 300, 200), "sort", B_TITLED_WINDOW, 0);
    auto* list = new SongListView(BRect(0, 0, 300, 200));
    window->AddChild(list);
    for (const auto& [name, tagList] : songs) {
        make_song(dir / name, 0.2);
        if (!tagList.empty())
            set_tags(dir / name, tagList);
        list->AddItem(new BStringItem((dir / name).c_str()));
    }
    // The selection is c.flac at index 0 and 9.wav at index 4: one tagged song and one untagged,
    // with both due to move.
    list->Select(0);
    list->Select(4, true);
    const int32 token = ShowWindow(window);

    // The command is only posted here; the window's own thread handles it, so the result has to be
    // waited for.
    BMessenger(list, window).SendMessage('srta');
    std::vector<std::string> order;
    std::vector<int32> selected;
    // Each try takes the window's lock, because the list belongs to the window's thread, and gives
    // it back before the next, so that the sort can go on in between. Both vectors are cleared
    // first, or they would pile up over the tries.
    ASSERT_TRUE(eventually([&] {
        if (!window->Lock())
            return false;
        order.clear();
        selected.clear();
        for (int32 i = 0; i < list->CountItems(); i++) {
            order.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
            if (list->IsItemSelected(i))
                selected.push_back(i);
        }
        const bool sorted = list->Tags().Has(std::vector<std::string>(order.begin(), order.end()));
        window->Unlock();
        // c.flac was at the front before, so a.ogg there shows that the new order has arrived, not
        // just the tags.
        return sorted && order.front() == dir / "a.ogg";
    }, std::chrono::seconds(30)));
    EXPECT_EQ(order, (std::vector<std::string>{dir / "a.ogg", dir / "b.wav", dir / "c.flac", dir / "9.wav", dir / "10.wav"}));
    // The sorted list is a, b, c, 9, 10, so the selected songs have gone from 0 and 4 to 2 and 3.
    // Had the selection stayed with the rows, it would still be 0 and 4.
    EXPECT_EQ(selected, (std::vector<int32>{2, 3})) << "c.flac and 9.wav stay selected";
    // The display is watched separately, as the window may show that it is no longer busy a little
    // later than the list shows its new order.
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& display) {
        const auto shown = display.Window(token);
        return shown && !shown->busy;
    }));
    QuitAndWait(window);
}

} // namespace
