// The main window on the headless display: the whole start through process_refs, the layout
// element by element, the menus, and the song list's input.
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "Bitmap.h"
#include "Commands.h"
#include "Display.h"
#include "HeadlessDisplay.h"
#include "IconBits.h"
#include "Looper.h"
#include "Messenger.h"
#include "Menu.h"
#include "OS.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "FilePanel.h"
#include "Message.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "SongListView.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "WindowFixture.h"

namespace {

using namespace ts_test;
using kit::ViewKind;

// Notes the commands that reach the window itself.
class WatchedWindow : public PlayWindow {
public:
    using PlayWindow::PlayWindow;
    void MessageReceived(BMessage* message) override
    {
        // The code is noted before the base class acts on it, so a message counts as arrived
        // whatever PlayWindow then does with it. What the song list consumes itself does not come
        // this far, and an empty fSeen is how a test shows that a message stopped at the list.
        if (message->what == kPlaySelected || message->what == B_SIMPLE_DATA)
            fSeen.push_back(message->what);
        PlayWindow::MessageReceived(message);
    }
    // Written on the window's own thread. The codes stand in order of arrival, and a repeated
    // message is noted again, so comparing the whole vector also checks that a command came once.
    std::vector<uint32> fSeen;   // read with the window locked
};

TEST_F(WindowTest, ProcessRefsFillsTheListFirstAndReturnsWhenTheWindowCloses)
{
    const std::string one = Song("one.mp3");
    make_folder(fRoot + "/f");
    const std::string inFolder = Song("f/in.mp3");
    const std::string two = Song("two.mp3");

    BMessage selection(B_REFS_RECEIVED);
    // Four refs give four rows here: the folder is replaced by the one song inside it, in the
    // folder's place, and the second mention of one.mp3 is kept and not merged with the first.
    for (const std::string& path : {one, fRoot + "/f", two, one}) {
        entry_ref ref(path);
        selection.AddRef("refs", &ref);
    }
    std::atomic<bool> returned{false};
    // process_refs does not return until the window has closed, so it needs a thread of its own.
    // The flag is atomic because this thread reads it while the caller may be setting it.
    std::thread caller([&] {
        process_refs(entry_ref(fRoot), &selection, nullptr);
        returned = true;
    });

    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.FindWindow("Tunestrand") != 0; }));
    fWindow = fDisplay.FindWindow("Tunestrand");
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_EQ(fDisplay.fRowsAtOpening, 4) << "the list is full before the window is first shown";
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), (std::vector<std::string>{one, inFolder, two, one}));
    // With no stored frame the window is 450 by 250 and centred on the screen, whose last pixel is
    // 1023, 767: the middle is 511.5, 383.5, and 511.5 - 225 gives the left edge 286.5, 383.5 -
    // 125 the top 258.5.
    EXPECT_EQ(fDisplay.Window(fWindow)->frame, BRect(286.5, 258.5, 736.5, 508.5));
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_FALSE(Enabled("Play"));

    // An early return needs a moment to show. Checking the flag at once could pass merely because
    // the other thread had not run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "process_refs returned while the window was open";
    fDisplay.CloseBox(fWindow);
    EXPECT_TRUE(eventually([&] { return returned.load(); }, std::chrono::milliseconds(2000)));
    caller.join();
    fWindow = 0;
}

// A file manager's caller has no terminal: what the selection names that is not there is told
// in an alert of the window, after it opens, and the songs that are there fill the list.
TEST_F(WindowTest, RefsThatNameNothingAreToldInTheWindow)
{
    const std::string one = Song("one.mp3");
    BMessage selection(B_REFS_RECEIVED);
    // The refs that name nothing stand on both sides of a good one, so the test shows that a
    // missing file does not end the reading of the selection, and that the alert names the missing
    // ones in the selection's order.
    for (const std::string& path : {fRoot + "/gone.mp3", one, fRoot + "/line\nbreak"}) {
        entry_ref ref(path);
        selection.AddRef("refs", &ref);
    }
    std::thread caller([&] { process_refs(entry_ref(fRoot), &selection, nullptr); });
    // Waiting for the alert is enough for the window too, since the alert belongs to it and comes
    // after it has opened. The lookup in the next line therefore needs no wait of its own.
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return !d.Alerts().empty(); }));
    fWindow = fDisplay.FindWindow("Tunestrand");
    ASSERT_NE(fWindow, 0);
    const auto alert = fDisplay.Alerts().front();
    EXPECT_EQ(alert.window, fWindow);
    // The line break in the second name is shown as a backslash and an n, two characters. Each
    // missing file thus keeps to one line of the alert, and a name cannot pass for two.
    EXPECT_EQ(alert.request.text,
        "These were not found, so they add no songs:\n\n" + fRoot + "/gone.mp3\n" + fRoot + "/line\\nbreak");
    EXPECT_EQ(alert.request.buttons, (std::vector<std::string>{"OK"}));
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), (std::vector<std::string>{one}));

    // The alert is answered by the index of its button, 0 being the only one. It has to be gone
    // before Cancel is clicked, because the window is held by it until then.
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Alerts().empty(); }));
    fDisplay.Click(fWindow, "Cancel");
    caller.join();
    fWindow = 0;
}

TEST_F(WindowTest, WithoutRefsTheListIsEmptyAndPlayAndSaveAreOff)
{
    // A message without any "refs" field, as opposed to one whose refs name nothing. It opens an
    // empty window and is not taken as an error.
    BMessage selection(B_REFS_RECEIVED);
    std::thread caller([&] { process_refs(entry_ref(fRoot), &selection, nullptr); });
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.FindWindow("Tunestrand") != 0; }));
    fWindow = fDisplay.FindWindow("Tunestrand");
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_TRUE(fDisplay.ListRows(fWindow, fList).empty());
    EXPECT_FALSE(Enabled("Play"));
    EXPECT_FALSE(Enabled("Save"));
    EXPECT_TRUE(Enabled("Cancel"));

    fDisplay.Click(fWindow, "Cancel");
    // The join doubles as the wait for closing: process_refs returns after the window is gone, so
    // the next line can look for it straight away.
    caller.join();
    EXPECT_FALSE(fDisplay.Window(fWindow));
    fWindow = 0;
}

