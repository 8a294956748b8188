// Windows: frames kept exactly, shortcuts, Enter, focus, dropped and ignored input, alerts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "Alert.h"
#include "BurstWindow.h"
#include "Button.h"
#include "HeadlessTestSupport.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Messenger.h"
#include "PopUpMenu.h"
#include "View.h"
#include "WindowRoster.h"
#include "Window.h"
#include "WindowMailbox.h"

namespace {

using ts_test::HeadlessTest;
using ts_test::Inbox;
using ts_test::InboxWindow;

// Drives real window threads through a headless display: ShowWindow gives the token by which
// fDisplay addresses a window, and calls on fDisplay stand in for the person's input. A window
// answers on its own thread and leaves its messages in a shared Inbox, so a test waits with
// WaitIdle or WaitFor before it reads a result, and locks a running window to change it. A window
// that quits deletes itself; tokens, thread ids and inboxes that are needed afterwards must
// therefore be kept outside it. The tests without the fixture set the display themselves, or run
// with none.
class WindowTest : public HeadlessTest {};

// Opens where it is told, like the program's main window, and reports its frame on closing.
class FrameWindow : public BWindow {
public:
    // closedAt is borrowed and written from the window's thread, so it must outlive that thread.
    FrameWindow(BRect frame, BRect* closedAt)
        : BWindow(BRect(0, 0, 10, 10), "frame", B_TITLED_WINDOW, B_NOT_ZOOMABLE), fClosedAt(closedAt)
    {
        // Plain calls without the lock are allowed here, because the window's thread does not
        // exist before the first Show.
        MoveTo(frame.left, frame.top);
        ResizeTo(frame.Width(), frame.Height());
        // Added after the resize, so Bounds() is already the final size: 450 by 250 for the frame
        // used below.
        AddChild(new BView(Bounds(), nullptr, B_FOLLOW_ALL, 0));
    }
    // The last moment to read the frame from inside: returning true lets the window quit, and with
    // that it is deleted.
    bool QuitRequested() override
    {
        *fClosedAt = Frame();
        return true;
    }

private:
    BRect* fClosedAt;
};

// Feeds the frame of one closing into the next opening, so a shift of even half a pixel anywhere
// on the way would show. Halves and the differences used here (736.5 - 286.5 = 450) are exact in a
// float, which is why the comparison can be for equality.
TEST_F(WindowTest, AFractionalFrameSurvivesAHundredOpenings)
{
    const BRect opened(286.5, 258.5, 736.5, 508.5);
    BRect frame = opened;
    for (int i = 0; i < 100; i++) {
        BRect closedAt;
        auto* window = new FrameWindow(frame, &closedAt);
        int32 token = ShowWindow(window);
        // Taken now because the window pointer is dead once the close box has been handled.
        thread_id thread = window->Thread();
        ASSERT_EQ(fDisplay.Window(token)->frame, opened) << "opening " << i;
        ASSERT_EQ(fDisplay.CloseBox(token), B_OK);
        // Joins the window's thread: only after this has closedAt surely been written, and only
        // then may it go out of scope.
        wait_for_thread(thread, nullptr);
        EXPECT_FALSE(fDisplay.Window(token));
        ASSERT_EQ(closedAt, opened) << "opening " << i;
        frame = closedAt;
    }
}

// Records what its hooks see, on the window's thread.
class HookWindow : public InboxWindow {
public:
    using InboxWindow::InboxWindow;
    // Turns the hook call into a message and passes it straight to MessageReceived, which records
    // it. Nothing is posted, so the note is in the inbox before the hook returns.
    void FrameResized(float width, float height) override
    {
        BMessage note('rszd');
        note.AddFloat("width", width);
        note.AddFloat("height", height);
        MessageReceived(&note);
    }
    void FrameMoved(BPoint where) override
    {
        BMessage note('movd');
        note.AddPoint("where", where);
        MessageReceived(&note);
    }
};

// Follows a size through both routes, the person's drag and the program's ResizeTo, and checks
// that window, top view and display agree after the limits are applied.
TEST_F(WindowTest, MovesAndResizesByThePersonKeepLimitsAndReachTheHooks)
{
    auto inbox = std::make_shared<Inbox>();
    auto* window = new HookWindow(BRect(100, 100, 550, 350), "drag", inbox);
    auto* top = new BView(window->Bounds(), "top", B_FOLLOW_ALL, 0);
    window->AddChild(top);
    // The order is least and greatest width, then least and greatest height: 450 to 1350 by 232 to
    // 696.
    window->SetSizeLimits(450, 1350, 232, 696);
    int32 token = ShowWindow(window);

    ASSERT_EQ(fDisplay.ResizeWindow(token, 2000, 100), B_OK);   // kept within the limits
    ASSERT_TRUE(inbox->WaitFor('rszd'));
    // Zero lies outside both limits, so a field missing from the note cannot pass for a size.
    float width = 0, height = 0;
    inbox->Messages().back().FindFloat("width", &width);
    inbox->Messages().back().FindFloat("height", &height);
    EXPECT_EQ(width, 1350);
    EXPECT_EQ(height, 232);
    ASSERT_EQ(fDisplay.MoveWindow(token, BPoint(10.5, 20.5)), B_OK);
    ASSERT_TRUE(inbox->WaitFor('movd'));
    ASSERT_TRUE(fDisplay.WaitIdle(token));

    window->Lock();
    // The left top is where the person moved it, the size is the clamped one: 10.5 + 1350 = 1360.5
    // and 20.5 + 232 = 252.5. The lock keeps the window's thread from changing the frame while it
    // is read.
    EXPECT_EQ(window->Frame(), BRect(10.5, 20.5, 1360.5, 252.5));
    EXPECT_EQ(top->Frame(), BRect(0, 0, 1350, 232));
    // The program's own resize is clamped too, and the display follows it.
    window->ResizeTo(100, 100);
    // Unlocking also hands the pending changes to the mailbox, which is how the display can know
    // the new frame on the next line.
    window->Unlock();
    // 100 by 100 becomes the least size, 450 by 232, so the right edge is 10.5 + 450 = 460.5 and
    // the bottom stays at 252.5.
    EXPECT_EQ(fDisplay.Window(token)->frame, BRect(10.5, 20.5, 460.5, 252.5));
    // FrameResized comes later on the window's thread, not from within ResizeTo, so the second
    // note has to be waited for.
    ASSERT_TRUE(inbox->WaitFor('rszd', 2));
    QuitAndWait(window);
}

// A window with a menu bar, a default button and a focus view that records its keys.
class KeyView : public BView {
public:
    KeyView(std::shared_ptr<Inbox> inbox) : BView(BRect(0, 30, 100, 100), "keys", B_FOLLOW_ALL, 0), fInbox(std::move(inbox)) {}
    // Records the key and does not pass it on to BView. The string is built from the count, so the
    // bytes need not end in a zero. The note goes into the window's own inbox, which lets a test
    // see whether a key became a command or reached the view.
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        BMessage note('keyv');
        note.AddString("bytes", std::string(bytes, numBytes).c_str());
        fInbox->Add(note);
    }

private:
    std::shared_ptr<Inbox> fInbox;
};

