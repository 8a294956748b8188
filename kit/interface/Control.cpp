// BControl: label, value and enabled state, shared by buttons, check boxes and text fields.
#include "Control.h"

#include "Display.h"
#include "Window.h"

// Keeps the state that controls share and copies it into the ViewState a display reads. Each
// setter returns early when nothing changes and otherwise calls ViewChanged after storing the new
// state. Invoke adds the enabled check to BInvoker's sending.
BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr), fLabel(label ? label : "")
{
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
    std::string text = label ? label : "";
    if (text == fLabel)
        return;
    fLabel = text;
    ViewChanged();
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    ViewChanged();
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    ViewChanged();
}

status_t BControl::Invoke(BMessage* message)
{
    if (!fEnabled)
        return B_NOT_ALLOWED;
    return BInvoker::Invoke(message);
}

void BControl::GetViewState(kit::ViewState* state) const
{
    BView::GetViewState(state);
    state->label = fLabel;
    state->value = fValue;
    state->enabled = fEnabled;
}

BMessenger BControl::DefaultTarget() const
{
    // Before the control is in a window this is an empty messenger; it is asked anew each time, so
    // a later window is found.
    return Window() ? BMessenger(nullptr, Window()) : BMessenger();
}

void BControl::FitHeight(float height)
{
    BRect frame = Frame();
    // A taller frame stays as it is. With top 10, bottom 20 and height 18, the bottom becomes 28.
    if (frame.Height() >= height)
        return;
    frame.bottom = frame.top + height;
    SetFrameQuietly(frame);
}
