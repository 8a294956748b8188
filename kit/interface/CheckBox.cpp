// BCheckBox: a click from the display toggles the value, then invokes.
#include "CheckBox.h"

#include "AppDefs.h"
#include "Display.h"
#include "Message.h"

// Turns a click from the display into a flipped value and an invocation, on a control whose frame
// is grown to the check box height.
BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
    FitHeight(kit::current_metrics().checkBoxHeight);
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::GetViewState(kit::ViewState* state) const
{
    BControl::GetViewState(state);
    state->kind = kit::ViewKind::CheckBox;
}

void BCheckBox::DisplayInput(BMessage* message)
{
    if (message->what != B_CONTROL_INVOKED || !IsEnabled() || IsHidden())
        return;
    // Set before Invoke, so that a receiver reading the value finds the new one.
    SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    Invoke();
}