TEST_F(WindowTest, DefaultLayoutElementByElement)
{
    Open();
    const int32 menuBar = fDisplay.FindView(fWindow, ViewKind::MenuBar);
    // Views without a kind of their own are told apart by their place among the plain ones: the
    // background comes first, the icon second. A plain view added before either of them would
    // shift these indexes.
    const int32 background = fDisplay.FindView(fWindow, ViewKind::Plain, 0);
    const int32 icon = fDisplay.FindView(fWindow, ViewKind::Plain, 1);
    const int32 scroll = fDisplay.FindView(fWindow, ViewKind::ScrollView);

    // These rectangles are in the window's coordinates. The background starts below the 18 high
    // menu bar, so what lies in it is 18 further down than its own frame says: the list's top of
    // 10 becomes 28. The background keeps the full height of 250 and so ends at 268, past the
    // window's lower edge.
    struct Case {
        const char* what;
        int32 view;
        BRect inWindow;
    } cases[] = {
        {"menu bar", menuBar, BRect(0, 0, 450, 18)},
        {"background", background, BRect(0, 18, 450, 268)},
        {"list", fList, BRect(10, 28, 426, 200)},
        {"scroll view", scroll, BRect(8, 26, 442, 202)},
        {"icon", icon, BRect(10, 212, 41, 243)},
        {"title", fDisplay.FindView(fWindow, "Tunestrand 1.2"), BRect(45, 210, 200, 235)},
        {"subtitle", fDisplay.FindView(fWindow, "Automatic Playlist Generator"), BRect(45, 235, 200, 245)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InWindow(c.view), c.inWindow) << c.what;

    // Buttons keep their left, top and right and grow downwards to fit their labels; the
    // default button is enlarged by 3 on every side.
    struct Button {
        const char* label;
        float left, top, width;
    } buttons[] = {{"Play", 200, 199, 70}, {"Cancel", 290, 199, 70}, {"Save", 367, 196, 76}};
    // Frame gives coordinates within the parent, without the menu bar's 18. Save would be at 370,
    // 199 and 70 wide like the others; enlarged by 3 on every side it starts at 367, 196 and is 76
    // wide. Heights are left out, as they depend on the font.
    for (const Button& b : buttons) {
        BRect frame = Frame(b.label);
        EXPECT_EQ(frame.LeftTop(), BPoint(b.left, b.top)) << b.label;
        EXPECT_EQ(frame.Width(), b.width) << b.label;
    }
    EXPECT_TRUE(fDisplay.View(fWindow, fDisplay.FindView(fWindow, "Save"))->isDefault);
    EXPECT_TRUE(fDisplay.View(fWindow, fList)->focused);

    // The icon view shows the picture of IconBits, pixel for pixel.
    auto bitmap = fDisplay.View(fWindow, icon)->bitmap;
    ASSERT_TRUE(bitmap);
    // The expected picture takes the same road from B_CMAP8 through the palette as the view's own,
    // so the comparison is of finished ARGB pixels and not of palette indexes.
    BBitmap picture(BRect(0, 0, 31, 31), B_CMAP8);
    picture.SetBits(IconBits, sizeof(IconBits), 0, B_CMAP8);
    EXPECT_EQ(*bitmap, picture.ArgbPixels());

    kit::WindowState state = *fDisplay.Window(fWindow);
    // The limits follow from the opening size of 450 by 250. The least width is that width and the
    // greatest three times it, 1350. The heights are reckoned without the menu bar: 250 - 18 =
    // 232, and three times that is 696.
    EXPECT_EQ(state.flags, uint32(B_NOT_ZOOMABLE));
    EXPECT_EQ(state.minWidth, 450);
    EXPECT_EQ(state.maxWidth, 1350);
    EXPECT_EQ(state.minHeight, 232);
    EXPECT_EQ(state.maxHeight, 696);
}

TEST_F(WindowTest, StoredFrameSetsLimitsAndList)
{
    {
        Preferences prefs;
        // This has to be saved before Open, since the window takes its frame from the preferences
        // when it is made.
        prefs.SetRect("winsize", BRect(100, 80, 700, 480));
        ASSERT_EQ(prefs.Save(), B_OK);
    }
    Open();
    kit::WindowState state = *fDisplay.Window(fWindow);
    EXPECT_EQ(state.frame, BRect(100, 80, 700, 480));
    // The stored frame is 600 by 400, and the limits are worked out from it and not from the
    // default size: 600 and 3 * 600 for the width, 400 - 18 = 382 and 3 * 382 = 1146 for the
    // height.
    EXPECT_EQ(state.minWidth, 600);
    EXPECT_EQ(state.maxWidth, 1800);
    EXPECT_EQ(state.minHeight, 382);
    EXPECT_EQ(state.maxHeight, 1146);
    // The list keeps its distance from the window's edges: 24 on the right, so 600 - 24 = 576, and
    // 50 at the bottom, so 400 - 50 = 350. The 18 is written apart because it is the menu bar's
    // share.
    EXPECT_EQ(InWindow(fList), BRect(10, 10 + 18, 576, 332 + 18));
}

TEST_F(WindowTest, ResizingMovesTheBottomRowAndClosingStoresTheFrame)
{
    Open();
    // The default window is 450 by 250, so this adds 250 to the width and 50 to the height. The
    // corners expected below are the default ones with these two numbers added where a view
    // follows that edge.
    ASSERT_EQ(fDisplay.ResizeWindow(fWindow, 700, 300), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return d.Window(fWindow)->frame.Width() == 700; }));
    // The frame reported by the display does not yet show that the views have moved. The window
    // must have finished its work before their places are read.
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));

    const int32 icon = fDisplay.FindView(fWindow, ViewKind::Plain, 1);
    // Buttons follow the right and the bottom edge: Play goes from 200, 199 to 450, 249. The icon
    // and the two texts follow the bottom alone: the icon goes from 10, 194 to 10, 244, in the
    // background's coordinates.
    struct Case {
        const char* what;
        int32 view;
        BPoint corner;
    } cases[] = {
        {"Play", fDisplay.FindView(fWindow, "Play"), BPoint(450, 249)},
        {"Cancel", fDisplay.FindView(fWindow, "Cancel"), BPoint(540, 249)},
        {"Save", fDisplay.FindView(fWindow, "Save"), BPoint(617, 246)},
        {"icon", icon, BPoint(10, 244)},
        {"title", fDisplay.FindView(fWindow, "Tunestrand 1.2"), BPoint(45, 242)},
        {"subtitle", fDisplay.FindView(fWindow, "Automatic Playlist Generator"), BPoint(45, 267)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame(c.view).LeftTop(), c.corner) << c.what;
    EXPECT_EQ(Frame("Tunestrand 1.2").Width(), 155) << "the title keeps its width";
    EXPECT_EQ(InWindow(fList), BRect(10, 28, 676, 250)) << "the list takes up the change";

    // Taken while the window still exists, since the display has no frame to give once it has
    // closed.
    const BRect frame = fDisplay.Window(fWindow)->frame;
    fDisplay.CloseBox(fWindow);
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return !d.Window(fWindow); }));
    fWindow = 0;
    // Read only after the window is gone, because the frame is written while it closes. An object
    // made earlier could hold the values from before.
    Preferences stored;
    BRect winsize;
    ASSERT_EQ(stored.FindRect("winsize", &winsize), B_OK);
    EXPECT_EQ(winsize, frame);
}

