// Turning Qt's input into the kit's messages: modifier and button masks, key bytes, posting.
// Used on the display's thread only.
#pragma once

#include <QtCore/Qt>
#include <string>

#include "SupportDefs.h"

class QKeyEvent;
class QMouseEvent;
class BMessage;

namespace kit {

uint32 kit_modifiers(Qt::KeyboardModifiers modifiers);
int32 kit_buttons(Qt::MouseButtons buttons);

// The "bytes" of a key as the kit knows them: its own codes for the editing and moving keys,
// else the key's UTF-8 text; with Ctrl, the character the key would type without it. Empty for
// keys that mean nothing to the kit (a modifier alone, a function key).
std::string kit_key_bytes(const QKeyEvent& event);

// Posting is fire and forget: a window that has gone drops the message, which is all we want.
void post_to_kit(int32 window, int32 handler, const BMessage& message);
void post_key_down(int32 window, const QKeyEvent& event);
// B_MOUSE_DOWN with the press's buttons, modifiers and click count, at the press's point in the
// view; scrolled is how far the view's content has scrolled up, added to the point's y. A list
// names the version of the rows it showed (rowsVersion; -1 for other views).
void post_mouse_down(int32 window, int32 view, const QMouseEvent& event, int32 clicks, int scrolled = 0,
    int64 rowsVersion = -1);

// B_MOUSE_UP with the release's modifiers at its point, as post_mouse_down gives it.
void post_mouse_up(int32 window, int32 view, const QMouseEvent& event, int scrolled = 0, int64 rowsVersion = -1);

// What a screen holds: X11 keeps a window's place and size in 16 bits, and a native control is
// drawn by the style into an image of its own size, so no place or size goes beyond this.
constexpr int kScreenPixels = 32767;

// Every kit float becomes a Qt integer here: NaN becomes 0 and anything beyond what a screen
// holds (either sign) is held there, so a frame the kit was given, however wild, is a frame Qt
// can take, and sums and differences of such values still fit an int. value is already
// rounded as the caller needs.
int clamped_pixels(double value);

// The kit's rectangles cover the pixels left..right inclusive; both edges are rounded the same
// way so that neighbouring views meet as they do in the kit.
int kit_round(float value);

} // namespace kit
