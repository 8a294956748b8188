// The Qt display on the offscreen platform, driven through the Display interface with
// hand-made window and view states; a real looper on its own thread receives what it posts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <limits>
#include <mutex>
#include <optional>

#include "Alert.h"
#include "AppDefs.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Looper.h"
#include "Messenger.h"
#include "Message.h"
#include "QtDisplay.h"
#include "QtListView.h"
#include "TestFiles.h"
#include "BurstWindow.h"
#include "BusyWatch.h"
#include "Button.h"
#include "Font.h"
#include "HeadlessTestSupport.h"
#include "HeldWindow.h"
#include "ListItem.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Messenger.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "SteppedBusyClock.h"
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "Window.h"
#include "WindowMailbox.h"

using namespace kit;

namespace {

// One display (and so one QApplication) for the whole binary, made on the main thread, on the
// offscreen platform unless a platform is named (QT_QPA_PLATFORM=xcb under Xvfb, to check the
// X11 path). Qt's own dialogs keep state in the user's configuration; here that is a fixture
// folder, never the real one.
QtDisplay& screen()
{
    static ts_test::TempDir home;
    static QtDisplay* display = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            qputenv(variable, QByteArray::fromStdString(home.Path()));
        return new QtDisplay();
    }();
    return *display;
}

using ts_test::off_display_thread;
using ts_test::pump;
using ts_test::pump_until;

struct Received {
    int32 handler = 0;   // -1: the looper itself
    BMessage message;
};

// A looper that keeps everything it is sent until it is told to stop. Views are handlers of
// its own, made before it runs, so that their tokens are live targets.
class Recorder : public BLooper {
public:
    explicit Recorder(int32 views) : BLooper("recorder")
    {
        for (int32 i = 0; i < views; i++) {
            fViews.push_back(std::make_unique<BHandler>());
            AddHandler(fViews.back().get());
        }
    }

    static constexpr uint32 kStop = 'stop';

    // Tells the recorder to stop and waits until its thread has ended; it needs nothing of Qt's
    // thread for that.
    static void Stop(Recorder* recorder)
    {
        thread_id thread = recorder->Thread();
        BLooper::PostTo(recorder->LooperToken(), -1, BMessage(kStop));
        wait_for_thread(thread, nullptr);
    }

