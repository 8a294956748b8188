// BButton: grows to its label's height; the default button is enlarged and answers Enter.
#include "Button.h"

#include "AppDefs.h"
#include "Display.h"
#include "Message.h"
#include "Window.h"

// Sizes and reports a push button and passes its bid for the default role to its window. The
// constructor, SetLabel and SetFont each end in FitLabel, which measures the label and lets
// FitHeight grow the frame. fEnlarged records whether the margin is already in the frame, so that
// both ways of resizing agree.
BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
    FitLabel();
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool flag)
{
    // Once attached, the request goes to the window and fIsDefault is not written here. Clearing
    // reaches the window only when this button holds the role, so another button's is left alone.
    if (BWindow* window = Window()) {
        if (flag)
            window->SetDefaultButton(this);
        else if (window->DefaultButton() == this)
            window->SetDefaultButton(nullptr);
        return;
    }
    fIsDefault = flag;
    SetDefaultLook(flag);
}

void BButton::SetLabel(const char* label)
{
    BControl::SetLabel(label);
    FitLabel();
}

void BButton::SetFont(const BFont* font, uint32 mask)
{
    BControl::SetFont(font, mask);
    FitLabel();
}

void BButton::GetViewState(kit::ViewState* state) const
{
    BControl::GetViewState(state);
    state->kind = kit::ViewKind::Button;
    state->isDefault = fIsDefault && Window() && Window()->DefaultButton() == this;
}

void BButton::DisplayInput(BMessage* message)
{
    if (message->what == B_CONTROL_INVOKED && IsEnabled() && !IsHidden())
        Invoke();
}

void BButton::AttachedToWindowInternal()
{
    if (fIsDefault)
        Window()->SetDefaultButton(this);
}

// The default button's frame grows by the margin on every side, and shrinks back when it
// stops being the default.
void BButton::SetDefaultLook(bool isDefault)
{
    // A repeated call would otherwise add or remove the margin twice.
    if (isDefault == fEnlarged)
        return;
    fEnlarged = isDefault;
    float margin = kit::current_metrics().defaultButtonMargin;
    if (!isDefault)
        margin = -margin;
    // A margin of 3 insets by -3, so edges 10 and 30 become 7 and 33; the negated margin reverses
    // it.
    SetFrameQuietly(Frame().InsetByCopy(-margin, -margin));
}

void BButton::FitLabel()
{
    BFont font;
    GetFont(&font);
    std::shared_ptr<kit::Display> screen = kit::display();
    kit::Metrics metrics = kit::current_metrics();
    float needed = screen ? screen->ButtonHeight(Label(), font.Size()) : metrics.buttonHeight;
    if (fEnlarged)
        needed += 2 * metrics.defaultButtonMargin;
    FitHeight(needed);
}
