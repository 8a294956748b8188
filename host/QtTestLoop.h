// For the program's tests on the Qt display: running Qt's loop on the test's thread until
// something the windows do has happened.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace ts_test {

// Runs the Qt loop until the condition holds or the limit (in milliseconds) passes.
inline bool pump_until(const std::function<bool()>& condition, int limit = 5000)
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

} // namespace ts_test