// Holds plain pointers into a window that owns its views and deletes itself: after the window has
// quit, only inbox may still be used.
struct CommandWindow {
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    InboxWindow* window;
    BMenuItem* disabledItem;
    BButton* save;

    CommandWindow()
    {
        window = new InboxWindow(BRect(100, 100, 550, 350), "commands", inbox);
        auto* bar = new BMenuBar(BRect(0, 0, 450, 18), "bar");
        auto* file = new BMenu("File");
        file->AddItem(new BMenuItem("Preferences...", new BMessage('prfs'), 'P'));
        disabledItem = new BMenuItem("Clear All", new BMessage('cler'), 'L');
        disabledItem->SetEnabled(false);
        file->AddItem(disabledItem);
        auto* playlist = new BMenu("Playlist");
        playlist->AddItem(new BMenuItem("Move Up", new BMessage('mvup'), B_UP_ARROW));
        playlist->AddSeparatorItem();
        playlist->AddItem(new BMenuItem("Sort By Path", new BMessage('srtp'), 'T'));
        // Shares its key with the item above; Shift alone tells the two apart.
        playlist->AddItem(new BMenuItem("Sort By Title", new BMessage('srtt'), 'T', B_SHIFT_KEY));
        bar->AddItem(file);
        bar->AddItem(playlist);
        window->AddChild(bar);
        auto* keys = new KeyView(inbox);
        window->AddChild(keys);
        save = new BButton(BRect(370, 199, 440, 209), nullptr, "Save", new BMessage('save'));
        save->MakeDefault(true);
        keys->AddChild(save);
        // The focus is kept by the window, so the view asks for it once it has been added.
        keys->MakeFocus(true);
    }
};

