// Preloaded into a Qt program by the start-up benchmark: ends the process, at once and with
// status 0, when its first window is exposed, so that the time from start to a window on the
// screen is the process's run time.
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <unistd.h>

namespace {

class FirstExposure : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window != nullptr && window->isExposed())
            _exit(0);
        return false;
    }
};

void watch()
{
    QCoreApplication::instance()->installEventFilter(new FirstExposure);
}

// Runs in QCoreApplication's constructor, whichever program makes it.
[[gnu::constructor]] void install()
{
    qAddPreRoutine(watch);
}

} // namespace
