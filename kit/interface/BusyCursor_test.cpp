// The busy cursor by the clock: a window whose thread is held in one message shows it from a
// quarter of a second on, until the message ends; a quicker message, time passing between
// messages, and waiting for an alert's answer never show it. The clock is stepped by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Alert.h"
#include "AppDefs.h"
#include "BusyWatch.h"
#include "HeadlessDisplay.h"
#include "HeadlessTestSupport.h"
#include "HeldWindow.h"
#include "Message.h"
#include "SteppedBusyClock.h"
#include "TestSupport.h"
#include "Window.h"

namespace {

using kit::kBusyAfter;
using ts_test::Gate;
using ts_test::HeldWindow;

// Counts the busy cursors the watch shows, so that a test can tell one was never shown.
class CursorDisplay : public kit::HeadlessDisplay {
public:
    ~CursorDisplay() override { StopDrawing(); }
    void ShowBusy(int32 window, bool busy) override
    {
        fShown += busy ? 1 : 0;
        HeadlessDisplay::ShowBusy(window, busy);
    }
    std::atomic<int32> fShown{0};
};

class BusyCursor : public ts_test::HeadlessTestOf<CursorDisplay> {
protected:
    // What a person sees now; reading the display looks at the windows' messages first.
    bool Busy(int32 window) const
    {
        auto state = fDisplay.Window(window);
        return state && state->busy;
    }

    ts_test::SteppedBusyClock fClock;
    std::shared_ptr<Gate> fGate = std::make_shared<Gate>();
};

TEST_F(BusyCursor, AHeldMessageShowsItFromAQuarterSecondUntilItEnds)
{
    auto* window = new HeldWindow(fGate);
    auto* other = new HeldWindow(fGate, "other");
    const int32 token = ShowWindow(window);
    const int32 otherToken = ShowWindow(other);

    window->PostMessage(HeldWindow::kHold);
    ASSERT_TRUE(fGate->WaitEntered());
    EXPECT_FALSE(Busy(token));
    fClock.Advance(kBusyAfter - 1);
    EXPECT_FALSE(Busy(token)) << "a microsecond short of the quarter second";
    fClock.Advance(1);
    EXPECT_TRUE(Busy(token));
    fClock.Advance(10 * kBusyAfter);
    EXPECT_TRUE(Busy(token));
    // Only the window that is held: the other one answers, and says nothing of being busy.
    other->PostMessage(HeldWindow::kQuick);
    ASSERT_TRUE(fDisplay.WaitIdle(otherToken));
    EXPECT_FALSE(Busy(otherToken));

    fGate->Release();
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_FALSE(Busy(token));
    EXPECT_EQ(fDisplay.fShown, 1);

    // The next message is timed from its own start, not from the last one's.
    window->PostMessage(HeldWindow::kHold);
    ASSERT_TRUE(fGate->WaitEntered(2));
    fClock.Advance(kBusyAfter - 1);
    EXPECT_FALSE(Busy(token));
    fGate->Release();
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(fDisplay.fShown, 1);
    QuitAndWait(window);
    QuitAndWait(other);
}

// However much time passes between messages, and however close to the quarter second a
// message comes, none of them shows the cursor.
TEST_F(BusyCursor, AQuickerMessageNeverShowsIt)
{
    auto* window = new HeldWindow(fGate);
    const int32 token = ShowWindow(window);
    int32 holds = 0;
    for (const bigtime_t held : {bigtime_t(0), kBusyAfter / 2, kBusyAfter - 1}) {
        window->PostMessage(HeldWindow::kHold);
        ASSERT_TRUE(fGate->WaitEntered(++holds));
        fClock.Advance(held);
        EXPECT_FALSE(Busy(token)) << held;
        fGate->Release();
        ASSERT_TRUE(fDisplay.WaitIdle(token));
        fClock.Advance(4 * kBusyAfter);
        EXPECT_FALSE(Busy(token)) << held;
    }
    for (int i = 0; i < 20; i++) {
        window->PostMessage(HeldWindow::kQuick);
        ASSERT_TRUE(fDisplay.WaitIdle(token));
        fClock.Advance(kBusyAfter);
        EXPECT_FALSE(Busy(token));
    }
    EXPECT_EQ(fDisplay.fShown, 0);
    QuitAndWait(window);
}

// A message that asks the person something waits for them, which is no work of the window's:
// no cursor while the alert is open, and after the answer the message is timed afresh.
class AskingWindow : public HeldWindow {
public:
    using HeldWindow::HeldWindow;
    enum : uint32 { kAsk = 'ask ' };
    void MessageReceived(BMessage* message) override
    {
        if (message->what != kAsk)
            return HeldWindow::MessageReceived(message);
        (new BAlert("Tunestrand", "Replace it?", "Cancel", "Replace"))->Go();
        HeldWindow::MessageReceived(std::make_unique<BMessage>(kHold).get());
    }
};

TEST_F(BusyCursor, WaitingForAnAlertsAnswerIsNotWork)
{
    auto* window = new AskingWindow(fGate);
    const int32 token = ShowWindow(window);
    window->PostMessage(AskingWindow::kAsk);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return !d.Alerts().empty(); }));
    fClock.Advance(10 * kBusyAfter);
    EXPECT_FALSE(Busy(token)) << "while the alert waits for its answer";

    ASSERT_EQ(fDisplay.AnswerAlert(token, 1), B_OK);
    ASSERT_TRUE(fGate->WaitEntered());
    fClock.Advance(kBusyAfter - 1);
    EXPECT_FALSE(Busy(token)) << "timed from the answer on";
    fClock.Advance(1);
    EXPECT_TRUE(Busy(token));
    fGate->Release();
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_FALSE(Busy(token));
    EXPECT_EQ(fDisplay.fShown, 1);
    QuitAndWait(window);
}

} // namespace
