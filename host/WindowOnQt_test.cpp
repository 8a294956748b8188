// The real main window on the Qt display (offscreen platform): every widget sits at the
// frame the kit computed, at opening and after a resize.
#include <cstdlib>
#include <limits>

#include <QApplication>
#include <QWidget>

#include "AppDefs.h"
#include "Button.h"
#include "Display.h"
#include "ListView.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "QtDisplay.h"
#include "QtTestLoop.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "View.h"

namespace {

using namespace ts_test;

QRect qt_geometry(BRect frame)
{
    return QRect(int(frame.left), int(frame.top), int(frame.Width()) + 1, int(frame.Height()) + 1);
}

// Where the Qt display puts a view of the kit: the list's widget also covers the scroll
// bar's strip beside it, and the default button is drawn at its frame before the kit
// enlarged it, as the native style draws the default mark itself.
QRect expected_geometry(BView* view, const kit::Metrics& metrics)
{
    BRect frame = view->Frame();
    if (dynamic_cast<BListView*>(view))
        frame.right += metrics.scrollBarWidth;
    if (auto* button = dynamic_cast<BButton*>(view); button && button->IsDefault())
        frame.InsetBy(metrics.defaultButtonMargin, metrics.defaultButtonMargin);
    return qt_geometry(frame);
}

// Where each of the window's views should be on the Qt display, by handler token, from the
// kit's frames read under the window's lock.
std::vector<std::pair<int32, QRect>> kit_frames(PlayWindow* window, const kit::Metrics& metrics)
{
    std::vector<std::pair<int32, QRect>> frames;
    window->Lock();
    std::function<void(BView*)> visit = [&](BView* view) {
        frames.emplace_back(view->Token(), expected_geometry(view, metrics));
        for (int32 i = 0; i < view->CountChildren(); i++)
            visit(view->ChildAt(i));
    };
    for (int32 i = 0; i < window->CountChildren(); i++)
        visit(window->ChildAt(i));
    window->Unlock();
    return frames;
}

TEST(WindowOnQt, WidgetsSitWhereTheKitPutsThem)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    // Offscreen unless a platform is named, so that the test needs no X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "window-on-qt";
    char* argv[] = {name, nullptr};
    kit::QtDisplay display(argc, argv);
    kit::set_display(&display);

    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    window->Show();
    const int32 token = window->LooperToken();
    ASSERT_TRUE(pump_until([&] { return display.WindowWidget(token) && display.WindowWidget(token)->isVisible(); }));

    for (BPoint size : {BPoint(450, 250), BPoint(700, 300)}) {
        if (size.x != 450) {
            window->Lock();
            window->ResizeTo(size.x, size.y);
            window->Unlock();
        }
        // The window moves its bottom row on its own thread and the widgets follow through
        // queued calls: wait until the two agree.
        std::vector<std::pair<int32, QRect>> frames;
        bool agree = pump_until([&] {
            frames = kit_frames(window, display.GetMetrics());
            for (const auto& [view, geometry] : frames) {
                QWidget* widget = display.ViewWidget(token, view);
                if (widget == nullptr || widget->geometry() != geometry)
                    return false;
            }
            return true;
        });
        EXPECT_TRUE(agree) << "at " << size.x << "x" << size.y;
        EXPECT_EQ(frames.size(), 10u) << "background, menu bar, scroll view, list, icon, two texts, three buttons";
        for (const auto& [view, geometry] : frames) {
            QWidget* widget = display.ViewWidget(token, view);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->geometry(), geometry) << "view " << view << " at " << size.x;
        }
    }

    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(pump_until([&] { return display.WindowWidget(token) == nullptr; }));
    kit::set_display(nullptr);
}

// Frames a damaged or hand-edited settings file may hold: each opens a window on the screen,
// with nothing undefined on the way from the kit's floats to Qt's pixels.
TEST(WindowOnQt, DamagedStoredFramesOpenOnTheScreen)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "window-on-qt";
    char* argv[] = {name, nullptr};
    kit::QtDisplay display(argc, argv);
    kit::set_display(&display);
    const QRect screen(0, 0, int(display.ScreenFrame().Width()) + 1, int(display.ScreenFrame().Height()) + 1);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (BRect stored : {BRect(nan, nan, nan, nan), BRect(0, 0, -100, -100), BRect(10, 10, 20, 20),
             BRect(-5000, -5000, -4550, -4750)}) {
        {
            Preferences prefs;
            prefs.SetRect("winsize", stored);
            ASSERT_EQ(prefs.Save(), B_OK);
        }
        auto* window = new PlayWindow(BRect(100, 100, 550, 350));
        window->Show();
        const int32 token = window->LooperToken();
        const thread_id thread = window->Thread();
        ASSERT_TRUE(pump_until([&] { return display.WindowWidget(token) && display.WindowWidget(token)->isVisible(); }));
        EXPECT_TRUE(screen.intersects(display.WindowWidget(token)->geometry()))
            << stored.left << "," << stored.top << "," << stored.right << "," << stored.bottom;
        window->PostMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(pump_until([&] { return display.WindowWidget(token) == nullptr; }));
        wait_for_thread(thread, nullptr);
    }
    kit::set_display(nullptr);
}

} // namespace
