// Helpers for tests on the Qt display: running Qt's loop until something holds, and doing what
// a window's or the program's thread does (showing, locking, reading a window's model) on a
// thread of its own while Qt's thread keeps drawing, since Qt's thread may not block on a looper.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Display.h"
#include "OS.h"
#include "QtDisplay.h"
#include "Window.h"

namespace ts_test {

// Runs the Qt loop until the condition holds or the limit passes.
inline bool pump_until(const std::function<bool()>& condition, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline void pump(int ms = 50)
{
    pump_until([] { return false; }, ms);
}

// Runs work on a new thread and keeps Qt's loop running until it has returned; the test's
// watchdog ends a work that hangs.
inline void off_display_thread(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    worker.join();
}

// Shows window as the program's thread shows it, since Qt's thread takes no looper's lock, and
// runs Qt's loop until the window's widget is on the screen: that widget, or null when it did
// not come. thread, when given, is set to the window's thread.
inline QWidget* show_on_qt(kit::QtDisplay& display, BWindow* window, thread_id* thread = nullptr)
{
    const int32 token = window->LooperToken();
    off_display_thread([&] {
        window->Lock();
        window->Show();
        if (thread)
            *thread = window->Thread();
        window->Unlock();
    });
    QWidget* shown = nullptr;
    if (!pump_until([&] { return (shown = display.WindowWidget(token)) != nullptr && shown->isVisible(); }))
        return nullptr;
    return shown;
}

// The first visible top-level widget of that class (a dialog, a message box), or null.
template <typename Widget>
Widget* shown_top_level()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* widget = qobject_cast<Widget*>(top); widget && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The Qt display as the process's display for one test: offscreen unless a platform is named
// (QT_QPA_PLATFORM=xcb under Xvfb), so that the test needs no X server; unset when it goes.
class QtScreen {
public:
    explicit QtScreen(const char* name) : fName(name)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        fArgv[0] = fName.data();
        fDisplay = std::make_unique<kit::QtDisplay>(fArgc, fArgv);
        kit::set_display(fDisplay.get());
    }
    ~QtScreen() { kit::set_display(nullptr); }
    QtScreen(const QtScreen&) = delete;
    QtScreen& operator=(const QtScreen&) = delete;

    kit::QtDisplay& Display() { return *fDisplay; }

private:
    std::string fName;
    int fArgc = 1;
    char* fArgv[2] = {nullptr, nullptr};
    std::unique_ptr<kit::QtDisplay> fDisplay;
};

} // namespace ts_test