TEST_F(WindowTest, MenusHoldEveryItemWithItsCommandAndShortcut)
{
    // This window is not shown. Its menus are complete once it is constructed, so they can be read
    // directly, with no thread of the window running beside the test.
    auto* window = new PlayWindow(BRect(0, 0, 450, 250));
    struct Item {
        const char* label;
        uint32 command;
        char shortcut;
        uint32 modifiers;
    };
    // A null label stands for a separator. The modifiers are those besides the command key, which
    // is taken for granted: 'T' with 0 is pressed as Ctrl+T, and 'T' with B_SHIFT_KEY as
    // Ctrl+Shift+T. A shortcut of 0 means the item has none.
    const std::vector<Item> file = {
        {"About Tunestrand", 'abot', 0, 0}, {"Preferences...", 'prfs', 'P', 0}, {nullptr, 0, 0, 0},
        {"Quit", B_QUIT_REQUESTED, 'Q', 0}};
    const std::vector<Item> playlist = {
        {"Move Up", 'mvup', B_UP_ARROW, 0}, {"Move Down", 'mvdn', B_DOWN_ARROW, 0}, {"Remove", 'remv', 0, 0},
        {"Clear All", 'cler', 'L', 0}, {nullptr, 0, 0, 0}, {"Sort By Path", 'srtp', 'T', 0},
        {"Sort By Title", 'srtt', 'T', B_SHIFT_KEY}, {"Randomize", 'rand', 'R', 0}, {nullptr, 0, 0, 0},
        {"Play Selected", 'play', 'Y', 0}, {nullptr, 0, 0, 0}, {"Undo", 'undo', 'Z', 0},
        {"Redo", 'redo', 'Z', B_SHIFT_KEY}, {"Select All", 'sall', 'A', 0}, {"Remove Duplicates", 'rdup', 0, 0},
        {"Sort In Album Order", 'srta', 0, 0}};

    BMenuBar* bar = window->KeyMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->Name(), "TheMagicFantasticWonderfulMenuBar");
    ASSERT_EQ(bar->CountItems(), 2);
    const std::pair<const char*, const std::vector<Item>*> menus[] = {{"File", &file}, {"Playlist", &playlist}};
    for (int32 m = 0; m < 2; m++) {
        BMenu* menu = bar->ItemAt(m)->Submenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_STREQ(bar->ItemAt(m)->Label(), menus[m].first);
        const std::vector<Item>& items = *menus[m].second;
        // The count is asserted before the items are walked, so every index used in the loop has
        // an item behind it. It also catches an item added at the end of a menu and not entered in
        // the tables above.
        ASSERT_EQ(menu->CountItems(), static_cast<int32>(items.size())) << menus[m].first;
        for (size_t i = 0; i < items.size(); i++) {
            BMenuItem* item = menu->ItemAt(static_cast<int32>(i));
            if (items[i].label == nullptr) {
                EXPECT_TRUE(item->IsSeparator()) << menus[m].first << " " << i;
                continue;
            }
            uint32 modifiers = 0;
            EXPECT_STREQ(item->Label(), items[i].label);
            // A separator was skipped above, so from here each item must carry a message. This is
            // asserted because the next line reads its code.
            ASSERT_NE(item->Message(), nullptr) << items[i].label;
            EXPECT_EQ(item->Message()->what, items[i].command) << items[i].label;
            EXPECT_EQ(item->Shortcut(&modifiers), items[i].shortcut) << items[i].label;
            EXPECT_EQ(modifiers, items[i].modifiers) << items[i].label;
        }
    }
    // Quit wants the looper locked by its caller. It also deletes the window, so the pointer is
    // dead after it and must not be deleted again.
    window->Lock();
    window->Quit();
}

class ListInput : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The songs must be set before Open, which puts them into the new window, and after the
        // base class's SetUp, which prepares the folder they are made in.
        fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
        fPlayWindow = Open<WatchedWindow>();
    }
    // This reads what the display shows and not the list view itself. It is up to date only after
    // WaitIdle, so every caller waits first.
    std::vector<int32> Selection() const { return fDisplay.ListSelection(fWindow, fList); }

    // The window belongs to its own looper and is deleted when it closes. The pointer is good only
    // while the window is open.
    WatchedWindow* fPlayWindow = nullptr;
};

TEST_F(ListInput, SecondaryButtonOpensTheMenuWithoutSelecting)
{
    // Row 0 is selected first so that the press on row 2 has something to spoil. With an empty
    // selection, a press that cleared it would go unnoticed.
    fDisplay.ClickRow(fWindow, fList, 0);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_EQ(Selection(), std::vector<int32>{0});

    // The second round shows that the menu opens again once it was dismissed. The count is taken
    // before each press, so that the wait is met by this round's menu and not by the one before.
    for (int round = 0; round < 2; round++) {
        const int32 before = fDisplay.PopUpCount();
        fDisplay.ClickRow(fWindow, fList, 2, B_SECONDARY_MOUSE_BUTTON);
        ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.PopUpCount() == before + 1; }));
        auto popUp = fDisplay.PopUp();
        ASSERT_TRUE(popUp);
        std::vector<std::string> labels;
        for (const kit::MenuItemState& item : popUp->request.items) {
            labels.push_back(item.label);
            // The context menu shows no shortcuts, although the same commands have them in the
            // Playlist menu.
            EXPECT_EQ(item.shortcut, 0u);
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"Move Up", "Move Down", "Remove", "Play"}));
        EXPECT_EQ(popUp->request.fontSize, 10);
        EXPECT_EQ(Selection(), std::vector<int32>{0}) << "the press selects nothing";
        fDisplay.DismissPopUp();
    }

    // Both buttons together are an ordinary press.
    const int32 before = fDisplay.PopUpCount();
    fDisplay.ClickRow(fWindow, fList, 1, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(Selection(), std::vector<int32>{1});
    EXPECT_EQ(fDisplay.PopUpCount(), before);
}

TEST_F(ListInput, ContextPlayTravelsUpToTheWindow)
{
    fDisplay.ClickRow(fWindow, fList, 1, B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
    fDisplay.ChoosePopUpItem("Play");
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_TRUE(fPlayWindow->Lock());
    // The list has no use for this command and lets it go on to the window, where it arrives once.
    // Nothing is selected here, as the secondary press does not select, and the command is sent
    // all the same.
    EXPECT_EQ(fPlayWindow->fSeen, std::vector<uint32>{kPlaySelected});
    fPlayWindow->Unlock();
}

TEST_F(ListInput, PlayFollowsTheSelectionAndSaveDoesNot)
{
    EXPECT_FALSE(Enabled("Play"));
    EXPECT_TRUE(Enabled("Save"));
    fDisplay.ClickRow(fWindow, fList, 1);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_TRUE(Enabled("Play"));
    EXPECT_TRUE(Enabled("Save"));
    // Unlike the button, the menu item stays enabled whatever is selected. It is looked at again
    // below, with the selection empty.
    EXPECT_TRUE(fDisplay.MenuItem(fWindow, "Playlist", "Play Selected")->enabled);

    fDisplay.ClickRow(fWindow, fList, 1, B_PRIMARY_MOUSE_BUTTON, B_COMMAND_KEY);   // toggles it off
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(Enabled("Play"));
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_TRUE(fDisplay.MenuItem(fWindow, "Playlist", "Play Selected")->enabled);
}

TEST_F(ListInput, DropsAddInTheirOrderAndAnEmptyDropStopsAtTheList)
{
    make_folder(fRoot + "/dropped");
    const std::string inFolder = Song("dropped/x.mp3");
    const std::string first = Song("first.mp3");
    const std::string second = Song("second.mp3");
    std::vector<std::string> rows = fDisplay.ListRows(fWindow, fList);

    fDisplay.DropRefs(fWindow, fList, {fRoot + "/dropped", first, second});
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // Dropped songs go to the end of the list in the order of the drop, and a folder is replaced
    // by its songs in its own place: the rows before, then x, first and second.
    rows.insert(rows.end(), {inFolder, first, second});
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), rows);

    BMessage empty(B_SIMPLE_DATA);
    // Sent straight to the list, as a drop that carries no refs at all. The list must take it as
    // done and add nothing.
    BMessenger(fPlayWindow->LooperToken(), fList).SendMessage(&empty);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), rows);
    ASSERT_TRUE(fPlayWindow->Lock());
    // fSeen would also hold the first drop, had it gone on, because both have the code
    // B_SIMPLE_DATA. One check at the end covers the two.
    EXPECT_TRUE(fPlayWindow->fSeen.empty()) << "the drop went on past the list";
    fPlayWindow->Unlock();
}