// Sends keys to a window where a menu shortcut, the default button and the focus view could each
// claim them. One new message per key is demanded, so a key that both ran a command and reached
// the view would fail.
TEST_F(WindowTest, ShortcutsEnterAndOtherKeysGoWhereTheyBelong)
{
    struct KeyCase {
        const char* name;
        std::string bytes;
        uint32 modifiers;
        uint32 expected;   // the message the key leads to
    };
    // Shortcut modifiers must match exactly: P with Command gives 'prfs', but with Shift added no
    // item takes it and it falls through to the focus view. Enter goes to the default button
    // although another view has the focus.
    const KeyCase cases[] = {
        {"Ctrl+T", "t", B_COMMAND_KEY, 'srtp'},
        {"Ctrl+Shift+T", "T", B_COMMAND_KEY | B_SHIFT_KEY, 'srtt'},
        {"Ctrl+P", "p", B_COMMAND_KEY, 'prfs'},
        {"Ctrl+Up", std::string(1, B_UP_ARROW), B_COMMAND_KEY, 'mvup'},
        {"Enter", std::string(1, B_ENTER), 0, 'save'},
        {"T alone", "t", 0, 'keyv'},
        {"Up alone", std::string(1, B_UP_ARROW), 0, 'keyv'},
        {"Ctrl+Shift+P, no such shortcut", "P", B_COMMAND_KEY | B_SHIFT_KEY, 'keyv'},
    };
    CommandWindow built;
    int32 token = ShowWindow(built.window);
    for (const KeyCase& c : cases) {
        size_t before = built.inbox->Messages().size();
        ASSERT_EQ(fDisplay.KeyDown(token, c.bytes, c.modifiers), B_OK);
        // Waits until the window has nothing left to handle, so a surplus message would already be
        // counted below.
        ASSERT_TRUE(fDisplay.WaitIdle(token));
        std::vector<uint32> whats = built.inbox->Whats();
        ASSERT_EQ(whats.size(), before + 1) << c.name;
        EXPECT_EQ(whats.back(), c.expected) << c.name;
    }

    // A disabled item's shortcut does nothing, and neither does Enter with a disabled default.
    built.window->Lock();
    // The window is running by now, so its button may be changed only under the lock.
    built.save->SetEnabled(false);
    built.window->Unlock();
    size_t before = built.inbox->Messages().size();
    fDisplay.KeyDown(token, "l", B_COMMAND_KEY);
    // A choice from the menu is refused at once with an error, while the shortcut for the same
    // item is accepted as a key and then has no effect.
    EXPECT_EQ(fDisplay.ChooseMenuItem(token, "File", "Clear All"), B_NOT_ALLOWED);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    // An unchanged count rules out 'keyv' as well as 'cler': a disabled item still takes its key,
    // which does not fall through to the focus view.
    EXPECT_EQ(built.inbox->Messages().size(), before);

    // The menu as a person sees it, and a choice from it.
    ASSERT_TRUE(fDisplay.MenuItem(token, "Playlist", "Sort By Title"));
    // Only the modifiers beyond Command are listed, hence Shift alone.
    EXPECT_EQ(fDisplay.MenuItem(token, "Playlist", "Sort By Title")->modifiers, uint32(B_SHIFT_KEY));
    EXPECT_EQ(fDisplay.ChooseMenuItem(token, "Playlist", "Move Up"), B_OK);
    // The second one, since Ctrl+Up in the table above already left a 'mvup'.
    ASSERT_TRUE(built.inbox->WaitFor('mvup', 2));
    QuitAndWait(built.window);
}