    int32 View(int32 index) const { return fViews[static_cast<size_t>(index)]->Token(); }

    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        if (message->what == kStop) {
            Quit();
            return;
        }
        std::lock_guard<std::mutex> lock(fMutex);
        fReceived.push_back({handler == this ? -1 : handler->Token(), *message});
    }

    std::vector<Received> All() const
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fReceived;
    }

    void Forget()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fReceived.clear();
    }

    // The first message with this code, waiting for it while the Qt loop runs.
    std::optional<Received> WaitFor(uint32 what)
    {
        std::optional<Received> found;
        pump_until([&] {
            for (const Received& r : All()) {
                if (r.message.what == what) {
                    found = r;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Everything posted before a marker that the test posts now: after the marker has come,
    // nothing that was posted earlier can still be on its way.
    std::vector<Received> AllSoFar()
    {
        const uint32 marker = 'mark';
        BLooper::PostTo(LooperToken(), -1, BMessage(marker));
        EXPECT_TRUE(WaitFor(marker).has_value());
        std::vector<Received> before;
        for (const Received& r : All()) {
            if (r.message.what == marker)
                break;
            before.push_back(r);
        }
        Forget();
        return before;
    }

private:
    mutable std::mutex fMutex;
    std::vector<Received> fReceived;
    std::vector<std::unique_ptr<BHandler>> fViews;
};

ViewState make_view(int32 token, int32 parent, ViewKind kind, BRect frame, std::string label = {})
{
    ViewState view;
    view.token = token;
    view.parent = parent;
    view.kind = kind;
    view.frame = frame;
    view.label = std::move(label);
    return view;
}

std::shared_ptr<const ListStore> make_rows(int32 count, std::vector<int32> selected = {})
{
    std::vector<ListRow> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int32 i = 0; i < count; i++) {
        bool on = std::find(selected.begin(), selected.end(), i) != selected.end();
        rows.push_back(ListRow{std::make_shared<const std::string>("/music/song " + std::to_string(i) + ".mp3"), on});
    }
    return ListStore::Make(rows);
}

// A drag of a text/uri-list entering the window, moving and dropping at a point of it.
void send_drop(QWidget* window, const QByteArray& uris, QPoint at)
{
    QMimeData data;
    data.setData("text/uri-list", uris);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
}

// A window much like the main window: a background, a menu bar, a list in a scroll view,
// a label, buttons (one the default), a check box and a text field.
class QtDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fRecorder = new Recorder(9);
        fRecorder->Run();
        fWindow.token = fRecorder->LooperToken();
        fWindow.title = "Test window";
        fWindow.frame = BRect(100, 120, 549, 369);
        fWindow.flags = B_NOT_ZOOMABLE;
        int32* views[] = {&fBackground, &fMenuBar, &fScroll, &fList, &fLabel, &fButton, &fDefault, &fCheck, &fText};
        for (int32 i = 0; i < 9; i++)
            *views[i] = fRecorder->View(i);
    }

    void TearDown() override
    {
        screen().CloseWindow(fWindow.token);
        pump(20);
        // Qt's thread never takes a looper's lock: the recorder is asked to quit instead.
        Recorder::Stop(fRecorder);
    }

    std::vector<ViewState> Views() const
    {
        std::vector<ViewState> views;
        ViewState background = make_view(fBackground, 0, ViewKind::Plain, BRect(0, 18, 450, 268));
        background.hasViewColor = true;
        views.push_back(background);
        views.push_back(make_view(fScroll, fBackground, ViewKind::ScrollView, BRect(8, 8, 442, 184)));
        ViewState list = make_view(fList, fScroll, ViewKind::ListView, BRect(2, 2, 418, 174));
        list.list.rows = make_rows(200, {1, 3});
        list.focused = true;
        views.push_back(list);
        views.push_back(make_view(fLabel, fBackground, ViewKind::StringView, BRect(45, 192, 200, 217), "Tunestrand 1.2"));
        views.push_back(make_view(fButton, fBackground, ViewKind::Button, BRect(290, 199, 360, 220), "Cancel"));
        ViewState save = make_view(fDefault, fBackground, ViewKind::Button, BRect(367, 196, 443, 223), "Save");
        save.isDefault = true;
        views.push_back(save);
        views.push_back(make_view(fCheck, fBackground, ViewKind::CheckBox, BRect(10, 186, 140, 205), "Box"));
        ViewState text = make_view(fText, fBackground, ViewKind::TextControl, BRect(150, 186, 280, 207));
        text.text = "/music/";
        views.push_back(text);

        ViewState bar = make_view(fMenuBar, 0, ViewKind::MenuBar, BRect(0, 0, 450, 18));
        MenuItemState playlist;
        playlist.token = 50;
        playlist.label = "Playlist";
        MenuItemState byPath{51, "Sort By Path", false, true, 'T', 0, {}};
        MenuItemState byTitle{52, "Sort By Title", false, true, 'T', B_SHIFT_KEY, {}};
        MenuItemState up{53, "Move Up", false, true, B_UP_ARROW, 0, {}};
        playlist.items = {byPath, byTitle, up};
        bar.menus = {playlist};
        views.push_back(bar);
        return views;
    }

    QWidget* Open(const WindowState& window)
    {
        screen().OpenWindow(window, Views());
        QWidget* shown = nullptr;
        EXPECT_TRUE(pump_until([&] {
            shown = screen().WindowWidget(window.token);
            return shown && shown->isVisible();
        }));
        pump(20);
        return shown;
    }
    QWidget* Open() { return Open(fWindow); }

    QWidget* View(int32 token) const { return screen().ViewWidget(fWindow.token, token); }
    QtListView* List() const { return static_cast<QtListView*>(View(fList)); }

    ts_test::Watchdog fWatchdog;
    Recorder* fRecorder = nullptr;
    WindowState fWindow;
    int32 fBackground = 0, fMenuBar = 0, fScroll = 0, fList = 0, fLabel = 0, fButton = 0, fDefault = 0,
          fCheck = 0, fText = 0;
};

TEST_F(QtDisplayTest, WidgetsSitAtTheKitsFrames)
{
    QWidget* window = Open();
    ASSERT_NE(window, nullptr);
    // A kit rectangle covers its right and bottom pixels, so every Qt size is one more.
    EXPECT_EQ(window->geometry(), QRect(100, 120, 450, 250));
    EXPECT_EQ(window->windowTitle(), QString("Test window"));
    struct Expected {
        int32 token;
        QRect geometry;
    };
    int bar = static_cast<int>(screen().GetMetrics().scrollBarWidth);
    const Expected table[] = {
        {fBackground, QRect(0, 18, 451, 251)},
        {fMenuBar, QRect(0, 0, 451, 19)},
        {fScroll, QRect(8, 8, 435, 177)},
        // The list's own scroll bar stands in the strip right of the list's frame.
        {fList, QRect(2, 2, 417 + bar, 173)},
        {fLabel, QRect(45, 192, 156, 26)},
        {fButton, QRect(290, 199, 71, 22)},
        // The default button's frame holds its margin; the native button stands inside it.
        {fDefault, QRect(370, 199, 71, 22)},
        {fCheck, QRect(10, 186, 131, 20)},
        {fText, QRect(150, 186, 131, 22)},
    };
    for (const Expected& e : table) {
        QWidget* view = View(e.token);
        ASSERT_NE(view, nullptr) << e.token;
        EXPECT_EQ(view->geometry(), e.geometry) << "view " << e.token;
    }
    EXPECT_EQ(List()->viewport()->width(), 417);
    EXPECT_TRUE(static_cast<QPushButton*>(View(fDefault))->isDefault());
    EXPECT_FALSE(static_cast<QPushButton*>(View(fButton))->isDefault());
    EXPECT_EQ(static_cast<QLabel*>(View(fLabel))->text(), QString("Tunestrand 1.2"));
    EXPECT_EQ(static_cast<QLineEdit*>(View(fText))->text(), QString("/music/"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(QtDisplayTest, UpdatesMoveRelabelDisableHideAndRemoveViews)
{
    Open();
    ViewState cancel = make_view(fButton, fBackground, ViewKind::Button, BRect(300.4f, 180.6f, 370.4f, 201.6f), "Stop");
    cancel.enabled = false;
    ViewState label = make_view(fLabel, fBackground, ViewKind::StringView, BRect(45, 192, 200, 217), "<b>not bold</b>");
    label.hidden = true;
    screen().UpdateViews(fWindow.token, {cancel, label});
    ASSERT_TRUE(pump_until([&] { return !View(fButton)->isEnabled(); }));
    auto* button = static_cast<QPushButton*>(View(fButton));
    // Both edges round the same way: 300.4 -> 300, 370.4 -> 370; 180.6 -> 181, 201.6 -> 202.
    EXPECT_EQ(button->geometry(), QRect(300, 181, 71, 22));
    EXPECT_EQ(button->text(), QString("Stop"));
    EXPECT_FALSE(View(fLabel)->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(View(fLabel))->textFormat(), Qt::PlainText);

    screen().RemoveViews(fWindow.token, {fScroll});
    ASSERT_TRUE(pump_until([&] { return View(fScroll) == nullptr; }));
    EXPECT_EQ(View(fList), nullptr);   // went with its parent
    EXPECT_NE(View(fButton), nullptr);
}

TEST_F(QtDisplayTest, ControlsPostTheirMessagesToTheirViews)
{
    Open();
    QTest::mouseClick(View(fButton), Qt::LeftButton);
    auto invoked = fRecorder->WaitFor(B_CONTROL_INVOKED);
    ASSERT_TRUE(invoked);
    EXPECT_EQ(invoked->handler, fButton);
    fRecorder->Forget();

    QTest::mouseClick(View(fCheck), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));   // on the box
    invoked = fRecorder->WaitFor(B_CONTROL_INVOKED);
    ASSERT_TRUE(invoked);
    EXPECT_EQ(invoked->handler, fCheck);
    fRecorder->Forget();

    // Typing edits the field and reports each edit; Return commits.
    auto* edit = static_cast<QLineEdit*>(View(fText));
    edit->setFocus();
    edit->setCursorPosition(edit->text().size());
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    std::vector<Received> got = fRecorder->AllSoFar();
    std::vector<std::pair<uint32, std::string>> seen;
    for (const Received& r : got) {
        EXPECT_EQ(r.handler, fText);
        const char* text = "";
        r.message.FindString("text", &text);
        seen.emplace_back(r.message.what, text);
    }
    std::vector<std::pair<uint32, std::string>> expected = {
        {B_TEXT_CHANGED_INTERNAL, "/music/a"}, {B_TEXT_CHANGED_INTERNAL, "/music/ab"}, {B_CONTROL_INVOKED, "/music/ab"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(QtDisplayTest, TextFromTheKitIsShownWithoutEchoAndALateAcknowledgementKeepsTyping)
{
    Open();
    auto* edit = static_cast<QLineEdit*>(View(fText));
    ViewState text = make_view(fText, fBackground, ViewKind::TextControl, BRect(150, 186, 280, 207));
    text.text = "/other/";
    screen().UpdateViews(fWindow.token, {text});
    ASSERT_TRUE(pump_until([&] { return edit->text() == "/other/"; }));
    EXPECT_TRUE(fRecorder->AllSoFar().empty());

    // The user types two letters; the kit's answer to the first comes after the second.
    edit->setFocus();
    edit->setCursorPosition(edit->text().size());
    QTest::keyClicks(edit, "xy");
    text.text = "/other/x";
    screen().UpdateViews(fWindow.token, {text});
    pump();
    EXPECT_EQ(edit->text(), QString("/other/xy"));
    fRecorder->AllSoFar();

    // A folder whose name is not UTF-8: a letter typed after it leaves its bytes as they were.
    text.text = "/m/\xe9t\xe9/";
    screen().UpdateViews(fWindow.token, {text});
    ASSERT_TRUE(pump_until([&] { return edit->text().size() == 7; }));
    edit->setCursorPosition(edit->text().size());
    QTest::keyClicks(edit, "z");
    std::vector<Received> got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    const char* typed = "";
    got[0].message.FindString("text", &typed);
    EXPECT_EQ(std::string(typed), "/m/\xe9t\xe9/z");
}

TEST_F(QtDisplayTest, MenuShowsShortcutsAndPostsTheChosenItem)
{
    Open();
    auto* bar = static_cast<QMenuBar*>(View(fMenuBar));
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* menu = bar->actions().at(0)->menu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, QStringList({"Sort By Path\tCtrl+T", "Sort By Title\tCtrl+Shift+T", "Move Up\tCtrl+Up"}));
    // Shown, not bound: the kit decides what Ctrl+T means.
    EXPECT_TRUE(menu->actions().at(1)->shortcut().isEmpty());

    menu->actions().at(1)->trigger();
    auto chosen = fRecorder->WaitFor(B_MENU_INVOKED_INTERNAL);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->handler, -1);
    int32 item = 0;
    EXPECT_EQ(chosen->message.FindInt32("item", &item), B_OK);
    EXPECT_EQ(item, 52);
}

TEST_F(QtDisplayTest, KeysReachTheWindowInTheKitsTerms)
{
    Open();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string bytes;
        int32 kitModifiers;
    };
    const Key table[] = {
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "T", B_COMMAND_KEY | B_SHIFT_KEY},
        {Qt::Key_T, Qt::ControlModifier, "t", B_COMMAND_KEY},
        {Qt::Key_Up, Qt::ControlModifier, std::string(1, char(B_UP_ARROW)), B_COMMAND_KEY},
        {Qt::Key_Down, Qt::ShiftModifier, std::string(1, char(B_DOWN_ARROW)), B_SHIFT_KEY},
        {Qt::Key_Home, Qt::NoModifier, std::string(1, char(B_HOME)), 0},
        {Qt::Key_End, Qt::NoModifier, std::string(1, char(B_END)), 0},
        {Qt::Key_PageUp, Qt::NoModifier, std::string(1, char(B_PAGE_UP)), 0},
        {Qt::Key_PageDown, Qt::NoModifier, std::string(1, char(B_PAGE_DOWN)), 0},
        {Qt::Key_Backspace, Qt::NoModifier, std::string(1, char(B_BACKSPACE)), 0},
        {Qt::Key_Delete, Qt::ShiftModifier, std::string(1, char(B_DELETE)), B_SHIFT_KEY},
        {Qt::Key_Return, Qt::NoModifier, std::string(1, char(B_ENTER)), 0},
        {Qt::Key_A, Qt::AltModifier, "a", B_OPTION_KEY},
    };
    for (const Key& k : table) {
        // Sent to the list, the focus view: it leaves every key to the kit.
        QTest::keyClick(List(), k.key, k.modifiers);
        std::vector<Received> got = fRecorder->AllSoFar();
        ASSERT_EQ(got.size(), 1u) << k.bytes;
        EXPECT_EQ(got[0].message.what, uint32(B_KEY_DOWN));
        EXPECT_EQ(got[0].handler, -1);
        const char* bytes = "";
        int32 modifiers = -1;
        got[0].message.FindString("bytes", &bytes);
        got[0].message.FindInt32("modifiers", &modifiers);
        EXPECT_EQ(std::string(bytes), k.bytes);
        EXPECT_EQ(modifiers, k.kitModifiers) << k.bytes;
    }
    // A key on a focused button: Enter is the kit's (for the default button), not the button's.
    QTest::keyClick(View(fDefault), Qt::Key_Return);
    std::vector<Received> got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.what, uint32(B_KEY_DOWN));
}

TEST_F(QtDisplayTest, DroppedFilesArriveAsRefsWithTheExactBytes)
{
    QWidget* window = Open();
    auto drop = [&](const QByteArray& uris, QPoint at) { send_drop(window, uris, at); };
    // The list starts at (10, 28) in the window (background 18 + scroll view 8 + border 2).
    List()->verticalScrollBar()->setValue(32);
    drop("file:///music/a%20b.mp3\r\nfile:///music/%FF%FEname.ogg\r\n", QPoint(15, 38));
    std::vector<Received> got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.what, uint32(B_SIMPLE_DATA));
    EXPECT_EQ(got[0].handler, fList);
    entry_ref first, second, third;
    EXPECT_EQ(got[0].message.FindRef("refs", 0, &first), B_OK);
    EXPECT_EQ(got[0].message.FindRef("refs", 1, &second), B_OK);
    EXPECT_NE(got[0].message.FindRef("refs", 2, &third), B_OK);
    EXPECT_EQ(first.path, "/music/a b.mp3");
    EXPECT_EQ(second.path, "/music/\xff\xfename.ogg");
    BPoint where;
    EXPECT_EQ(got[0].message.FindPoint("where", &where), B_OK);
    EXPECT_EQ(where, BPoint(5, 10 + 32));

    // A drop on the background goes to the background; a drop without files posts nothing.
    drop("file:///music/c.mp3", QPoint(5, 240));
    got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handler, fBackground);
    drop("https://example.com/song.mp3\r\n# only a comment\r\n", QPoint(15, 38));
    EXPECT_TRUE(fRecorder->AllSoFar().empty());
}

