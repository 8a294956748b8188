// Qt's reports of a lost screen, caught in its message handler before it aborts or exits.
#include "DisplayLoss.h"

#include <atomic>
#include <cstdio>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kit {

namespace {

// Set once, before Qt starts; read on whichever thread Qt reports from.
std::atomic<DisplayLost> lost_handler{nullptr};
std::atomic<QtMessageHandler> previous_handler{nullptr};
std::atomic<bool> could_not_connect{false};

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = message.toLocal8Bit();
    const DisplayLost lost = lost_handler.load();
    if (lost != nullptr && text.startsWith("The X11 connection broke"))
        lost(DisplayLoss::kWentAway, text.constData());
    // A warning, then Qt's fatal "no platform plugin could be initialized", which blames the
    // installation: the warning says what it was.
    if (lost != nullptr && text.contains("could not connect to display")) {
        could_not_connect = true;
        return;
    }
    // Its next warning blames the plugin, which loaded well; the program's own words follow.
    if (lost != nullptr && could_not_connect && text.startsWith("Could not load the Qt platform plugin"))
        return;
    if (lost != nullptr && type == QtFatalMsg)
        lost(could_not_connect ? DisplayLoss::kCannotConnect : DisplayLoss::kCannotStart, text.constData());
    if (const QtMessageHandler previous = previous_handler.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", text.constData());
}

} // namespace

void set_display_lost(DisplayLost lost)
{
    lost_handler = lost;
    const QtMessageHandler previous = qInstallMessageHandler(on_qt_message);
    if (previous != on_qt_message)
        previous_handler = previous;
}

} // namespace kit
