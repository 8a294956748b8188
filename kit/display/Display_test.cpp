// The process's display as threads see it: one that starts before the display is set waits for
// it, and then holds it as display() would.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Display.h"
#include "TestSupport.h"

namespace {

// A screen of a known size; nothing is ever drawn on it.
class FixedScreen : public kit::Display {
public:
    kit::Metrics GetMetrics() const override { return kit::Metrics(); }
    BRect ScreenFrame() const override { return BRect(0, 0, 1599, 899); }
    float ButtonHeight(const std::string&, float) const override { return 20; }
    void Wake(std::shared_ptr<kit::WindowMailbox>) override {}
    void OpenAlert(int32, const kit::AlertRequest&, std::function<void(int32)>) override {}
    void OpenPopUp(int32, const kit::PopUpRequest&, std::function<void(int32)>) override {}
    void OpenPanel(int32, const kit::PanelRequest&, std::function<void(const kit::PanelAnswer&)>) override {}
    void ClosePanel(int32) override {}
};

// The waiting thread is started with no display set: it cannot go on with none, and once one
// is set it gets that one, whichever of the two comes first.
TEST(WaitForDisplay, AThreadStartedBeforeTheDisplayGetsItOnceSet)
{
    ts_test::Watchdog watchdog;
    kit::set_display(nullptr);
    FixedScreen screen;
    std::atomic<bool> started{false};
    const kit::Display* got = nullptr;
    BRect frame;
    std::thread early([&] {
        started = true;
        std::shared_ptr<kit::Display> display = kit::wait_for_display();
        got = display.get();
        frame = display->ScreenFrame();
    });
    while (!started)
        std::this_thread::yield();
    kit::set_display(&screen);
    early.join();
    EXPECT_EQ(got, &screen);
    EXPECT_EQ(frame, BRect(0, 0, 1599, 899));
    kit::set_display(nullptr);
}

// With a display already set there is nothing to wait for, and a display set anew after one was
// unset is the one a later wait gets.
TEST(WaitForDisplay, ADisplayAlreadySetIsGivenAtOnce)
{
    ts_test::Watchdog watchdog;
    FixedScreen first, second;
    kit::set_display(&first);
    EXPECT_EQ(kit::wait_for_display().get(), &first);
    kit::set_display(nullptr);
    kit::set_display(&second);
    EXPECT_EQ(kit::wait_for_display().get(), &second);
    kit::set_display(nullptr);
}

} // namespace
