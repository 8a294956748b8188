// Preloaded into a Qt program by the window benchmarks: ends the process, at once and with
// status 0, when its first window has been drawn and the X server has what was drawn, so that
// the time from start to a window on the screen is the process's run time. With
// BENCH_SHOWN_LIST set, the first window that counts is one whose list has been drawn.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Runs once the paint that counted has been flushed: the repaint manager paints and flushes in
// one go, and a zero timer fires after it. A round trip to the X server then makes sure the
// server has handled the drawing, since requests are handled in order.
void drawn()
{
    if (auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    _exit(0);
}

class FirstDrawing : public QObject {
public:
    explicit FirstDrawing(bool list) : fList(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (fSeen || event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false;
        if (fList) {
            auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
            if (area == nullptr || area->viewport() != widget)
                return false;
        }
        fSeen = true;
        QTimer::singleShot(0, drawn);
        return false;
    }

private:
    bool fList;
    bool fSeen = false;
};

void watch()
{
    const char* list = std::getenv("BENCH_SHOWN_LIST");
    QCoreApplication::instance()->installEventFilter(new FirstDrawing(list != nullptr && list[0] != '\0'));
}

// Runs in QCoreApplication's constructor, whichever program makes it.
[[gnu::constructor]] void install()
{
    qAddPreRoutine(watch);
}

} // namespace