// A drag of the list's selected rows carries them as files, each URI encoded byte for byte, and
// as the list's own rows; over the list it shows the line where they would go, and dropped there
// it asks the kit to move them (never to add them), naming the version shown.
TEST_F(QtDisplayTest, DraggedRowsAreFilesElsewhereAndAMoveOnTheList)
{
    QWidget* window = Open();
    QtListView* list = List();
    ViewState state = make_view(fList, fScroll, ViewKind::ListView, BRect(2, 2, 418, 174));
    std::vector<ListRow> rows;
    for (const char* path : {"/music/a b.mp3", "/music/caf\xc3\xa9 #1.ogg", "/music/c.mp3", "/music/d.mp3"})
        rows.push_back(ListRow{std::make_shared<const std::string>(path), false});
    rows[1].selected = rows[2].selected = true;
    state.list.rows = ListStore::Make(rows);
    screen().UpdateViews(fWindow.token, {state});
    ASSERT_TRUE(pump_until([&] { return list->CountRows() == 4; }));

    std::unique_ptr<QMimeData> data(list->DragData());
    EXPECT_EQ(data->data("text/uri-list").toStdString(), "file:///music/caf%C3%A9%20%231.ogg\r\nfile:///music/c.mp3\r\n");
    const std::vector<uint64> ids = list->OwnRows(data.get());
    EXPECT_EQ(ids, (std::vector<uint64>{state.list.rows->RowId(1), state.list.rows->RowId(2)}));

    // Over the list, just below the last row's middle: the line before the fourth... and at the end.
    const int row = list->RowHeight();
    const QPoint listAt = list->viewport()->mapTo(window, QPoint(20, 0));
    QDragEnterEvent enter(listAt, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(listAt + QPoint(0, 3 * row + 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    EXPECT_EQ(list->DropGap(), 3);
    QDragMoveEvent below(listAt + QPoint(0, 9 * row), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &below);
    EXPECT_EQ(list->DropGap(), 4);
    QImage drawn = list->viewport()->grab().toImage();
    const QColor line = list->palette().highlight().color();
    EXPECT_EQ(drawn.pixelColor(50, 4 * row), line) << "the line is drawn where the gap is";
    QDropEvent dropped(QPointF(listAt + QPoint(0, 3 * row + 2)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    EXPECT_EQ(list->DropGap(), -1) << "no line once dropped";
    std::vector<Received> got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.what, uint32(kRowsDropped));
    EXPECT_EQ(got[0].handler, fList);
    int64 version = -1, first = 0, second = 0, third = 0;
    got[0].message.FindInt64(kRowsVersionField, &version);
    EXPECT_EQ(version, int64(state.list.rows->Version()));
    EXPECT_EQ(got[0].message.FindInt64(kDraggedRowsField, 0, &first), B_OK);
    EXPECT_EQ(got[0].message.FindInt64(kDraggedRowsField, 1, &second), B_OK);
    EXPECT_NE(got[0].message.FindInt64(kDraggedRowsField, 2, &third), B_OK);
    EXPECT_EQ(uint64(first), ids[0]);
    EXPECT_EQ(uint64(second), ids[1]);
    BPoint where;
    got[0].message.FindPoint("where", &where);
    EXPECT_EQ(where, BPoint(20, float(3 * row + 2)));

    // Another list's rows (another window's) are files here: added, as any drop of files.
    QMimeData other;
    other.setData("text/uri-list", data->data("text/uri-list"));
    other.setData(QtListView::RowsFormat(), "12345 6 7");
    EXPECT_TRUE(list->OwnRows(&other).empty());
    send_drop(window, other.data("text/uri-list"), listAt + QPoint(0, row));
    got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.what, uint32(B_SIMPLE_DATA));
}

TEST_F(QtDisplayTest, PressesOnTheListCarryButtonsAndTheRowsY)
{
    Open();
    QtListView* list = List();
    list->verticalScrollBar()->setValue(40);
    // A right press reaches the kit as the secondary button, with y counted from row 0; Qt
    // opens no context menu of its own.
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(7, 20));
    QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(7, 20));
    std::vector<Received> got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message.what, uint32(B_MOUSE_DOWN));
    EXPECT_EQ(got[0].handler, fList);
    // The release follows, at its point in the same coordinates.
    EXPECT_EQ(got[1].message.what, uint32(B_MOUSE_UP));
    BPoint up;
    got[1].message.FindPoint("where", &up);
    EXPECT_EQ(up, BPoint(7, 60));
    BPoint where;
    int32 buttons = 0, clicks = 0, modifiers = -1;
    got[0].message.FindPoint("where", &where);
    got[0].message.FindInt32("buttons", &buttons);
    got[0].message.FindInt32("clicks", &clicks);
    got[0].message.FindInt32("modifiers", &modifiers);
    EXPECT_EQ(where, BPoint(7, 60));
    EXPECT_EQ(buttons, B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(modifiers, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A chord: the secondary pressed while the primary is held arrives with both.
    QMouseEvent chord(QEvent::MouseButtonPress, QPointF(3, 4), list->viewport()->mapToGlobal(QPointF(3, 4)),
        Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    QApplication::sendEvent(list->viewport(), &chord);
    got = fRecorder->AllSoFar();
    ASSERT_EQ(got.size(), 1u);
    got[0].message.FindInt32("buttons", &buttons);
    got[0].message.FindInt32("modifiers", &modifiers);
    EXPECT_EQ(buttons, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(modifiers, B_COMMAND_KEY);
}

TEST_F(QtDisplayTest, ListDrawsOnlyTheVisibleRowsAndHonoursScrollRequests)
{
    Open();
    QtListView* list = List();
    const int32 count = 100000;
    ViewState state = make_view(fList, fScroll, ViewKind::ListView, BRect(2, 2, 418, 174));
    state.list.rows = make_rows(count, {count - 1});
    state.list.scrollToRow = count - 1;
    state.list.scrollSerial = 1;
    screen().UpdateViews(fWindow.token, {state});
    ASSERT_TRUE(pump_until([&] { return list->CountRows() == count; }));
    int height = list->viewport()->height();
    int row = list->RowHeight();
    EXPECT_EQ(list->ScrollOffset(), count * row - height);   // the last row at the bottom
    list->grab();
    EXPECT_LE(list->RowsPaintedLast(), height / row + 2);
    EXPECT_GE(list->RowsPaintedLast(), height / row);

    // The same serial again is no new request: the user's scrolling stays.
    list->verticalScrollBar()->setValue(0);
    screen().UpdateViews(fWindow.token, {state});
    pump();
    EXPECT_EQ(list->ScrollOffset(), 0);
    state.list.scrollToRow = 500;
    state.list.scrollSerial = 2;
    screen().UpdateViews(fWindow.token, {state});
    ASSERT_TRUE(pump_until([&] { return list->ScrollOffset() != 0; }));
    EXPECT_EQ(list->ScrollOffset(), 501 * row - height);
}

TEST_F(QtDisplayTest, AFractionalFrameIsNotEchoedButRealMovesAndResizesAre)
{
    fWindow.frame = BRect(286.5f, 258.5f, 736.5f, 508.5f);
    QWidget* window = Open();
    EXPECT_EQ(window->geometry(), QRect(287, 259, 451, 251));
    EXPECT_TRUE(fRecorder->AllSoFar().empty());

    window->setGeometry(QRect(QPoint(300, 310), window->size()));
    auto moved = fRecorder->WaitFor(B_WINDOW_MOVED);
    ASSERT_TRUE(moved);
    BPoint where;
    moved->message.FindPoint("where", &where);
    EXPECT_EQ(where, BPoint(300, 310));
    fRecorder->Forget();

    window->resize(500, 300);
    auto resized = fRecorder->WaitFor(B_WINDOW_RESIZED);
    ASSERT_TRUE(resized);
    float width = 0, height = 0;
    resized->message.FindFloat("width", &width);
    resized->message.FindFloat("height", &height);
    EXPECT_EQ(width, 499);
    EXPECT_EQ(height, 299);
    fRecorder->Forget();

    // The kit's acknowledgement of the move does not move the window again, and the title
    // change that comes with the old frame does not pull it back.
    WindowState stale = fWindow;
    stale.title = "Renamed";
    screen().UpdateWindow(stale);
    pump();
    EXPECT_EQ(window->geometry().topLeft(), QPoint(300, 310));
    EXPECT_EQ(window->windowTitle(), QString("Renamed"));
    WindowState acknowledged = stale;
    acknowledged.frame = BRect(300, 310, 799, 609);
    screen().UpdateWindow(acknowledged);
    pump();
    EXPECT_EQ(window->geometry(), QRect(300, 310, 500, 300));
    EXPECT_TRUE(fRecorder->AllSoFar().empty());

    // A move of the kit's own is carried out, and not reported back.
    acknowledged.frame = BRect(50, 60, 549, 359);
    screen().UpdateWindow(acknowledged);
    ASSERT_TRUE(pump_until([&] { return window->geometry().topLeft() == QPoint(50, 60); }));
    pump();
    EXPECT_TRUE(fRecorder->AllSoFar().empty());
}

TEST_F(QtDisplayTest, TheCloseBoxAsksTheKitAndLeavesTheWindowOpen)
{
    QWidget* window = Open();
    window->close();
    auto asked = fRecorder->WaitFor(B_QUIT_REQUESTED);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->handler, -1);
    EXPECT_TRUE(window->isVisible());

    screen().CloseWindow(fWindow.token);
    ASSERT_TRUE(pump_until([&] { return screen().WindowWidget(fWindow.token) == nullptr; }));
}

TEST_F(QtDisplayTest, SizeLimitsAndFixedWindows)
{
    fWindow.minWidth = 449.5f;
    fWindow.maxWidth = 1350;
    fWindow.minHeight = 232;
    fWindow.maxHeight = 696;
    QWidget* window = Open();
    EXPECT_EQ(window->minimumSize(), QSize(450, 233));
    EXPECT_EQ(window->maximumSize(), QSize(1351, 697));

    WindowState fixed = fWindow;
    fixed.flags = B_NOT_ZOOMABLE | B_NOT_RESIZABLE;
    fixed.look = B_FLOATING_WINDOW_LOOK;
    screen().UpdateWindow(fixed);
    ASSERT_TRUE(pump_until([&] { return window->minimumSize() == window->maximumSize(); }));
    EXPECT_EQ(window->minimumSize(), QSize(450, 250));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(pump_until([&] { return window->isVisible(); }));
}

// A floating window that belongs to another stays above it as its transient, also after its
// flags change, and never becomes a widget child of it.
TEST_F(QtDisplayTest, AnOwnedFloatingWindowIsItsOwnersTransient)
{
    QWidget* owner = Open();
    auto* second = new Recorder(0);
    second->Run();
    WindowState floating;
    floating.token = second->LooperToken();
    floating.title = "Floating";
    floating.frame = BRect(361.5, 311, 661.5, 456);
    floating.look = B_FLOATING_WINDOW_LOOK;
    floating.flags = B_NOT_ZOOMABLE | B_NOT_RESIZABLE;
    floating.owner = fWindow.token;
    screen().OpenWindow(floating, {});
    QWidget* shown = nullptr;
    ASSERT_TRUE(pump_until([&] { return (shown = screen().WindowWidget(floating.token)) && shown->isVisible(); }));
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(shown->parentWidget(), nullptr);
    ASSERT_NE(shown->windowHandle(), nullptr);
    EXPECT_EQ(shown->windowHandle()->transientParent(), owner->windowHandle());

    floating.flags = B_NOT_ZOOMABLE | B_NOT_RESIZABLE | B_NOT_MINIMIZABLE;
    screen().UpdateWindow(floating);
    ASSERT_TRUE(pump_until([&] { return shown->isVisible() && !shown->windowFlags().testFlag(Qt::WindowMinimizeButtonHint); }));
    EXPECT_EQ(shown->windowHandle()->transientParent(), owner->windowHandle());

    screen().CloseWindow(floating.token);
    pump(20);
    Recorder::Stop(second);
}

// The answers of alerts, pop-ups and panels come through callbacks on the display's thread.
class Answers {
public:
    std::function<void(int32)> Index()
    {
        return [this](int32 index) { fIndices.push_back(index); };
    }
    std::function<void(const PanelAnswer&)> Panel()
    {
        return [this](const PanelAnswer& answer) { fPanels.push_back(answer); };
    }
    std::vector<int32> fIndices;
    std::vector<PanelAnswer> fPanels;
};

TEST_F(QtDisplayTest, AlertsKeepTheButtonOrderAndAnswerOnce)
{
    QWidget* window = Open();
    Answers answers;
    AlertRequest alert;
    alert.title = "About";
    alert.text = "<i>plain</i> text";
    alert.buttons = {"One", "Two", "Three"};
    alert.type = B_WARNING_ALERT;
    screen().OpenAlert(fWindow.token, alert, answers.Index());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pump_until([&] { return (box = ts_test::shown_top_level<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->parentWidget(), window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QStringList labels;
    for (QAbstractButton* b : buttons)
        labels << b->text();
    EXPECT_EQ(labels, QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(box->defaultButton()->text(), QString("Three"));

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return !answers.fIndices.empty(); }));
    pump();
    EXPECT_EQ(answers.fIndices, std::vector<int32>({1}));
}

TEST_F(QtDisplayTest, PopUpAnswersTheChosenIndexOrMinusOne)
{
    Open();
    Answers answers;
    PopUpRequest request;
    request.where = BPoint(200.4f, 150.6f);
    request.fontSize = 10;
    for (int32 i = 0; i < 4; i++) {
        MenuItemState item;
        item.token = 70 + i;
        item.label = "Item " + std::to_string(i);
        request.items.push_back(item);
    }
    screen().OpenPopUp(fWindow.token, request, answers.Index());
    QMenu* menu = nullptr;
    ASSERT_TRUE(pump_until([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    EXPECT_EQ(menu->pos(), QPoint(200, 151));
    // The kit's plain size is the desktop's menu font, as in the menu bar.
    EXPECT_EQ(menu->font().pointSizeF(), QApplication::font().pointSizeF());
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions().at(2)->trigger();
    menu->hide();
    ASSERT_TRUE(pump_until([&] { return !answers.fIndices.empty(); }));
    pump();
    EXPECT_EQ(answers.fIndices, std::vector<int32>({2}));

    screen().OpenPopUp(fWindow.token, request, answers.Index());
    ASSERT_TRUE(pump_until([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    menu->hide();
    ASSERT_TRUE(pump_until([&] { return answers.fIndices.size() == 2; }));
    pump();
    EXPECT_EQ(answers.fIndices, std::vector<int32>({2, -1}));
}

// A path too wide for its row keeps its start and its file name, cut in its folders; a name
// too wide itself is cut in its middle; one that fits stays whole.
TEST_F(QtDisplayTest, ElidedPathsShowTheirStartAndTheirFileName)
{
    screen();   // the application, and with it the fonts
    const QFontMetrics metrics(QApplication::font());
    const QString ellipsis(QChar(0x2026));
    const QString name = "/07 Song.flac";
    const QString path = "/home/someone/Music/A Very Long Folder Name For An Album/Disc One" + name;
    const int nameWidth = metrics.horizontalAdvance(name);
    struct Case {
        QString path;
        int width;
        bool whole, keepsName;
    } cases[] = {
        {path, metrics.horizontalAdvance(path), true, true},
        {path, metrics.horizontalAdvance(path) - 1, false, true},
        {path, nameWidth + metrics.horizontalAdvance("/hom" + ellipsis) + 10, false, true},
        {path, nameWidth / 2, false, false},
        {"no-slash-at-all-in-this-rather-long-name.flac", 60, false, false},
    };
    for (const Case& c : cases) {
        const QString shown = elided_path(c.path, metrics, c.width);
        const std::string what = c.path.toStdString() + " in " + std::to_string(c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << what;
        EXPECT_EQ(shown == c.path, c.whole) << what << ": " << shown.toStdString();
        if (c.whole)
            continue;
        EXPECT_TRUE(shown.contains(ellipsis)) << what;
        EXPECT_EQ(shown.endsWith(name), c.keepsName) << what << ": " << shown.toStdString();
        if (c.keepsName) {
            EXPECT_TRUE(shown.startsWith("/hom")) << what << ": " << shown.toStdString();
        }
    }
}

// The panel's filters show their labels as the kit gives them and list only the names they
// match; the first is chosen, and "All files" lists every name.
TEST_F(QtDisplayTest, PanelFiltersShowTheirLabelsAndListTheNamesTheyMatch)
{
    ts_test::TempDir folder;
    for (const char* name : {"a.m3u", "b.m3u8", "c.mp3"})
        ts_test::make_file(folder / name, "text/plain");
    Answers answers;
    PanelRequest request;
    request.mode = B_SAVE_PANEL;
    request.folder = folder.Path();
    request.filters = {{"M3U playlists (*.m3u, *.m3u8)", {"*.m3u", "*.m3u8"}}, {"All files", {"*"}}};
    screen().OpenPanel(9, request, answers.Panel());
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = qobject_cast<QFileDialog*>(screen().PanelWidget(9))) && dialog->isVisible(); }));
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), QString("M3U playlists (*.m3u, *.m3u8)"));
    EXPECT_EQ(types->itemText(1), QString("All files"));
    EXPECT_EQ(types->currentIndex(), 0);

    auto listed = [&] {
        auto* files = dialog->findChild<QListView*>("listView");
        QStringList names;
        if (!files)
            return names;
        QAbstractItemModel* model = files->model();
        for (int row = 0; row < model->rowCount(files->rootIndex()); row++)
            names << model->index(row, 0, files->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    EXPECT_TRUE(pump_until([&] { return listed() == QStringList({"a.m3u", "b.m3u8"}); })) << listed().join(' ').toStdString();
    types->setCurrentIndex(1);
    types->activated(1);
    EXPECT_TRUE(pump_until([&] { return listed() == QStringList({"a.m3u", "b.m3u8", "c.mp3"}); })) << listed().join(' ').toStdString();
    dialog->reject();
    ASSERT_TRUE(pump_until([&] { return answers.fPanels.size() == 1; }));
}

TEST_F(QtDisplayTest, SavePanelAnswersTheFolderAndTheName)
{
    ts_test::TempDir folder;
    ts_test::TempDir elsewhere;
    Answers answers;
    PanelRequest request;
    request.mode = B_SAVE_PANEL;
    request.folder = folder.Path();
    request.saveText = ".m3u";
    screen().OpenPanel(7, request, answers.Panel());
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = qobject_cast<QFileDialog*>(screen().PanelWidget(7))) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.Path()));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString(".m3u"));
    EXPECT_EQ(name->cursorPosition(), 0);
    EXPECT_FALSE(name->hasSelectedText());

    // Cancelled after moving elsewhere: the folder and the name field still come back.
    dialog->setDirectory(QString::fromStdString(elsewhere.Path()));
    name->setText("mix.m3u");
    dialog->reject();
    ASSERT_TRUE(pump_until([&] { return answers.fPanels.size() == 1; }));
    EXPECT_FALSE(answers.fPanels[0].confirmed);
    EXPECT_EQ(answers.fPanels[0].folder, elsewhere.Path());
    EXPECT_EQ(answers.fPanels[0].name, "mix.m3u");

    // A folder that does not exist yet opens the panel in the nearest one that does.
    request.folder = folder.Path() + "/not/made/yet/";
    screen().OpenPanel(7, request, answers.Panel());
    ASSERT_TRUE(pump_until([&] { return (dialog = qobject_cast<QFileDialog*>(screen().PanelWidget(7))) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.Path()));
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("list.m3u");
    static_cast<QDialog*>(dialog)->accept();   // QFileDialog makes its override protected
    ASSERT_TRUE(pump_until([&] { return answers.fPanels.size() == 2; }));
    EXPECT_TRUE(answers.fPanels[1].confirmed);
    EXPECT_EQ(answers.fPanels[1].folder, folder.Path());
    EXPECT_EQ(answers.fPanels[1].name, "list.m3u");
}

TEST_F(QtDisplayTest, FolderPanelChoosesFoldersAndIsWithdrawnWithoutAnswer)
{
    Answers answers;
    PanelRequest request;
    request.mode = B_OPEN_PANEL;
    request.nodeFlavors = B_DIRECTORY_NODE;
    screen().OpenPanel(8, request, answers.Panel());
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = qobject_cast<QFileDialog*>(screen().PanelWidget(8))) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
    screen().ClosePanel(8);
    ASSERT_TRUE(pump_until([&] { return screen().PanelWidget(8) == nullptr; }));
    pump();
    EXPECT_TRUE(answers.fPanels.empty());
}

TEST(QtDisplayMetrics, ComeFromTheToolkitAndAreSafeFromAnyThread)
{
    ts_test::Watchdog watchdog;
    QtDisplay& display = screen();
    Metrics here = display.GetMetrics();
    EXPECT_EQ(here.buttonHeight, float(QPushButton("Save").sizeHint().height() - 1));
    EXPECT_EQ(here.scrollBarWidth, 14);
    EXPECT_GT(here.listRowHeight, 0);
    QRect area = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(display.ScreenFrame(), BRect(0, 0, float(area.width() - 1), float(area.height() - 1)));
    // The kit's plain size is the font the native button is drawn with.
    EXPECT_EQ(display.ButtonHeight("Save", BFont::kPlainSize), here.buttonHeight);
    EXPECT_EQ(display.ButtonHeight("Save", 0), here.buttonHeight);
    EXPECT_GT(display.ButtonHeight("Save", 30), here.buttonHeight);

    Metrics there;
    float button = 0;
    std::thread other([&] {
        there = display.GetMetrics();
        button = display.ButtonHeight("Play", 0);
    });
    other.join();
    EXPECT_EQ(there.menuBarHeight, here.menuBarHeight);
    EXPECT_EQ(button, here.buttonHeight);
}

TEST(QtDisplayRun, QuitFromAnotherThreadEndsTheLoop)
{
    ts_test::Watchdog watchdog;
    QtDisplay& display = screen();
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display.Quit();
    });
    EXPECT_EQ(display.Run(), 0);
    quitter.join();
}

// Qt's thread is the display's: an alert, a synchronous pop-up or a looper's lock asked for on
// it could only deadlock, so each is refused at once and nothing opens.
TEST(QtDisplayThread, RefusesEveryCallThatWouldWaitForItself)
{
    ts_test::Watchdog watchdog;
    kit::set_display(&screen());
    ts_test::RefusalLog refusals;
    auto* looper = new Recorder(0);
    looper->Run();

    EXPECT_EQ((new BAlert("About", "Tunestrand", "OK"))->Go(), B_ERROR);
    BPopUpMenu menu("menu");
    menu.AddItem(new BMenuItem("Item", new BMessage('item')));
    EXPECT_EQ(menu.Go(BPoint(10, 10), true, false, false), nullptr);
    EXPECT_FALSE(looper->Lock());
    EXPECT_FALSE(BMessenger(nullptr, looper).LockTarget());
    EXPECT_EQ(refusals.Calls(), (std::vector<std::string>{"BAlert::Go", "a synchronous BPopUpMenu::Go",
                                    "taking a looper's lock", "taking a looper's lock"}));
    pump();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
        EXPECT_FALSE(qobject_cast<QMenu*>(widget) && widget->isVisible());
    }
    // Off Qt's thread the same looper locks as ever.
    off_display_thread([looper] {
        EXPECT_TRUE(looper->Lock());
        looper->Unlock();
    });
    Recorder::Stop(looper);
    kit::set_display(nullptr);
}