TEST_F(WindowTest, TheDefaultButtonIsEnlargedAndOthersAreNot)
{
    auto inbox = std::make_shared<Inbox>();
    auto* window = new InboxWindow(BRect(100, 100, 550, 350), "buttons", inbox);
    auto* top = new BView(window->Bounds(), nullptr, B_FOLLOW_ALL, 0);
    window->AddChild(top);
    auto* cancel = new BButton(BRect(290, 199, 360, 209), nullptr, "Cancel", new BMessage('cncl'));
    auto* save = new BButton(BRect(370, 199, 440, 209), nullptr, "Save", new BMessage('save'));
    save->MakeDefault(true);   // before it is in the window, as windows are usually built
    top->AddChild(cancel);
    top->AddChild(save);

    // The height is asked of the display, so the expected frames hold whatever size it gives a
    // button. The height of 10 passed to the constructors is not kept.
    float height = fDisplay.ButtonHeight("Cancel", 0);
    EXPECT_EQ(cancel->Frame(), BRect(290, 199, 360, 199 + height));   // grown downwards
    // The default button reaches 3 further on each side: 370 - 3 = 367, 199 - 3 = 196, 440 + 3 =
    // 443, and the bottom is 199 + height + 3. Its width goes from 70 to 76.
    EXPECT_EQ(save->Frame(), BRect(367, 196, 443, 202 + height));
    EXPECT_EQ(save->Frame().Width(), 76);
    EXPECT_EQ(window->DefaultButton(), save);

    int32 token = ShowWindow(window);
    EXPECT_TRUE(fDisplay.View(token, save->Token())->isDefault);
    EXPECT_FALSE(fDisplay.View(token, cancel->Token())->isDefault);

    // Moving the default role gives the first button its own frame back.
    window->Lock();
    // One call changes two buttons: the old default shrinks to its own frame, and this one grows
    // from 290 to 287 on the left and from 360 to 363 on the right.
    cancel->MakeDefault(true);
    window->Unlock();
    EXPECT_EQ(save->Frame(), BRect(370, 199, 440, 199 + height));
    EXPECT_EQ(fDisplay.View(token, cancel->Token())->frame, BRect(287, 196, 363, 202 + height));
    EXPECT_FALSE(fDisplay.View(token, save->Token())->isDefault);
    QuitAndWait(window);
}

// Counts what reaches it and the window, so that a message for it after it is gone shows.
class CountingView : public BView {
public:
    // The counter is atomic because the hooks run on the window's thread while the test reads it
    // on its own. It belongs to the test, so it can still be read after the view is deleted.
    CountingView(std::atomic<int>* count) : BView(BRect(0, 0, 50, 50), "counting", B_FOLLOW_NONE, 0), fCount(count) {}
    void MouseDown(BPoint) override { (*fCount)++; }
    void MessageReceived(BMessage*) override { (*fCount)++; }

private:
    std::atomic<int>* fCount;
};