// The editing commands by every road a person takes to them: the Playlist menu and its
// shortcuts, the context menu, Backspace and Delete, and a message sent to the list. Each
// ends with the display showing the result once, and the Play button following the selection.
TEST_F(WindowTest, EditingCommandsArriveByEveryWayIn)
{
    auto context = [this](const char* item) -> Way {
        return [this, item] {
            const int32 before = fDisplay.PopUpCount();
            // The menu is opened on row 0 in every case, which need not be a selected row. The
            // command acts on the selection and not on the row under the pointer: with row 2
            // selected, Move Up still moves b.
            fDisplay.ClickRow(fWindow, fList, 0, B_SECONDARY_MOUSE_BUTTON);
            ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.PopUpCount() == before + 1; }));
            ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
            // The count starts anew after the menu is open and the window idle, so that only what
            // the chosen item causes is counted.
            fDisplay.fListUpdates = 0;
            fDisplay.ChoosePopUpItem(item);
        };
    };
    auto message = [this](uint32 what) -> Way {
        return [this, what] {
            BMessage command(what);
            BMessenger(fWindow, fList).SendMessage(&command);
        };
    };
    // After a removal the selection goes to the row that took the place of the removed one: c a* b
    // becomes c b*. If the last row went, it goes to the new last one: c a b* becomes c a*. In
    // Move Down of c* a b*, b is at the bottom and stays, and c stops just above it. Delete with
    // nothing selected removes no row but selects the first, which is one update of the display.
    struct Case {
        const char* name;
        std::vector<int32> selected;   // rows of c a b, selected before
        Way way;
        const char* after;             // the leaves shown, '*' for selected; null: any order
        bool save;
    } cases[] = {
        {"menu Move Up", {1}, ByMenu("Move Up"), "a* c b", true},
        {"menu Move Down", {0, 2}, ByMenu("Move Down"), "a c* b*", true},
        {"menu Remove", {1}, ByMenu("Remove"), "c b*", true},
        {"menu Clear All", {0}, ByMenu("Clear All"), "", false},
        {"menu Sort By Path", {0}, ByMenu("Sort By Path"), "a b c*", true},
        {"menu Sort By Title", {}, ByMenu("Sort By Title"), "a b c", true},
        {"menu Randomize", {2}, ByMenu("Randomize"), nullptr, true},
        {"Ctrl+Up", {2}, ByKey(B_UP_ARROW, B_COMMAND_KEY), "c b* a", true},
        {"Ctrl+Down", {1}, ByKey(B_DOWN_ARROW, B_COMMAND_KEY), "c b a*", true},
        {"Ctrl+Shift+T", {}, ByKey('T', B_COMMAND_KEY | B_SHIFT_KEY), "a b c", true},
        {"context Move Up", {2}, context("Move Up"), "c b* a", true},
        {"context Move Down", {0}, context("Move Down"), "a c* b", true},
        {"context Remove", {0, 1, 2}, context("Remove"), "", false},
        {"Backspace", {0, 1}, ByKey(B_BACKSPACE), "b*", true},
        {"Delete with nothing selected", {}, ByKey(B_DELETE), "c* a b", true},
        {"Shift+Delete", {2}, ByKey(B_DELETE, B_SHIFT_KEY), "c a*", true},
        {"message", {1}, message('mvdn'), "c b a*", true},
        {"Ctrl+A", {1}, ByKey('a', B_COMMAND_KEY), "c* a* b*", true},
        {"menu Select All", {}, ByMenu("Select All"), "c* a* b*", true},
    };
    const std::vector<std::string> songs = {Song("c.mp3"), Song("a.mp3"), Song("b.mp3")};
    for (const Case& c : cases) {
        // Every case gets a new window with c a b, so no case depends on what an earlier one left
        // behind.
        fSongs = songs;
        Open();
        // With the command key a click toggles a row and leaves the others alone, so the rows add
        // up. Plain clicks would leave only the last one selected.
        for (int32 row : c.selected)
            fDisplay.ClickRow(fWindow, fList, row, B_PRIMARY_MOUSE_BUTTON, B_COMMAND_KEY);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        // The clicks above may have sent updates of their own. They are cleared here, so that the
        // checks below see only the command's.
        fDisplay.fListUpdates = 0;
        c.way();
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow)) << c.name;

        std::vector<std::string> shown;
        std::vector<int32> selection = fDisplay.ListSelection(fWindow, fList);
        std::vector<std::string> rows = fDisplay.ListRows(fWindow, fList);
        for (size_t i = 0; i < rows.size(); i++) {
            // One letter is enough to name a song here: ".../c.mp3" gives c.
            std::string leaf = rows[i].substr(rows[i].rfind('/') + 1, 1);
            bool isSelected = std::find(selection.begin(), selection.end(), int32(i)) != selection.end();
            shown.push_back(leaf + (isSelected ? "*" : ""));
        }
        std::string layout;
        for (const std::string& line : shown)
            layout += (layout.empty() ? "" : " ") + line;
        if (c.after != nullptr) {
            EXPECT_EQ(layout, c.after) << c.name;
        } else {
            // A shuffled order cannot be foretold, so the rows are sorted and compared as a set. b
            // was selected in row 2 and must still be the selected song, wherever it has gone: the
            // selection goes with the songs and not with the row numbers.
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, (std::vector<std::string>{"a", "b*", "c"})) << c.name;
        }
        // A shuffle may happen to leave every song where it stood, and then nothing is sent.
        if (c.after != nullptr)
            EXPECT_EQ(fDisplay.fListUpdates.load(), 1) << c.name << ": the display is sent the list once";
        else
            EXPECT_LE(fDisplay.fListUpdates.load(), 1) << c.name;
        // Checked against the selection the display really shows, so the rule holds for the
        // shuffled case as well.
        EXPECT_EQ(Enabled("Play"), !selection.empty()) << c.name;
        EXPECT_EQ(Enabled("Save"), c.save) << c.name;

        Close();
    }
}

// What a person sees of the list and what the list's changes switch: its rows, its selection,
// Play and Save, and Undo and Redo.
struct Seen {
    std::vector<std::string> rows;
    std::vector<int32> selection;
    bool play = false, save = false, undo = false, redo = false;
    // All six members count. An undo that gave back the rows but lost the selection, or left a
    // button in the wrong state, compares unequal.
    bool operator==(const Seen& other) const = default;
};

// GoogleTest prints a Seen with this when a comparison fails. Two songs with the first selected
// give "a.mp3* b.mp3 play 1 save 1 undo 0 redo 0".
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    for (size_t i = 0; i < seen.rows.size(); i++) {
        const bool selected = std::find(seen.selection.begin(), seen.selection.end(), int32(i)) != seen.selection.end();
        out << seen.rows[i].substr(seen.rows[i].rfind('/') + 1) << (selected ? "* " : " ");
    }
    return out << "play " << seen.play << " save " << seen.save << " undo " << seen.undo << " redo " << seen.redo;
}