// Through the kit: a real BWindow with real views shown on the Qt display.

// A list that tells what its MouseDown and its drops saw, and what it selected after the press.
class SeeingList : public BListView {
public:
    SeeingList(BRect frame, std::shared_ptr<ts_test::Inbox> inbox)
        : BListView(frame, "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL), fInbox(std::move(inbox))
    {
    }
    // The list holds its items but leaves deleting them to its owner.
    ~SeeingList() override
    {
        while (BListItem* item = RemoveItem(int32(0)))
            delete item;
    }
    void MouseDown(BPoint where) override
    {
        BMessage seen('mdwn');
        seen.AddPoint("where", where);
        int32 buttons = 0;
        if (Window()->CurrentMessage())
            Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        seen.AddInt32("buttons", buttons);
        seen.AddInt32("selected", CurrentSelection(0));
        if (buttons != B_SECONDARY_MOUSE_BUTTON)
            BListView::MouseDown(where);
        seen.AddInt32("after", CurrentSelection(0));
        fInbox->Add(seen);
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == B_SIMPLE_DATA) {
            fInbox->Add(*message);
            return;
        }
        // Rows change under the display: one put in at the top, row 20 moved up to 1, and
        // the row at 9 taken out.
        if (message->what == 'edit') {
            AddItem(new BStringItem("new"), 0);
            MoveItem(20, 1);
            delete RemoveItem(int32(9));
            fInbox->Add(*message);
            return;
        }
        BListView::MessageReceived(message);
    }

private:
    std::shared_ptr<ts_test::Inbox> fInbox;
};