TEST_F(WindowTest, MessagesForAViewThatIsGoneAreDropped)
{
    std::atomic<int> count{0};
    auto inbox = std::make_shared<Inbox>();
    auto* window = new InboxWindow(BRect(100, 100, 300, 300), "gone", inbox);
    auto* view = new CountingView(&count);
    window->AddChild(view);
    int32 token = ShowWindow(window);
    // Kept as a number, because it has to name the view after the view is deleted.
    int32 viewToken = view->Token();
    ASSERT_EQ(fDisplay.MouseDown(token, viewToken, BPoint(5, 5)), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(count, 1);

    window->Lock();
    // Removing and deleting happen under one lock, so the window's thread cannot dispatch to the
    // view in between. After RemoveChild the view is the caller's to delete.
    window->RemoveChild(view);
    delete view;
    window->Unlock();
    BMessage click(B_MOUSE_DOWN);
    click.AddPoint("where", BPoint(5, 5));
    // Posted past the display, which would refuse the token, as the last check shows. The post
    // succeeds because the window still exists; the message is dropped afterwards.
    EXPECT_EQ(BLooper::PostTo(token, viewToken, click), B_OK);
    // A message that is not input, to show that a missing handler does not make the window the
    // receiver.
    EXPECT_EQ(BLooper::PostTo(token, viewToken, BMessage('ping')), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(inbox->Count('ping'), 0);   // not handed to the window instead
    EXPECT_EQ(fDisplay.MouseDown(token, viewToken, BPoint(5, 5)), B_BAD_VALUE);
    QuitAndWait(window);
}

TEST_F(WindowTest, InputAfterTheCloseBoxIsIgnored)
{
    auto inbox = std::make_shared<Inbox>();
    auto* window = new InboxWindow(BRect(100, 100, 300, 300), "closing", inbox);
    window->AddChild(new BButton(BRect(10, 10, 80, 20), nullptr, "Go", new BMessage('go  ')));
    int32 token = ShowWindow(window);
    thread_id thread = window->Thread();

    window->Lock();   // holds the window's thread back while both arrive
    ASSERT_EQ(fDisplay.CloseBox(token), B_OK);
    // B_OK says only that the display passed the click on. It lies behind the close request in the
    // queue, so the window has begun to quit when its turn comes.
    ASSERT_EQ(fDisplay.Click(token, "Go"), B_OK);
    fDisplay.KeyDown(token, std::string(1, B_ENTER));
    window->Unlock();
    // Once the thread has ended nothing more can arrive, so a count of zero is final. The inbox is
    // shared and outlives the window.
    wait_for_thread(thread, nullptr);
    EXPECT_EQ(inbox->Count('go  '), 0);
    EXPECT_FALSE(fDisplay.Window(token));
}

// Shows the about box on 'abot' and records the answer; records 'ping' as it comes.
class AlertWindow : public InboxWindow {
public:
    using InboxWindow::InboxWindow;
    // Go blocks inside this handler, so the window takes no further message until the alert is
    // answered. The answer is given to the base class directly, which records it ahead of anything
    // that was queued meanwhile.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'abot') {
            BMessage answer('ansr');
            answer.AddInt32("button", (new BAlert("about", "Tunestrand\n\nline", "Cool"))->Go());
            InboxWindow::MessageReceived(&answer);
            return;
        }
        InboxWindow::MessageReceived(message);
    }
};

TEST_F(WindowTest, AnAlertHoldsUpOnlyTheWindowThatAsked)
{
    auto aboutInbox = std::make_shared<Inbox>();
    auto otherInbox = std::make_shared<Inbox>();
    auto* about = new AlertWindow(BRect(100, 100, 300, 300), "about", aboutInbox);
    auto* other = new InboxWindow(BRect(400, 100, 600, 300), "other", otherInbox);
    other->AddChild(new BButton(BRect(10, 10, 80, 20), nullptr, "Go", new BMessage('go  ')));
    int32 aboutToken = ShowWindow(about);
    int32 otherToken = ShowWindow(other);

    about->PostMessage('abot');
    // Queued behind 'abot', so it shows whether the window's thread really waits in the alert.
    about->PostMessage('ping');
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return !d.Alerts().empty(); }));
    kit::HeadlessDisplay::OpenAlertInfo alert = fDisplay.Alerts()[0];
    EXPECT_EQ(alert.window, aboutToken);
    EXPECT_EQ(alert.request.title, "about");
    EXPECT_EQ(alert.request.buttons, std::vector<std::string>{"Cool"});

    ASSERT_EQ(fDisplay.Click(otherToken, "Go"), B_OK);
    ASSERT_TRUE(otherInbox->WaitFor('go  '));
    // By now the other window has handled its click, while this one still has its ping waiting.
    EXPECT_EQ(aboutInbox->Count('ping'), 0);

    ASSERT_EQ(fDisplay.AnswerAlert(aboutToken, 0), B_OK);
    ASSERT_TRUE(aboutInbox->WaitFor('ping'));
    std::vector<BMessage> messages = aboutInbox->Messages();
    // Just 'ansr' and 'ping': 'abot' is taken by AlertWindow and never recorded.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].what, uint32('ansr'));
    // Starts at -1 because 0 is the expected button, so a missing field cannot look like an
    // answer.
    int32 button = -1;
    messages[0].FindInt32("button", &button);
    EXPECT_EQ(button, 0);
    QuitAndWait(about);
    QuitAndWait(other);
}