class UndoTest : public WindowTest {
protected:
    // The parts are read one after another, so they belong together only if the window is idle.
    // Callers wait for that first.
    Seen Look() const
    {
        Seen seen;
        seen.rows = fDisplay.ListRows(fWindow, fList);
        seen.selection = fDisplay.ListSelection(fWindow, fList);
        seen.play = Enabled("Play");
        seen.save = Enabled("Save");
        seen.undo = fDisplay.MenuItem(fWindow, "Playlist", "Undo")->enabled;
        seen.redo = fDisplay.MenuItem(fWindow, "Playlist", "Redo")->enabled;
        return seen;
    }
    // Sends one key and waits until the window has dealt with it, so that Look may follow
    // directly. A failed assertion in here ends this helper and not the test that called it.
    void Key(char key, uint32 modifiers)
    {
        ASSERT_EQ(fDisplay.KeyDown(fWindow, key, modifiers), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    }
};

// Every change of the rows is one step: Undo gives back the rows, the selection, Play and Save
// as they were before it, Redo as they were after it.
TEST_F(UndoTest, UndoThenRedoGivesBackEveryChangeExactly)
{
    make_folder(fRoot + "/more");
    const std::string more = Song("more/m.mp3");
    auto drop = [this](std::vector<std::string> paths) -> Way {
        // The paths are captured by value, because the returned function runs long after this call
        // has ended.
        return [this, paths] { fDisplay.DropRefs(fWindow, fList, paths); };
    };
    struct Case {
        const char* name;
        std::vector<int32> selected;   // rows of c a b d a, selected before
        Way way;
    } cases[] = {
        {"Move Up", {1, 3}, ByMenu("Move Up")},
        {"Move Down", {0}, ByKey(B_DOWN_ARROW, B_COMMAND_KEY)},
        {"Remove", {1, 2}, ByMenu("Remove")},
        {"Remove all", {0, 1, 2, 3, 4}, ByKey(B_DELETE)},
        {"Clear All", {2}, ByKey('l', B_COMMAND_KEY)},
        {"Sort By Path", {0, 4}, ByMenu("Sort By Path")},
        {"Sort By Title", {3}, ByKey('T', B_COMMAND_KEY | B_SHIFT_KEY)},
        {"Randomize", {1}, ByMenu("Randomize")},
        {"Remove Duplicates", {4}, ByMenu("Remove Duplicates")},
        {"drop", {2}, drop({fRoot + "/more", fRoot + "/c.mp3"})},
        {"drag move", {0, 2}, [this] {
             // Rows 0 and 2 of c a b d a are let go at the gap before row 4, which gives a d c b
             // a. The height of a row is asked of the display when the case runs, since it depends
             // on the font.
             const float row = fDisplay.GetMetrics().listRowHeight;
             fDisplay.DragRows(fWindow, fList, BPoint(2, 4 * row));
         }},
    };
    // The last entry names the file of row 1 again, which gives Remove Duplicates something to
    // remove.
    const std::vector<std::string> songs = {Song("c.mp3"), Song("a.mp3"), Song("b.mp3"), Song("d.mp3"), fRoot + "/a.mp3"};
    for (const Case& c : cases) {
        fSongs = songs;
        Open();
        for (int32 row : c.selected)
            fDisplay.ClickRow(fWindow, fList, row, B_PRIMARY_MOUSE_BUTTON, B_COMMAND_KEY);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        const Seen before = Look();
        EXPECT_FALSE(before.undo) << c.name;
        // A shuffle may give the same order back; it is drawn again until it does not.
        Seen after;
        // The other cases leave this loop after one round. A shuffle that changed nothing must not
        // count as a step: otherwise the single undo below would take back only the last of
        // several and leave Undo enabled.
        for (int tries = 0; tries < 20; tries++) {
            c.way();
            ASSERT_TRUE(fDisplay.WaitIdle(fWindow)) << c.name;
            after = Look();
            if (after.rows != before.rows)
                break;
        }
        ASSERT_NE(after.rows, before.rows) << c.name;
        EXPECT_TRUE(after.undo) << c.name;
        EXPECT_FALSE(after.redo) << c.name;

        Key('z', B_COMMAND_KEY);
        // This is the state before the change with Redo switched on. Undo is off in it, as it was
        // at the start, so the comparison also proves that the change was one step and not two.
        Seen undone = before;
        undone.redo = true;
        EXPECT_EQ(Look(), undone) << c.name;
        Key('Z', B_COMMAND_KEY | B_SHIFT_KEY);
        // Redo must give the same result and not carry out the command again. For Randomize a
        // second shuffle would show here as a different order.
        EXPECT_EQ(Look(), after) << c.name;
        // And once more back, from the menu, before the window closes with the songs it holds.
        ASSERT_EQ(fDisplay.ChooseMenuItem(fWindow, "Playlist", "Undo"), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        EXPECT_EQ(Look(), undone) << c.name;
        Close();
    }
}

// Select All, Delete, then Undo and Redo by their keys: every row and the selection come back,
// and the list is emptied again. A new change forgets what could be redone.
TEST_F(UndoTest, SelectAllDeleteUndoRedo)
{
    fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
    Open();
    const Seen start = Look();
    EXPECT_FALSE(start.undo);
    EXPECT_FALSE(start.redo);
    // With no step to take back, the key must leave everything alone. It must not enable Redo
    // either, which the comparison with start would show.
    Key('z', B_COMMAND_KEY);
    EXPECT_EQ(Look(), start) << "nothing to undo";
    Key('a', B_COMMAND_KEY);
    const Seen all = Look();
    EXPECT_EQ(all.selection, (std::vector<int32>{0, 1, 2}));
    EXPECT_FALSE(all.undo) << "a selection is no change of the rows";
    Key(B_DELETE, 0);
    const Seen empty = Look();
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.save);
    Key('z', B_COMMAND_KEY);
    // The state to return to is the one just before Delete, with all three rows selected, and not
    // the one at the opening, where none was.
    Seen back = all;
    back.redo = true;
    EXPECT_EQ(Look(), back);
    Key('Z', B_COMMAND_KEY | B_SHIFT_KEY);
    EXPECT_EQ(Look(), empty);
    Key('z', B_COMMAND_KEY);
    Key(B_UP_ARROW, B_COMMAND_KEY);   // nothing moves: the first line is selected
    EXPECT_TRUE(Look().redo) << "a command that changed nothing keeps the redo";
    // The undo brought the selection of all rows back, and with every row selected none can move
    // up. Selecting the last one alone makes the next Move Up a real change.
    fDisplay.ClickRow(fWindow, fList, 2);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    Key(B_UP_ARROW, B_COMMAND_KEY);
    EXPECT_FALSE(Look().redo) << "a new change forgets it";
    EXPECT_TRUE(Look().undo);
}

// A drop walked for long on the window's thread: keys typed meanwhile wait for it, act on the
// list as the drop left it, and an undo among them takes the whole drop back.
TEST_F(UndoTest, AnUndoTypedDuringALongDropTakesTheWholeDropBack)
{
    fSongs = {Song("first.mp3")};
    make_folder(fRoot + "/many");
    // Enough files to keep the window busy with the drop while the two keys are sent.
    for (int i = 0; i < 3000; i++)
        make_file(fRoot + "/many/" + std::to_string(i) + ".mp3", "audio/mpeg");
    Open();
    const Seen before = Look();
    // There is no wait between the drop and the keys, on purpose: both keys must be queued while
    // the window is still occupied.
    ASSERT_EQ(fDisplay.DropRefs(fWindow, fList, {fRoot + "/many"}), B_OK);
    ASSERT_EQ(fDisplay.KeyDown(fWindow, B_END, 0), B_OK);
    ASSERT_EQ(fDisplay.KeyDown(fWindow, 'z', B_COMMAND_KEY), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    Seen undone = before;
    undone.redo = true;
    // The undo also gives back the selection from before the drop, so nothing that End did to it
    // remains.
    EXPECT_EQ(Look(), undone);
    Key('Z', B_COMMAND_KEY | B_SHIFT_KEY);
    const Seen redone = Look();
    // 3000 dropped songs and the first one.
    EXPECT_EQ(redone.rows.size(), 3001u);
    EXPECT_TRUE(redone.selection.empty()) << "the selection as the drop left it: End came after the step";
}

// Letters and digits typed less than a second apart find the next song whose file name begins
// with them, in either case; a longer pause starts a new search after the song found.
TEST_F(WindowTest, TypingFindsTheNextSongByItsFileName)
{
    make_folder(fRoot + "/b");
    fSongs = {Song("Alpha.mp3"), Song("track one.mp3"), Song("b/Tr2.mp3"), Song("Beta.mp3"), Song("Trio.mp3"),
        Song("Take.mp3")};
    Open();
    struct Key {
        const char* bytes;
        int64 after;   // microseconds after the key before it
    };
    // A first letter looks from the row after the selected one, while a further letter tries the
    // row already found before going on. So t, r stays on row 1, "track one", although "Tr2" fits
    // too, and i then moves to row 4, "Trio". After a pause t counts as a first letter again and
    // goes from row 1 to row 2. The search wraps: from row 5 a finds row 0.
    struct Case {
        const char* name;
        int32 selectedFirst;   // -1: none
        std::vector<Key> keys;
        int32 found;           // the one selected row afterwards; -1: the selection as it was
    } cases[] = {
        {"tr", -1, {{"t", 0}, {"r", 100000}}, 1},
        {"TRI", -1, {{"T", 0}, {"R", 100000}, {"I", 900000}}, 4},
        {"t, pause, t", -1, {{"t", 0}, {"t", 1500000}}, 2},
        {"a file name, not a folder", -1, {{"b", 0}}, 3},
        {"a digit goes on", -1, {{"t", 0}, {"r", 1000}, {"2", 1000}}, 2},
        {"a space goes on", -1, {{"t", 0}, {"r", 1000}, {"a", 1000}, {"c", 1000}, {"k", 1000}, {" ", 1000}, {"o", 1000}}, 1},
        {"nothing begins so", 3, {{"q", 0}}, -1},
        {"a space alone is no search", 3, {{" ", 0}}, -1},
        {"from the end on from the top", 5, {{"a", 0}}, 0},
        {"the next after the selected one", 1, {{"t", 0}}, 2},
    };
    // The time is written into each message, in microseconds, so the pauses are exact and the test
    // need not sleep through them.
    int64 when = 1000000000;
    for (const Case& c : cases) {
        fDisplay.ClickRow(fWindow, fList, c.selectedFirst >= 0 ? c.selectedFirst : 100);   // below the rows: none
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        const std::vector<int32> before = fDisplay.ListSelection(fWindow, fList);
        // Ten seconds, well over the one second that parts two searches. Without it the first
        // letter of a case would be added to the last case's word.
        when += 10000000;   // long after the last case's keys
        for (const Key& key : c.keys) {
            when += key.after;
            BMessage typed(B_KEY_DOWN);
            typed.AddString("bytes", key.bytes);
            typed.AddInt32("modifiers", 0);
            typed.AddInt64("when", when);
            ASSERT_EQ(BLooper::PostTo(fWindow, -1, typed), B_OK);
        }
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        // A search that finds nothing leaves the selection as it was, and does not clear it.
        EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), c.found >= 0 ? std::vector<int32>{c.found} : before) << c.name;
        EXPECT_EQ(Enabled("Play"), c.found >= 0 || !before.empty()) << c.name;
    }
    // Backspace and Delete keep their commands, in a search or not.
    fDisplay.KeyDown(fWindow, "t");
    fDisplay.KeyDown(fWindow, B_DELETE);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // The t found one song and Delete removed it: five of the six remain. The letter before it did
    // not turn Delete into part of the search.
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList).size(), 5u);
}