// Tells its frame when it is asked to close, the way the main window stores it.
class FrameWindow : public ts_test::InboxWindow {
public:
    using InboxWindow::InboxWindow;
    bool QuitRequested() override
    {
        BMessage frame('fram');
        frame.AddRect("frame", Frame());
        MessageReceived(&frame);
        return true;
    }
};

class QtKitWindowTest : public ::testing::Test {
protected:
    QtKitWindowTest() { kit::set_display(&screen()); }
    ~QtKitWindowTest() override { kit::set_display(nullptr); }

    // Shows the window from a thread of its own, as the program's threads do, and runs the Qt
    // loop until it is on the screen.
    QWidget* Show(BWindow* window)
    {
        off_display_thread([window] { window->Show(); });
        QWidget* shown = nullptr;
        EXPECT_TRUE(pump_until([&] {
            shown = screen().WindowWidget(window->LooperToken());
            return shown && shown->isVisible();
        }));
        return shown;
    }

    // Closes it as the close box does and runs the Qt loop until its thread has ended.
    void Close(BWindow* window)
    {
        int32 token = window->LooperToken();
        thread_id thread = window->Thread();
        screen().WindowWidget(token)->close();
        EXPECT_TRUE(pump_until([&] { return screen().WindowWidget(token) == nullptr; }));
        wait_for_thread(thread, nullptr);
    }

