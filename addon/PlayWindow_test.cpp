// The main window on the headless display: the whole start through process_refs, the layout
// element by element, the menus, and the song list's input.
#include <atomic>
#include <thread>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "Bitmap.h"
#include "Display.h"
#include "HeadlessDisplay.h"
#include "IconBits.h"
#include "Looper.h"
#include "Messenger.h"
#include "Menu.h"
#include "OS.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "SongListView.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;
using kit::ViewKind;

// Remembers how many rows the list had when the window was first put on the screen.
class FirstSightDisplay : public kit::HeadlessDisplay {
public:
    ~FirstSightDisplay() override { StopDrawing(); }
    void OpenWindow(const kit::WindowState& window, const std::vector<kit::ViewState>& views) override
    {
        for (const kit::ViewState& view : views) {
            if (view.kind == ViewKind::ListView && view.list.rows)
                fRowsAtOpening = view.list.rows->Count();
        }
        kit::HeadlessDisplay::OpenWindow(window, views);
    }
    std::atomic<int32> fRowsAtOpening{-1};
};

// Notes the commands that reach the window itself.
class WatchedWindow : public PlayWindow {
public:
    using PlayWindow::PlayWindow;
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'play' || message->what == B_SIMPLE_DATA)
            fSeen.push_back(message->what);
        PlayWindow::MessageReceived(message);
    }
    std::vector<uint32> fSeen;   // read with the window locked
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        make_folder(fDir / "m");
        fRoot = real_path(fDir / "m");
        kit::set_display(&fDisplay);
    }
    void TearDown() override
    {
        if (fWindow != 0 && fDisplay.Window(fWindow)) {
            fDisplay.CloseBox(fWindow);
            EXPECT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return !d.Window(fWindow); }));
        }
        // No window thread outlives the test.
        if (fThread >= 0)
            wait_for_thread(fThread, nullptr);
        kit::set_display(nullptr);
    }

    std::string Song(const std::string& leaf)
    {
        make_file(fRoot + "/" + leaf, "audio/mpeg");
        return fRoot + "/" + leaf;
    }
    // Shows a window of our own (not through process_refs) and waits until it is on screen.
    WatchedWindow* Open(BRect frame = BRect(286.5, 258.5, 736.5, 508.5))
    {
        auto* window = new WatchedWindow(frame);
        for (const std::string& path : fSongs)
            window->AddSongs(entry_ref(path));
        window->Lock();
        window->Show();
        fThread = window->Thread();
        window->Unlock();
        EXPECT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.FindWindow("Tunestrand") != 0; }));
        fWindow = fDisplay.FindWindow("Tunestrand");
        fList = fDisplay.FindView(fWindow, ViewKind::ListView);
        return window;
    }
    bool Enabled(const std::string& label) const { return fDisplay.View(fWindow, fDisplay.FindView(fWindow, label))->enabled; }
    BRect Frame(int32 view) const { return fDisplay.View(fWindow, view)->frame; }
    BRect Frame(const std::string& label) const { return Frame(fDisplay.FindView(fWindow, label)); }
    BRect InWindow(int32 view) const { return *fDisplay.FrameInWindow(fWindow, view); }

    Watchdog fWatchdog;
    TempDir fDir;
    std::string fRoot;
    FirstSightDisplay fDisplay;
    std::vector<std::string> fSongs;
    int32 fWindow = 0;
    int32 fList = 0;
    thread_id fThread = -1;
};

TEST_F(WindowTest, ProcessRefsFillsTheListFirstAndReturnsWhenTheWindowCloses)
{
    const std::string one = Song("one.mp3");
    make_folder(fRoot + "/f");
    const std::string inFolder = Song("f/in.mp3");
    const std::string two = Song("two.mp3");

    BMessage selection(B_REFS_RECEIVED);
    for (const std::string& path : {one, fRoot + "/f", two, one}) {
        entry_ref ref(path);
        selection.AddRef("refs", &ref);
    }
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        process_refs(entry_ref(fRoot), &selection, nullptr);
        returned = true;
    });

    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.FindWindow("Tunestrand") != 0; }));
    fWindow = fDisplay.FindWindow("Tunestrand");
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_EQ(fDisplay.fRowsAtOpening, 4) << "the list is full before the window is first shown";
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), (std::vector<std::string>{one, inFolder, two, one}));
    EXPECT_EQ(fDisplay.Window(fWindow)->frame, BRect(286.5, 258.5, 736.5, 508.5));
    EXPECT_TRUE(Enabled("Save"));
    EXPECT_FALSE(Enabled("Play"));

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "process_refs returned while the window was open";
    fDisplay.CloseBox(fWindow);
    EXPECT_TRUE(eventually([&] { return returned.load(); }, std::chrono::milliseconds(2000)));
    caller.join();
    fWindow = 0;
}

TEST_F(WindowTest, WithoutRefsTheListIsEmptyAndPlayAndSaveAreOff)
{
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
    caller.join();
    EXPECT_FALSE(fDisplay.Window(fWindow));
    fWindow = 0;
}