// What keeps the program alive: a window from its showing until it is gone, and an alert while
// its caller waits for the answer.
TEST_F(WindowTest, AWindowIsOnTheRosterUntilItIsGoneAndAnAlertWhileItWaits)
{
    // Counts are compared with this start value, so the test does not depend on an empty roster.
    const int32 before = kit::roster_count();
    auto inbox = std::make_shared<Inbox>();
    auto* about = new AlertWindow(BRect(100, 100, 300, 300), "about", inbox);
    // Building a window does not put it on the roster; showing it does.
    EXPECT_EQ(kit::roster_count(), before);
    int32 token = ShowWindow(about);
    EXPECT_EQ(kit::roster_count(), before + 1);
    about->PostMessage('abot');
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return !d.Alerts().empty(); }));
    // One for the window and one for the alert its thread is waiting in.
    EXPECT_EQ(kit::roster_count(), before + 2);
    ASSERT_EQ(fDisplay.AnswerAlert(token, 0), B_OK);
    // 'ansr' is recorded after Go has returned, so the alert has left the roster when the count is
    // read.
    ASSERT_TRUE(inbox->WaitFor('ansr'));
    EXPECT_EQ(kit::roster_count(), before + 1);
    QuitAndWait(about);
    EXPECT_EQ(kit::roster_count(), before);
}

// Whatever was still waiting for the display, no view has more than one state waiting.
void expect_one_state_a_view(const kit::WindowMailbox& mailbox)
{
    // Works on a sorted copy, because adjacent_find sees only neighbours: 5, 3, 5 must become 3,
    // 5, 5 before the repeat is found.
    std::vector<int32> pending = mailbox.PendingViews();
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(std::adjacent_find(pending.begin(), pending.end()), pending.end());
}

// A display that falls behind sees the newest state only: the burst leaves one state a view
// waiting, wakes the display once, and keeps no state it replaced.
TEST_F(WindowTest, ABurstAtAStalledDisplayLeavesOnlyTheNewestStateOfEachView)
{
    auto* window = new ts_test::BurstWindow;
    int32 token = ShowWindow(window);
    std::shared_ptr<kit::WindowMailbox> mailbox = window->Mailbox();
    // A weak pointer watches the rows without keeping them alive; a shared one would make the last
    // check fail by itself.
    std::weak_ptr shownRows(fDisplay.View(token, window->ListToken())->list.rows);
    int32 wakes = mailbox->WakeCount();

    fDisplay.HoldDrawing(true);
    window->Burst(10000);
    // The display is held but the window's thread is not, so all 10000 steps can finish and what
    // is pending afterwards is the final state.
    ASSERT_TRUE(window->WaitHandled(10000));
    expect_one_state_a_view(*mailbox);
    // At most the label and the list are waiting, however many steps ran.
    EXPECT_LE(mailbox->PendingViews().size(), 2u);
    // The first change wakes the display; later ones find it already woken and only replace what
    // is waiting.
    EXPECT_EQ(mailbox->WakeCount(), wakes + 1);
    EXPECT_EQ(fDisplay.View(token, window->LabelToken())->label, "step -1") << "the display is held";

    fDisplay.HoldDrawing(false);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(fDisplay.View(token, window->LabelToken())->label, "step 9999");
    // Steps count from 0, so the last is 9999, and the selection wraps around at the number of
    // rows.
    EXPECT_EQ(fDisplay.ListSelection(token, window->ListToken()), std::vector<int32>{9999 % ts_test::BurstWindow::kRows});
    EXPECT_TRUE(shownRows.expired()) << "the rows the display showed before were let go";
    QuitAndWait(window);
}

// A display that never takes again: the window still closes at once, its mailbox full, and
// input for it afterwards is dropped.
TEST_F(WindowTest, AWindowClosesWhileItsDisplayNeverDrains)
{
    auto* window = new ts_test::BurstWindow;
    int32 token = ShowWindow(window);
    int32 list = window->ListToken();
    fDisplay.HoldDrawing(true);
    window->Burst(1000);
    ASSERT_TRUE(window->WaitHandled(1000));
    // Returns only when the window's thread has ended, so a close that needed room in the mailbox
    // or an answer from the display would hang here.
    QuitAndWait(window);
    BMessage click(B_MOUSE_DOWN);
    click.AddPoint("where", BPoint(5, 5));
    // Error codes are below B_OK. The looper itself is gone, so the post fails, unlike one to a
    // missing view in a living window.
    EXPECT_LT(BLooper::PostTo(token, list, click), B_OK);
    fDisplay.HoldDrawing(false);
    // The display learns of the closing only when it takes changes again, so this has to be waited
    // for after the hold is lifted.
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return !d.Window(token); }));
}