    ts_test::Watchdog fWatchdog{std::chrono::seconds(60)};
    std::shared_ptr<ts_test::Inbox> fInbox = std::make_shared<ts_test::Inbox>();
};

BRect frame_of(const BMessage& message)
{
    BRect frame;
    message.FindRect("frame", &frame);
    return frame;
}

TEST_F(QtKitWindowTest, ClicksKeysPressesAndDropsReachTheKitsViews)
{
    auto* window = new FrameWindow(BRect(286.5f, 258.5f, 736.5f, 508.5f), "Kit window", fInbox, B_NOT_ZOOMABLE);
    auto* bar = new BMenuBar(BRect(0, 0, 450, 18), "bar");
    auto* menu = new BMenu("Playlist");
    menu->AddItem(new BMenuItem("Sort By Title", new BMessage('srtt'), 'T', B_SHIFT_KEY));
    bar->AddItem(menu);
    auto* list = new SeeingList(BRect(10, 28, 426, 200), fInbox);
    for (int i = 0; i < 40; i++)
        list->AddItem(new BStringItem(("/music/" + std::to_string(i) + ".mp3").c_str()));
    list->Select(0);
    auto* scroll = new BScrollView("scroll", list, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
    auto* save = new BButton(BRect(370, 217, 440, 227), nullptr, "Save", new BMessage('save'));
    window->AddChild(scroll);
    window->AddChild(save);
    window->AddChild(bar);
    save->MakeDefault(true);
    list->MakeFocus(true);
    QWidget* shown = Show(window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->geometry(), QRect(287, 259, 451, 251));

    // The button grew to its label's height, top kept, and the default margin went round it.
    auto* button = static_cast<QPushButton*>(screen().ViewWidget(window->LooperToken(), save->Token()));
    ASSERT_TRUE(pump_until([&] { return button && button->text() == "Save"; }));
    EXPECT_EQ(button->geometry(), QRect(370, 217, 71, int(screen().GetMetrics().buttonHeight) + 1));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(fInbox->WaitFor('save'));

    auto* rows = static_cast<QtListView*>(screen().ViewWidget(window->LooperToken(), list->Token()));
    ASSERT_NE(rows, nullptr);
    QTest::keyClick(rows, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fInbox->WaitFor('srtt'));

    // A right press on row 3 reaches MouseDown as the secondary button, selecting nothing.
    int row = rows->RowHeight();
    QTest::mouseClick(rows->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 3 * row + 2));
    ASSERT_TRUE(fInbox->WaitFor('mdwn'));
    BMessage seen = fInbox->Messages().back();
    int32 buttons = 0, selected = -2;
    BPoint where;
    seen.FindInt32("buttons", &buttons);
    seen.FindInt32("selected", &selected);
    seen.FindPoint("where", &where);
    EXPECT_EQ(buttons, B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(where, BPoint(20, float(3 * row + 2)));
    EXPECT_EQ(int(where.y) / rows->RowHeight(), 3);
    EXPECT_EQ(selected, 0);

    // A left click selects the row the kit computes from the same y; the window tells.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5 * row + 1));
    ASSERT_TRUE(fInbox->WaitFor('mdwn', 2));
    int32 afterClick = -1;
    fInbox->Messages().back().FindInt32("after", &afterClick);
    EXPECT_EQ(afterClick, 5);

    send_drop(shown, "file:///music/with%20space.mp3\r\nfile:///music/%E9t%E9.mp3\r\n",
        rows->viewport()->mapTo(shown, QPoint(30, 10)));
    ASSERT_TRUE(fInbox->WaitFor(B_SIMPLE_DATA));
    BMessage dropped;
    for (const BMessage& m : fInbox->Messages()) {
        if (m.what == B_SIMPLE_DATA)
            dropped = m;
    }
    entry_ref first, second;
    EXPECT_EQ(dropped.FindRef("refs", 0, &first), B_OK);
    EXPECT_EQ(dropped.FindRef("refs", 1, &second), B_OK);
    EXPECT_EQ(first.path, "/music/with space.mp3");
    EXPECT_EQ(second.path, "/music/\xe9t\xe9.mp3");

    Close(window);
    ASSERT_TRUE(fInbox->WaitFor('fram'));
}

// Qt's warnings while it lives, for the tests that must see none of a kind.
class QtWarnings {
public:
    QtWarnings() { fPrevious = qInstallMessageHandler(&Record); }
    ~QtWarnings() { qInstallMessageHandler(fPrevious); }
    static std::vector<std::string> Containing(const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines()) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(QtMsgType, const QMessageLogContext&, const QString& text) { Lines().push_back(text.toStdString()); }

    QtMessageHandler fPrevious = nullptr;
};

// Frames no screen can hold reach Qt as frames it can: whatever the window and its views are
// given, no conversion overflows (the sanitizers stop the test), Qt sees no negative size, and
// the window still closes.
TEST_F(QtKitWindowTest, AWindowGivenFramesNoScreenCanHoldStillOpensAndCloses)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BRect frames[] = {
        BRect(nan, nan, nan, nan),
        BRect(-50, -60, -400, -300),
        BRect(10, 10, 1e9f, 260),
        BRect(-1e9f, 10, 1e9f, 300),
    };
    QtWarnings warnings;
    for (const BRect& frame : frames) {
        auto inbox = std::make_shared<ts_test::Inbox>();
        auto* window = new FrameWindow(frame, "Wild", inbox);
        auto* list = new BListView(frame, "list");
        window->AddChild(new BScrollView("scroll", list, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER));
        auto* button = new BButton(frame, nullptr, "Save", new BMessage('save'));
        window->AddChild(button);
        button->MakeDefault(true);
        window->AddChild(new BView(frame, "plain", B_FOLLOW_ALL, 0));
        ASSERT_NE(Show(window), nullptr) << frame.left << " " << frame.right;
        pump(20);
        Close(window);
        ASSERT_TRUE(inbox->WaitFor('fram'));
    }
    EXPECT_EQ(QtWarnings::Containing("egative"), std::vector<std::string>());
}

