// Helpers for tests on the Qt display: running Qt's loop until something holds, and doing what
// a window's or the program's thread does (showing, locking, reading a window's model) on a
// thread of its own while Qt's thread keeps drawing, since Qt's thread may not block on a looper.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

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

} // namespace ts_test