TEST(AlertWithoutDisplay, GoAnswersAtOnce)
{
    ts_test::Watchdog watchdog;
    // With no display nobody could ever answer, so Go must return an error instead of waiting; the
    // watchdog guards against a hang.
    kit::set_display(nullptr);
    EXPECT_EQ((new BAlert("t", "x", "A", "B"))->Go(), B_ERROR);
}

// A display that lets go of an alert's answer without giving it, as one that ends does.
class ForgetfulDisplay : public kit::HeadlessDisplay {
public:
    // The answer callback is destroyed unused when this returns. That release is the only sign the
    // waiting Go gets.
    void OpenAlert(int32, const kit::AlertRequest&, std::function<void(int32)>) override {}
};

TEST(AlertWithoutDisplay, AnAlertItsDisplayForgetsAnswersAnError)
{
    ts_test::Watchdog watchdog;
    ForgetfulDisplay display;
    kit::set_display(&display);
    EXPECT_EQ((new BAlert("t", "x", "A"))->Go(), B_ERROR);
    // The display lives on the stack, so it is unset before it is destroyed.
    kit::set_display(nullptr);
}

// Everything that would wait for the display is refused on the display's own thread, at once:
// the watchdog ends the test if any of them waits. A pop-up that does not wait still opens.
TEST_F(WindowTest, BlockingCallsAreRefusedOnTheDisplayThread)
{
    auto* window = new BWindow(BRect(100, 100, 300, 300), "held", B_TITLED_WINDOW, 0);
    int32 token = ShowWindow(window);
    ts_test::RefusalLog refusals;
    // The first three start at values that differ from the expected ones, so a call that never ran
    // cannot pass. chosen starts as null, which is also what a refusal gives, so the refusal log
    // tells the two apart.
    struct Outcome {
        int32 alert = 0;
        bool locked = true;
        bool targetLocked = true;
        BMenuItem* chosen = nullptr;
    } outcome;
    std::thread displayThread([&] {
        // Makes this thread count as the display's for as long as the mark lives, which is the
        // whole body.
        kit::DisplayThreadMark mark;
        outcome.alert = (new BAlert("t", "x", "OK"))->Go();
        outcome.locked = window->Lock();
        // Takes the window's lock by way of a messenger, and so adds a second entry with the same
        // text to the log.
        outcome.targetLocked = BMessenger(nullptr, window).LockTarget();
        BPopUpMenu menu("menu");
        menu.AddItem(new BMenuItem("Item", new BMessage('item')));
        outcome.chosen = menu.Go(BPoint(10, 10), true, false, false);
        // Only the last argument differs from the call above: true opens the menu without waiting
        // for a choice, so it is allowed.
        menu.Go(BPoint(10, 10), true, false, true);
    });
    displayThread.join();

    EXPECT_EQ(outcome.alert, B_ERROR);
    EXPECT_FALSE(outcome.locked);
    EXPECT_FALSE(outcome.targetLocked);
    EXPECT_EQ(outcome.chosen, nullptr);
    // The log keeps the order of the calls and has four entries for five calls, since the pop-up
    // that does not wait leaves none.
    EXPECT_EQ(refusals.Calls(), (std::vector<std::string>{"BAlert::Go", "taking a looper's lock",
                                    "taking a looper's lock", "a synchronous BPopUpMenu::Go"}));
    EXPECT_TRUE(fDisplay.Alerts().empty());
    // One pop-up, from the second Go: the refused call had not opened its menu before it was
    // turned away.
    EXPECT_EQ(fDisplay.PopUpCount(), 1);
    // Off the display thread the same window locks as ever.
    ASSERT_TRUE(window->Lock());
    window->Unlock();
    EXPECT_TRUE(fDisplay.WaitIdle(token));
    QuitAndWait(window);
}

} // namespace