TEST_F(QtKitWindowTest, AWindowOpenedAndClosedUnmovedKeepsItsFractionalFrame)
{
    const BRect opened(286.5f, 258.5f, 736.5f, 508.5f);
    BRect frame = opened;
    for (int cycle = 0; cycle < 100; cycle++) {
        auto inbox = std::make_shared<ts_test::Inbox>();
        auto* window = new FrameWindow(frame, "Cycle", inbox, B_NOT_ZOOMABLE);
        window->SetSizeLimits(450, 1350, 232, 696);
        ASSERT_NE(Show(window), nullptr);
        pump(2);
        Close(window);
        ASSERT_TRUE(inbox->WaitFor('fram'));
        frame = frame_of(inbox->Messages().back());
        ASSERT_EQ(frame, opened) << "cycle " << cycle;
    }
}

// The main thread busy elsewhere is a display that falls behind: a burst of changes leaves one
// state a view in the mailbox and one queued wake, and the screen then shows the newest.
TEST_F(QtKitWindowTest, ABurstWhileTheScreenIsBusyLeavesOnlyTheNewestStateOfEachView)
{
    auto* window = new ts_test::BurstWindow;
    ASSERT_NE(Show(window), nullptr);
    int32 token = window->LooperToken();
    auto* label = qobject_cast<QLabel*>(screen().ViewWidget(token, window->LabelToken()));
    ASSERT_NE(label, nullptr);
    std::shared_ptr<WindowMailbox> mailbox = window->Mailbox();
    int32 wakes = mailbox->WakeCount();

    window->Burst(10000);
    ASSERT_TRUE(window->WaitHandled(10000));
    std::vector<int32> pending = mailbox->PendingViews();
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(std::adjacent_find(pending.begin(), pending.end()), pending.end());
    EXPECT_LE(pending.size(), 2u);
    EXPECT_EQ(mailbox->WakeCount(), wakes + 1) << "one queued call, however many changes";

    EXPECT_TRUE(pump_until([&] { return label->text() == "step 9999"; }));
    EXPECT_TRUE(mailbox->PendingViews().empty());

    // Closed while its mailbox is full and the screen still busy: nothing waits for the
    // screen, and the window goes from it once the screen gets to it.
    thread_id thread = window->Thread();
    window->Burst(1000);
    window->PostMessage(B_QUIT_REQUESTED);
    wait_for_thread(thread, nullptr);
    EXPECT_TRUE(pump_until([&] { return screen().WindowWidget(token) == nullptr; }));
}