// Selected rows dragged within the list move, in their order, to the gap nearest to where they
// are let go, and stay the selection; a drop on themselves changes nothing, and is no step.
TEST_F(UndoTest, DraggedRowsMoveToTheGapTheyAreDroppedAt)
{
    const std::vector<std::string> songs = {Song("P.mp3"), Song("Q.mp3"), Song("R.mp3"), Song("S.mp3"), Song("T.mp3"),
        Song("U.mp3")};
    const float row = fDisplay.GetMetrics().listRowHeight;
    // Gap n lies above row n. A drop at 5 * row + 2 is nearest to gap 5, between T and U. At 3 *
    // row - 3 it is gap 3, above S, but S is being dragged itself, so the rows go before T, the
    // next one that stays. Far below the last row the gap is the end of the list.
    struct Case {
        const char* name;
        std::vector<int32> selected;
        float y;                  // where they are let go, in the list
        const char* after;        // '*' for selected
    } cases[] = {
        {"two from the top to below the fifth", {0, 1}, 5 * row + 2, "R S T P* Q* U"},
        {"apart, to the top", {1, 3}, 0.3f * row, "Q* S* P R T U"},
        {"past the last row", {1, 3}, 40 * row, "P R T U Q* S*"},
        {"on a dragged row: before the next one not dragged", {1, 3}, 3 * row - 3, "P R Q* S* T U"},
        {"on themselves", {1, 2}, 2 * row, "P Q* R* S T U"},
    };
    for (const Case& c : cases) {
        fSongs = songs;
        Open();
        for (int32 selected : c.selected)
            fDisplay.ClickRow(fWindow, fList, selected, B_PRIMARY_MOUSE_BUTTON, B_COMMAND_KEY);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        // A press on a selected row keeps the others selected while it may still be a drag.
        ASSERT_EQ(fDisplay.MouseDown(fWindow, fList, BPoint(2, c.selected.front() * row + row / 2)), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), c.selected) << c.name;
        ASSERT_EQ(fDisplay.DragRows(fWindow, fList, BPoint(20, c.y)), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        std::string layout;
        const Seen seen = Look();
        for (size_t i = 0; i < seen.rows.size(); i++) {
            const bool selected = std::find(seen.selection.begin(), seen.selection.end(), int32(i)) != seen.selection.end();
            layout += (i ? " " : "") + seen.rows[i].substr(seen.rows[i].rfind('/') + 1, 1) + (selected ? "*" : "");
        }
        EXPECT_EQ(layout, c.after) << c.name;
        // The name is made a string because comparing two char pointers would compare addresses.
        // Only the drop on themselves leaves the order P Q R S T U and so adds nothing to undo.
        EXPECT_EQ(seen.undo, std::string(c.name) != "on themselves") << c.name;
        // The dragged rows stay selected in every case, also when nothing moved, so Play stays on.
        EXPECT_TRUE(seen.play) << c.name;
        Close();
    }
}

// A press and release on one of several selected rows, with no drag between, selects it alone.
TEST_F(UndoTest, AClickOnASelectedRowSelectsItAloneWhenTheButtonComesUp)
{
    fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
    Open();
    Key('a', B_COMMAND_KEY);
    const float row = fDisplay.GetMetrics().listRowHeight;
    // 1.5 rows down is the middle of row 1, and 2.5 below is the middle of row 2. The press alone
    // changes nothing, since it may still become a drag.
    ASSERT_EQ(fDisplay.MouseDown(fWindow, fList, BPoint(2, row * 1.5f)), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), (std::vector<int32>{0, 1, 2}));
    // Let go over another row: no click of either.
    ASSERT_EQ(fDisplay.MouseUp(fWindow, fList, BPoint(2, row * 2.5f)), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), (std::vector<int32>{0, 1, 2}));
    // Press and release on the same row, with all three still selected from before. This is the
    // click that leaves row 1 alone selected.
    ASSERT_EQ(fDisplay.ClickRow(fWindow, fList, 1), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListSelection(fWindow, fList), std::vector<int32>{1});
}

