// The real main window on the Qt display (offscreen platform): every widget sits at the
// frame the kit computed, at opening and after a resize.
#include <cstdlib>
#include <limits>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "AppDefs.h"
#include "Button.h"
#include "Display.h"
#include "ListView.h"
#include "Message.h"
#include "Messenger.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "QtDisplay.h"
#include "SongListView.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "View.h"

namespace {

using namespace ts_test;

bool pump_until(const std::function<bool()>& condition, int limit = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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

// The Qt display on the offscreen platform (unless a platform is named, so that no X server
// is needed), with a settings folder of the test's own.
class WindowOnQt : public ::testing::Test {
protected:
    WindowOnQt()
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        fDisplay = std::make_unique<kit::QtDisplay>(fArgc, fArgv);
        kit::set_display(fDisplay.get());
    }
    ~WindowOnQt() override { kit::set_display(nullptr); }

    // A main window shown and on the screen; its token.
    int32 Show(PlayWindow* window)
    {
        window->Show();
        const int32 token = window->LooperToken();
        EXPECT_TRUE(pump_until([&] { return Widget(token) && Widget(token)->isVisible(); }));
        return token;
    }
    QWidget* Widget(int32 token) const { return fDisplay->WindowWidget(token); }

    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
    int fArgc = 1;
    char fName[16] = "window-on-qt";
    char* fArgv[2] = {fName, nullptr};
    std::unique_ptr<kit::QtDisplay> fDisplay;
};

TEST_F(WindowOnQt, WidgetsSitWhereTheKitPutsThem)
{
    kit::QtDisplay& display = *fDisplay;
    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    const int32 token = Show(window);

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
}

// Frames a damaged or hand-edited settings file may hold: each opens a window on the screen,
// with nothing undefined on the way from the kit's floats to Qt's pixels.
TEST_F(WindowOnQt, DamagedStoredFramesOpenOnTheScreen)
{
    kit::QtDisplay& display = *fDisplay;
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
        const int32 token = Show(window);
        const thread_id thread = window->Thread();
        ASSERT_NE(Widget(token), nullptr);
        EXPECT_TRUE(screen.intersects(Widget(token)->geometry()))
            << stored.left << "," << stored.top << "," << stored.right << "," << stored.bottom;
        window->PostMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(pump_until([&] { return Widget(token) == nullptr; }));
        wait_for_thread(thread, nullptr);
    }
}

// A long drop on the real window: the busy cursor while the walk goes on, every song
// afterwards and the usual cursor again.
TEST_F(WindowOnQt, ALongDropShowsTheBusyCursorUntilItIsDone)
{
    make_folder(fDir / "album");
    for (int i = 0; i < 100; i++)
        make_file(fDir / ("album/" + std::to_string(i) + ".mp3"), "audio/mpeg");
    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    const int32 token = Show(window);

    BMessage drop(B_SIMPLE_DATA);
    const std::string album = real_path(fDir / "album");
    for (int i = 0; i < 1000; i++) {
        entry_ref ref(album);
        drop.AddRef("refs", &ref);
    }
    BMessenger(token, window->SongList()->Token()).SendMessage(&drop);
    auto busy = [&] { return Widget(token)->cursor().shape() == Qt::WaitCursor; };
    EXPECT_TRUE(pump_until(busy, 20000));
    EXPECT_TRUE(pump_until([&] { return !busy(); }, 20000));
    window->Lock();
    EXPECT_EQ(window->SongList()->CountItems(), 100000);
    window->Unlock();

    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(pump_until([&] { return Widget(token) == nullptr; }));
}

} // namespace