// The screen still shows the rows as they were when the press comes: the press acts on the row
// the person saw there, and a press on a row taken out since does nothing.
TEST_F(QtKitWindowTest, APressActsOnTheRowThePersonSawEvenAfterTheListChanged)
{
    auto* window = new FrameWindow(BRect(100, 100, 550, 350), "Stale", fInbox, 0);
    auto* list = new SeeingList(BRect(10, 10, 426, 230), fInbox);
    for (int i = 0; i < 30; i++)
        list->AddItem(new BStringItem(("r" + std::to_string(i)).c_str()));
    window->AddChild(list);
    ASSERT_NE(Show(window), nullptr);
    auto* rows = static_cast<QtListView*>(screen().ViewWidget(window->LooperToken(), list->Token()));
    ASSERT_TRUE(rows && pump_until([&] { return rows->CountRows() == 30; }));
    int64 shown = rows->RowsVersion();
    int row = rows->RowHeight();
    auto press = [&](int at, int32 count) {
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, at * row + row / 2));
        EXPECT_TRUE(fInbox->WaitFor('mdwn', count));
        int32 after = -2;
        fInbox->Messages().back().FindInt32("after", &after);
        return after;
    };

    // Without running the Qt loop: the screen keeps the rows it shows.
    BMessenger(list).SendMessage('edit');
    ASSERT_TRUE(fInbox->WaitFor('edit'));
    EXPECT_EQ(press(3, 1), 5) << "r3, now below the new row and r19";
    EXPECT_EQ(press(7, 2), 5) << "r7 is gone: nothing changes";
    EXPECT_EQ(rows->RowsVersion(), shown);

    ASSERT_TRUE(pump_until([&] { return rows->RowsVersion() != shown; }));
    EXPECT_EQ(press(7, 3), 7) << "the rows as they are now";
    Close(window);
}

// The window's thread held in one message past a quarter second (on the test's clock) puts
// the busy cursor over its window, the looks made by the display's own timer; it goes when the
// message ends.
TEST_F(QtKitWindowTest, AMessageHeldPastAQuarterSecondShowsTheBusyCursorUntilItEnds)
{
    ts_test::SteppedBusyClock clock;
    auto gate = std::make_shared<ts_test::Gate>();
    auto* window = new ts_test::HeldWindow(gate);
    QWidget* shown = Show(window);
    ASSERT_NE(shown, nullptr);
    auto busy = [shown] { return shown->testAttribute(Qt::WA_SetCursor) && shown->cursor().shape() == Qt::WaitCursor; };
    EXPECT_FALSE(busy());

    window->PostMessage(ts_test::HeldWindow::kHold);
    ASSERT_TRUE(gate->WaitEntered());
    clock.Advance(kit::kBusyAfter);
    EXPECT_TRUE(pump_until(busy));
    gate->Release();
    EXPECT_TRUE(pump_until([&] { return !busy(); }));
    Close(window);
}

} // namespace