// Drops the kit cannot place as the person saw them change nothing: rows that went while they
// were dragged, a version no longer known, a drop without rows.
TEST_F(UndoTest, DropsOfRowsGoneOrOfVersionsGoneChangeNothing)
{
    fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3"), Song("d.mp3")};
    Open();
    const float row = fDisplay.GetMetrics().listRowHeight;
    fDisplay.ClickRow(fWindow, fList, 0);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // Deleted (by a key the window takes first) while the drag of the same row went on: the
    // screen is held, so that the drag starts from the rows as they were before the key.
    fDisplay.HoldDrawing(true);
    ASSERT_EQ(fDisplay.KeyDown(fWindow, B_DELETE), B_OK);
    // The result is kept and asserted only after drawing has gone on, so that a drag that fails
    // does not leave the display held.
    const status_t dragged = fDisplay.DragRows(fWindow, fList, BPoint(2, 3 * row));
    fDisplay.HoldDrawing(false);
    ASSERT_EQ(dragged, B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // Row 0 is now b, and it is selected. The drag was of row 0 while that was still a. Taken by
    // its number alone it would have moved b to the end of the list; b still being in row 0 shows
    // that it did not.
    const Seen removed = Look();
    ASSERT_EQ(removed.rows.size(), 3u);
    EXPECT_EQ(removed.selection, std::vector<int32>{0});

    BMessage unknown(kit::kRowsDropped);
    unknown.AddPoint("where", BPoint(2, 3 * row));
    // A version far beyond any this window has reached. Row 1 exists, so it is the version alone
    // that makes the drop void.
    unknown.AddInt64(kit::kRowsVersionField, 1000000);
    unknown.AddInt64(kit::kDraggedRowsField, 1);
    ASSERT_EQ(BLooper::PostTo(fWindow, fList, unknown), B_OK);
    BMessage empty(kit::kRowsDropped);
    empty.AddPoint("where", BPoint(2, 3 * row));
    ASSERT_EQ(BLooper::PostTo(fWindow, fList, empty), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // The whole state is compared: Redo has not been touched, and the selection is still on b.
    EXPECT_EQ(Look(), removed);
    // The Undo of the Delete, the one step, still gives the row back.
    Key('z', B_COMMAND_KEY);
    EXPECT_EQ(Look().rows, std::vector<std::string>(fSongs.begin(), fSongs.end()));
}

// Ctrl+S is the Save button's: nothing while the button is off, the save panel once it is on.
TEST_F(WindowTest, CtrlSPressesSaveOnlyWhenItCanBePressed)
{
    Open();
    EXPECT_FALSE(Enabled("Save"));
    ASSERT_EQ(fDisplay.KeyDown(fWindow, 's', B_COMMAND_KEY), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // The count is of panels opened and not of those now open, so a panel that opened and closed
    // again would be noticed.
    EXPECT_EQ(fDisplay.PanelOpenCount(), 0);

    fDisplay.DropRefs(fWindow, fList, {Song("a.mp3")});
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_TRUE(Enabled("Save"));
    ASSERT_EQ(fDisplay.KeyDown(fWindow, 's', B_COMMAND_KEY), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    EXPECT_EQ(fDisplay.Panels().front().request.mode, B_SAVE_PANEL);
    ASSERT_EQ(fDisplay.CancelPanel(0), B_OK);
    // With Shift it is no shortcut of ours.
    ASSERT_EQ(fDisplay.KeyDown(fWindow, 'S', B_COMMAND_KEY | B_SHIFT_KEY), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // Still 1, the one cancelled above: the key with Shift opened none.
    EXPECT_EQ(fDisplay.PanelOpenCount(), 1);
}

// Backspace and Delete are carried out inside the key's handling: the list's own
// MessageReceived sees 'remv' while KeyDown is still running.
class KeyWatchingList : public SongListView {
public:
    // The list is in no window, so a command that was posted would have no looper to carry it.
    // Only a direct call can reach MessageReceived.
    KeyWatchingList() : SongListView(BRect(0, 0, 100, 100)) {}
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        fInKey = true;
        SongListView::KeyDown(bytes, numBytes);
        fInKey = false;
    }
    void MessageReceived(BMessage* message) override
    {
        // What is stored is whether a key was being handled at that moment. One true means one
        // removal inside KeyDown, a false would be a removal outside it, and an empty vector is no
        // removal.
        if (message->what == kRemoveSelected)
            fRemoves.push_back(fInKey);
        SongListView::MessageReceived(message);
    }
    bool fInKey = false;
    std::vector<bool> fRemoves;
};

TEST(SongListKeys, BackspaceAndDeleteRemoveByADirectCall)
{
    Watchdog watchdog;
    KeyWatchingList list;
    struct Case {
        char key;
        bool removes;
    } cases[] = {{B_BACKSPACE, true}, {B_DELETE, true}, {'x', false}, {B_DOWN_ARROW, false}};
    for (const Case& c : cases) {
        list.fRemoves.clear();
        // The bytes end in a zero as a string does, but the length passed is 1 and does not count
        // it.
        const char bytes[] = {c.key, 0};
        list.KeyDown(bytes, 1);
        EXPECT_EQ(list.fRemoves, c.removes ? std::vector<bool>{true} : std::vector<bool>{}) << int(c.key);
    }
}

// Where each message was carried out, in order: by the window itself or by the song list.
class DispatchLog : public PlayWindow {
public:
    using PlayWindow::PlayWindow;
    // Called by the window's looper for every message before it is carried out, and with the
    // handler it is meant for. This is the one place that sees both the window's messages and the
    // list's, in their common order.
    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        if (message->what == kMoveUp || message->what == kSortByTitle || message->what == 'tst!') {
            std::lock_guard<std::mutex> lock(fMutex);
            fLog.emplace_back(message->what, handler == SongList() ? "list" : handler == this ? "window" : "other");
        }
        PlayWindow::DispatchMessage(message, handler);
    }
    std::vector<std::pair<uint32, std::string>> Log()
    {
        // The test's thread reads while the window's thread may be adding. A copy is returned, so
        // the caller can compare it without holding the mutex.
        std::lock_guard<std::mutex> lock(fMutex);
        return fLog;
    }

private:
    std::mutex fMutex;
    std::vector<std::pair<uint32, std::string>> fLog;
};

// The end of the window's chain of handlers: what the window passed on to its base class.
class ChainEnd : public BHandler {
public:
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // The message is copied because the looper deletes the original once it has been
        // dispatched.
        fReceived.push_back(*message);
    }
    std::vector<BMessage> Received()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fReceived;
    }

private:
    std::mutex fMutex;
    std::vector<BMessage> fReceived;
};

TEST_F(WindowTest, ListCommandsFollowTheCurrentMessageInOrderAndOtherCodesGoToTheBase)
{
    // Declared before the window, and the test ends with Close, so the handler outlives the window
    // whose chain it ends.
    ChainEnd end;
    auto* window = new DispatchLog(BRect(286.5, 258.5, 736.5, 508.5));
    window->SetNextHandler(&end);
    window->Show();
    // The window was not made by Open, so the fixture is told of it here. The helpers used below,
    // such as Close, go by these fields.
    fThread = window->Thread();
    fWindow = window->LooperToken();
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));

    // All three queued before the window takes any, so that the list's turn comes after them.
    BMessage other('tst!');
    other.AddString("kept", "as sent");
    window->Lock();
    window->PostMessage(kMoveUp);
    window->PostMessage(kSortByTitle);
    window->PostMessage(&other);
    window->Unlock();
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    using Entry = std::pair<uint32, std::string>;
    // Each command stands here twice. The window takes it first and posts it on to the list, so it
    // comes behind what was already queued, and the two keep their order. The third code is not
    // for the list and is dispatched once.
    EXPECT_EQ(window->Log(), (std::vector<Entry>{{kMoveUp, "window"}, {kSortByTitle, "window"}, {'tst!', "window"},
                                 {kMoveUp, "list"}, {kSortByTitle, "list"}}));
    std::vector<BMessage> passed = end.Received();
    ASSERT_EQ(passed.size(), 1u);
    // Only this one went past the window, and with its string "kept" still in it: the message is
    // handed on whole and not merely its code.
    EXPECT_EQ(passed[0], other);

    // While the about box waits for "Cool", so do the commands.
    window->PostMessage(kAbout);
    ASSERT_EQ(AlertText(), "Tunestrand\n\nWritten by the Tunestrand authors.\n"
                           "To get in touch, see the README that comes with Tunestrand.");
    kit::AlertRequest about = fDisplay.Alerts().front().request;
    EXPECT_EQ(about.title, "about");
    EXPECT_EQ(about.buttons, std::vector<std::string>{"Cool"});
    EXPECT_EQ(about.type, B_INFO_ALERT);
    window->PostMessage(kMoveUp);
    // Time enough for a command that wrongly ran to be logged. The five are the three messages to
    // the window and the two to the list from above.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(window->Log().size(), 5u) << "a command ran under the about box";
    ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    // The waiting Move Up now adds two entries, one for the window and one for the list.
    EXPECT_EQ(window->Log().size(), 7u);
    Close();
}

