// Input translation from Qt events to the kit's messages.
#include "QtInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "Display.h"
#include "InterfaceDefs.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"

namespace kit {

// Translates Qt key and mouse events into kit messages and posts them to a window's looper. Pure
// conversion functions turn modifiers, buttons and keys into the kit's masks and bytes; the
// posting functions combine these into a BMessage and hand it to post_to_kit. A key event that
// yields no bytes ends there, while a mouse event is posted whatever its button. The pixel helpers
// stand apart from that path and turn floating-point coordinates into bounded integers. No state
// is kept between calls.
uint32 kit_modifiers(Qt::KeyboardModifiers modifiers)
{
    uint32 result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= B_SHIFT_KEY;
    // Ctrl is this platform's Command key: it is what menu shortcuts are typed with.
    if (modifiers & Qt::ControlModifier)
        result |= B_COMMAND_KEY;
    if (modifiers & Qt::AltModifier)
        result |= B_OPTION_KEY;
    return result;
}

int32 kit_buttons(Qt::MouseButtons buttons)
{
    int32 result = 0;
    if (buttons & Qt::LeftButton)
        result |= B_PRIMARY_MOUSE_BUTTON;
    if (buttons & Qt::RightButton)
        result |= B_SECONDARY_MOUSE_BUTTON;
    if (buttons & Qt::MiddleButton)
        result |= B_TERTIARY_MOUSE_BUTTON;
    // Other buttons, such as back and forward, set no bit, so a press of one alone is still
    // posted, with a mask of 0.
    return result;
}

std::string kit_key_bytes(const QKeyEvent& event)
{
    // These keys are matched before Ctrl or the text is looked at, so Ctrl+Left gives the same
    // byte as Left and only the message's modifiers differ.
    switch (event.key()) {
    case Qt::Key_Up: return std::string(1, char(B_UP_ARROW));
    case Qt::Key_Down: return std::string(1, char(B_DOWN_ARROW));
    case Qt::Key_Left: return std::string(1, char(B_LEFT_ARROW));
    case Qt::Key_Right: return std::string(1, char(B_RIGHT_ARROW));
    case Qt::Key_Home: return std::string(1, char(B_HOME));
    case Qt::Key_End: return std::string(1, char(B_END));
    case Qt::Key_PageUp: return std::string(1, char(B_PAGE_UP));
    case Qt::Key_PageDown: return std::string(1, char(B_PAGE_DOWN));
    case Qt::Key_Backspace: return std::string(1, char(B_BACKSPACE));
    case Qt::Key_Delete: return std::string(1, char(B_DELETE));
    case Qt::Key_Return:
    case Qt::Key_Enter: return std::string(1, char(B_ENTER));
    case Qt::Key_Escape: return std::string(1, char(B_ESCAPE));
    // Qt reports Shift+Tab as Key_Backtab; both give B_TAB, and the Shift bit tells them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return std::string(1, char(B_TAB));
    default: break;
    }
    // With Ctrl held the event's text is a control character; the kit matches shortcuts by the
    // character itself, upper case with Shift as typed.
    if (event.modifiers() & Qt::ControlModifier) {
        int key = event.key();
        // Key codes ignore case, so Shift decides it: Ctrl+C arrives as 0x43 and becomes 0x63,
        // 'c'.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            char c = static_cast<char>(key);   // Qt's letter keys are the upper-case ASCII codes
            if (!(event.modifiers() & Qt::ShiftModifier))
                c = static_cast<char>(c - 'A' + 'a');
            return std::string(1, c);
        }
        // Qt's non-character keys have codes far above this range, so Ctrl+F1 falls through to the
        // text test.
        if (key >= 0x20 && key < 0x7f)
            return std::string(1, static_cast<char>(key));
    }
    QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return {};
    return text.toStdString();
}

void post_to_kit(int32 window, int32 handler, const BMessage& message)
{
    BLooper::PostTo(window, handler, message);
}

void post_key_down(int32 window, const QKeyEvent& event)
{
    std::string bytes = kit_key_bytes(event);
    if (bytes.empty())
        return;
    BMessage message(B_KEY_DOWN);
    message.AddString("bytes", bytes.c_str());
    message.AddInt32("modifiers", static_cast<int32>(kit_modifiers(event.modifiers())));
    // The time of posting, not the event's own timestamp.
    message.AddInt64("when", system_time());
    post_to_kit(window, -1, message);
}

void post_mouse_down(int32 window, int32 view, const QMouseEvent& event, int32 clicks, int scrolled,
    int64 rowsVersion)
{
    QPointF at = event.position();
    BMessage message(B_MOUSE_DOWN);
    // With 40 pixels scrolled away, a press at y 5 is sent as y 45.
    message.AddPoint("where", BPoint(float(at.x()), float(at.y() + scrolled)));
    // buttons() holds every button down after this press, so chords arrive OR-ed.
    message.AddInt32("buttons", kit_buttons(event.buttons() | event.button()));
    message.AddInt32("modifiers", static_cast<int32>(kit_modifiers(event.modifiers())));
    message.AddInt32("clicks", clicks);
    // Version 0 is sent too; only a negative one leaves the field out.
    if (rowsVersion >= 0)
        message.AddInt64(kRowsVersionField, rowsVersion);
    post_to_kit(window, view, message);
}

void post_mouse_up(int32 window, int32 view, const QMouseEvent& event, int scrolled, int64 rowsVersion)
{
    QPointF at = event.position();
    BMessage message(B_MOUSE_UP);
    message.AddPoint("where", BPoint(float(at.x()), float(at.y() + scrolled)));
    message.AddInt32("modifiers", static_cast<int32>(kit_modifiers(event.modifiers())));
    if (rowsVersion >= 0)
        message.AddInt64(kRowsVersionField, rowsVersion);
    post_to_kit(window, view, message);
}

int clamped_pixels(double value)
{
    // std::clamp would pass NaN through, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    // Clamped while still a double, since an out-of-range conversion is undefined too. The cast
    // drops any fraction towards zero.
    return static_cast<int>(std::clamp(value, -double(kScreenPixels), double(kScreenPixels)));
}

int kit_round(float value)
{
    // Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
    return clamped_pixels(std::floor(value + 0.5f));
}

} // namespace kit
