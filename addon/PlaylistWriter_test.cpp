// Writing playlist files from the main window's list: the bytes, the type, the selection, and
// failures that must leave an existing file as it was.
#include "AppDefs.h"
#include "Message.h"
#include "PlayWindow.h"
#include "SongListView.h"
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

TEST_F(Writer, SaveSelectedDoesNotFollowALinkInTheFilesPlace)
{
    Lines({"/m/1.mp3"});
    fWindow->SongList()->Select(0);
    make_file(fDir / "outside.m3u", nullptr, "theirs\n");
    make_link(fDir / "outside.m3u", fDir / "out/tmplaylist.m3u");
    EXPECT_EQ(fWindow->SaveSelected(Out(), "tmplaylist.m3u"), B_LINK_LIMIT);
    EXPECT_EQ(read_file(fDir / "outside.m3u"), "theirs\n");
    EXPECT_EQ(mime_type_of(fDir / "outside.m3u"), "");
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

TEST_F(Writer, SongsCollectedFromFilesAreWrittenByTheirPaths)
{
    make_folder(fDir / "songs");
    make_file(fDir / "songs/one.mp3", "audio/mpeg");
    fWindow->AddSongs(entry_ref(fDir / "songs"));
    EXPECT_EQ(fWindow->Save(Out(), "p.m3u"), static_cast<int32>(real_path(fDir / "songs/one.mp3").size() + 1));
    EXPECT_EQ(read_file(OutFile("p.m3u")), real_path(fDir / "songs/one.mp3") + "\n");
}

} // namespace