// Every way of closing stores the frame; the next window opens where the last one was left.
TEST_F(WindowTest, EveryWayOfClosingStoresTheFrameForTheNextWindow)
{
    struct Case {
        const char* way;
        BPoint leftTop;
        BPoint size;
    } cases[] = {
        {"Quit", BPoint(40, 30), BPoint(500, 300)},
        {"Cancel", BPoint(120.5, 60), BPoint(520, 290)},
        {"close box", BPoint(0, 0), BPoint(600, 320)},
        {"B_QUIT_REQUESTED", BPoint(300, 200), BPoint(620, 330)},
    };
    // The first window finds nothing stored and takes the default. After that each round expects
    // what the round before it left, so the cases depend on their order.
    BRect expected(286.5, 258.5, 736.5, 508.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        PlayWindow* window = Open();
        EXPECT_EQ(fDisplay.Window(fWindow)->frame, expected) << "where the last window was left";
        ASSERT_EQ(fDisplay.MoveWindow(fWindow, c.leftTop), B_OK);
        ASSERT_EQ(fDisplay.ResizeWindow(fWindow, c.size.x, c.size.y), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        // The right and bottom edges are the corner plus the size: 40, 30 with 500 by 300 gives
        // 540, 330. The corner at 120.5 shows that half pixels are stored too.
        expected = BRect(c.leftTop.x, c.leftTop.y, c.leftTop.x + c.size.x, c.leftTop.y + c.size.y);
        ASSERT_EQ(fDisplay.Window(fWindow)->frame, expected);
        if (std::string(c.way) == "Quit")
            fDisplay.KeyDown(fWindow, 'q', B_COMMAND_KEY);
        else if (std::string(c.way) == "Cancel")
            fDisplay.Click(fWindow, "Cancel");
        else if (std::string(c.way) == "close box")
            fDisplay.CloseBox(fWindow);
        else
            window->PostMessage(B_QUIT_REQUESTED);
        // The frame is written as part of closing, so the preferences are read only once the
        // window is gone.
        ASSERT_TRUE(WaitClosed());
        Preferences stored;
        BRect winsize;
        ASSERT_EQ(stored.FindRect("winsize", &winsize), B_OK);
        EXPECT_EQ(winsize, expected);
    }
}

TEST_F(WindowTest, ClosingChangesTheFrameAloneAndKeepsWhatAnotherWindowSaved)
{
    Open();
    {
        // Saved while the window is open, after it has read its own preferences. Were it to write
        // back all it knew at its opening, these two values would be lost.
        Preferences other;
        other.SetString("playlistdir", "/saved/by/another/");
        const bool on = true;
        other.SetBool("playonsave", on);
        ASSERT_EQ(other.Save(), B_OK);
    }
    const BRect frame = fDisplay.Window(fWindow)->frame;
    Close();
    Preferences stored;
    BRect winsize;
    BString folder;
    // It starts as false, so that true can come only from the stored value.
    bool play = false;
    ASSERT_EQ(stored.FindRect("winsize", &winsize), B_OK);
    EXPECT_EQ(winsize, frame);
    ASSERT_EQ(stored.FindString("playlistdir", &folder), B_OK);
    EXPECT_EQ(folder, "/saved/by/another/");
    ASSERT_EQ(stored.FindBool("playonsave", &play), B_OK);
    EXPECT_TRUE(play);
}

TEST_F(WindowTest, AStoredFrameNoScreenCanShowOpensAWindowOnTheScreen)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const BRect fallback(286.5, 258.5, 736.5, 508.5);
    // A size that is no usable number, or under one pixel, gives the default frame: -3e38 to 3e38
    // is finite at both ends, but its width overflows a float. Others are cut or moved as little
    // as possible: a frame at 3000, 2000 of 600 by 400 goes back until it ends at 1023, 767, so it
    // starts at 423, 367. One that reaches the screen at all stays, unless it is far too large:
    // 5100 wide becomes 1023 and keeps its left edge of -100.
    struct Case {
        const char* what;
        BRect stored;
        BRect opened;
    } cases[] = {
        {"not a number", BRect(nan, 10, 460, 260), fallback},
        {"infinite", BRect(0, 0, inf, 250), fallback},
        {"wider than a float holds", BRect(-3e38f, 0, 3e38f, 250), fallback},
        {"turned inside out", BRect(0, 0, -100, -100), fallback},
        {"less than a pixel", BRect(10, 10, 10.5, 300), fallback},
        {"small, on the screen", BRect(10, 10, 20, 20), BRect(10, 10, 20, 20)},
        {"wholly off the screen", BRect(-5000, -5000, -4550, -4750), BRect(0, 0, 450, 250)},
        {"off past the far corner", BRect(3000, 2000, 3600, 2400), BRect(423, 367, 1023, 767)},
        {"partly off the screen", BRect(-200, 600, 250, 850), BRect(-200, 600, 250, 850)},
        {"larger than any screen", BRect(0, 0, 20000, 20000), BRect(0, 0, 1023, 767)},
        {"over two screens", BRect(0, 0, 2047, 767), BRect(0, 0, 2047, 767)},
        {"wider than the screen, partly on it", BRect(-100, 100, 1900, 350), BRect(-100, 100, 1900, 350)},
        {"wider than four screens", BRect(-100, 100, 5000, 350), BRect(-100, 100, 923, 350)},
        {"larger, and far off", BRect(1e9f, 1e9f, 1e9f + 5e6f, 1e9f + 5e6f), BRect(0, 0, 1023, 767)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Preferences prefs;
            // Each window stores its own frame as it closes, so the rectangle has to be written
            // anew for every case.
            prefs.SetRect("winsize", c.stored);
            ASSERT_EQ(prefs.Save(), B_OK);
        }
        Open();
        kit::WindowState state = *fDisplay.Window(fWindow);
        EXPECT_EQ(state.frame, c.opened);
        // The limits come from the frame as corrected. For the stored 20000 by 20000 the least
        // width is 1023 and the greatest 3069; taken from the stored size they would not let the
        // window fit its screen.
        EXPECT_EQ(state.minWidth, c.opened.Width());
        EXPECT_EQ(state.maxWidth, 3 * c.opened.Width());
        // Usable: it takes input and closes as any window does.
        fDisplay.Click(fWindow, "Cancel");
        EXPECT_TRUE(WaitClosed());
        Close();
    }
}

} // namespace