TEST_F(WindowTest, DefaultLayoutElementByElement)
{
    Open();
    const int32 menuBar = fDisplay.FindView(fWindow, ViewKind::MenuBar);
    const int32 background = fDisplay.FindView(fWindow, ViewKind::Plain, 0);
    const int32 icon = fDisplay.FindView(fWindow, ViewKind::Plain, 1);
    const int32 scroll = fDisplay.FindView(fWindow, ViewKind::ScrollView);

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
    BBitmap picture(BRect(0, 0, 31, 31), B_CMAP8);
    picture.SetBits(IconBits, sizeof(IconBits), 0, B_CMAP8);
    EXPECT_EQ(*bitmap, picture.ArgbPixels());

    kit::WindowState state = *fDisplay.Window(fWindow);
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
        prefs.SetRect("winsize", BRect(100, 80, 700, 480));
        ASSERT_EQ(prefs.Save(), B_OK);
    }
    Open();
    kit::WindowState state = *fDisplay.Window(fWindow);
    EXPECT_EQ(state.frame, BRect(100, 80, 700, 480));
    EXPECT_EQ(state.minWidth, 600);
    EXPECT_EQ(state.maxWidth, 1800);
    EXPECT_EQ(state.minHeight, 382);
    EXPECT_EQ(state.maxHeight, 1146);
    EXPECT_EQ(InWindow(fList), BRect(10, 10 + 18, 576, 332 + 18));
}

TEST_F(WindowTest, ResizingMovesTheBottomRowAndClosingStoresTheFrame)
{
    Open();
    ASSERT_EQ(fDisplay.ResizeWindow(fWindow, 700, 300), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return d.Window(fWindow)->frame.Width() == 700; }));
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));

    const int32 icon = fDisplay.FindView(fWindow, ViewKind::Plain, 1);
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

    const BRect frame = fDisplay.Window(fWindow)->frame;
    fDisplay.CloseBox(fWindow);
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return !d.Window(fWindow); }));
    fWindow = 0;
    Preferences stored;
    BRect winsize;
    ASSERT_EQ(stored.FindRect("winsize", &winsize), B_OK);
    EXPECT_EQ(winsize, frame);
}

TEST_F(WindowTest, MenusHoldEveryItemWithItsCommandAndShortcut)
{
    auto* window = new PlayWindow(BRect(0, 0, 450, 250));
    struct Item {
        const char* label;
        uint32 command;
        char shortcut;
        uint32 modifiers;
    };
    const std::vector<Item> file = {
        {"About Tunestrand", 'abot', 0, 0}, {"Preferences...", 'prfs', 'P', 0}, {nullptr, 0, 0, 0},
        {"Quit", B_QUIT_REQUESTED, 'Q', 0}};
    const std::vector<Item> playlist = {
        {"Move Up", 'mvup', B_UP_ARROW, 0}, {"Move Down", 'mvdn', B_DOWN_ARROW, 0}, {"Remove", 'remv', 0, 0},
        {"Clear All", 'cler', 'L', 0}, {nullptr, 0, 0, 0}, {"Sort By Path", 'srtp', 'T', 0},
        {"Sort By Title", 'srtt', 'T', B_SHIFT_KEY}, {"Randomize", 'rand', 'R', 0}, {nullptr, 0, 0, 0},
        {"Play Selected", 'play', 'Y', 0}};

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
        ASSERT_EQ(menu->CountItems(), static_cast<int32>(items.size())) << menus[m].first;
        for (size_t i = 0; i < items.size(); i++) {
            BMenuItem* item = menu->ItemAt(static_cast<int32>(i));
            if (items[i].label == nullptr) {
                EXPECT_TRUE(item->IsSeparator()) << menus[m].first << " " << i;
                continue;
            }
            uint32 modifiers = 0;
            EXPECT_STREQ(item->Label(), items[i].label);
            ASSERT_NE(item->Message(), nullptr) << items[i].label;
            EXPECT_EQ(item->Message()->what, items[i].command) << items[i].label;
            EXPECT_EQ(item->Shortcut(&modifiers), items[i].shortcut) << items[i].label;
            EXPECT_EQ(modifiers, items[i].modifiers) << items[i].label;
        }
    }
    window->Lock();
    window->Quit();
}

class ListInput : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
        fPlayWindow = Open();
    }
    std::vector<int32> Selection() const { return fDisplay.ListSelection(fWindow, fList); }

    WatchedWindow* fPlayWindow = nullptr;
};

TEST_F(ListInput, SecondaryButtonOpensTheMenuWithoutSelecting)
{
    fDisplay.ClickRow(fWindow, fList, 0);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    ASSERT_EQ(Selection(), std::vector<int32>{0});

    for (int round = 0; round < 2; round++) {
        const int32 before = fDisplay.PopUpCount();
        fDisplay.ClickRow(fWindow, fList, 2, B_SECONDARY_MOUSE_BUTTON);
        ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.PopUpCount() == before + 1; }));
        auto popUp = fDisplay.PopUp();
        ASSERT_TRUE(popUp);
        std::vector<std::string> labels;
        for (const kit::MenuItemState& item : popUp->request.items) {
            labels.push_back(item.label);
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
    EXPECT_EQ(fPlayWindow->fSeen, std::vector<uint32>{'play'});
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
    rows.insert(rows.end(), {inFolder, first, second});
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), rows);

    BMessage empty(B_SIMPLE_DATA);
    BMessenger(fPlayWindow->LooperToken(), fList).SendMessage(&empty);
    ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
    EXPECT_EQ(fDisplay.ListRows(fWindow, fList), rows);
    ASSERT_TRUE(fPlayWindow->Lock());
    EXPECT_TRUE(fPlayWindow->fSeen.empty()) << "the drop went on past the list";
    fPlayWindow->Unlock();
}

// Backspace and Delete are carried out inside the key's handling: the list's own
// MessageReceived sees 'remv' while KeyDown is still running.
class KeyWatchingList : public SongListView {
public:
    KeyWatchingList() : SongListView(BRect(0, 0, 100, 100)) {}
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        fInKey = true;
        SongListView::KeyDown(bytes, numBytes);
        fInKey = false;
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'remv')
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
        const char bytes[] = {c.key, 0};
        list.KeyDown(bytes, 1);
        EXPECT_EQ(list.fRemoves, c.removes ? std::vector<bool>{true} : std::vector<bool>{}) << int(c.key);
    }
}

} // namespace
