// BTextControl: the text as the person edits it, the modification message and the commit.
#include "TextControl.h"

#include "AppDefs.h"
#include "Display.h"
#include "Message.h"

// Keeps one string and moves it two ways: a program's change goes from SetText to the display,
// while display input goes through DisplayInput into TextEdited with no echo. Both paths store the
// text first and then invoke the modification message, if one is set.
BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text ? text : "")
{
    FitHeight(kit::current_metrics().textControlHeight);
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text)
{
    std::string value = text ? text : "";
    // Equal text marks nothing for the display, yet the modification message below still goes out.
    if (value != fText) {
        fText = value;
        ViewChanged();
    }
    if (fModificationMessage)
        BInvoker::Invoke(fModificationMessage.get());
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    fModificationMessage.reset(message);
}

void BTextControl::GetViewState(kit::ViewState* state) const
{
    BControl::GetViewState(state);
    state->kind = kit::ViewKind::TextControl;
    state->text = fText;
}

// An edit on the screen: the display shows it already, so nothing is sent back.
void BTextControl::TextEdited(const char* text)
{
    fText = text;
    if (fModificationMessage)
        BInvoker::Invoke(fModificationMessage.get());
}

void BTextControl::DisplayInput(BMessage* message)
{
    if (!IsEnabled() || IsHidden())
        return;
    const char* text = nullptr;
    bool hasText = message->FindString("text", &text) == B_OK;
    if (message->what == B_TEXT_CHANGED_INTERNAL) {
        if (hasText)
            TextEdited(text);
        return;
    }
    if (message->what != B_CONTROL_INVOKED)
        return;
    // A commit can carry text that no earlier edit reported. Storing it first puts the
    // modification message ahead of the control's own message.
    if (hasText && fText != text)
        TextEdited(text);
    Invoke();
}
