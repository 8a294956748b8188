// BTextControl: a one-line text field with an optional label. It sends its modification
// message at every change of its text and its own message when the user commits the text.
#pragma once

#include <memory>
#include <string>

#include "Control.h"

// Threads and ownership: those of BControl; it owns both of its messages.
class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
        BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    // Also sends the modification message, as an edit by the user does.
    virtual void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }

    // Takes ownership (null: none).
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage.get(); }

    void GetViewState(kit::ViewState* state) const override;
    void DisplayInput(BMessage* message) override;

private:
    void TextEdited(const char* text);

    std::string fText;
    std::unique_ptr<BMessage> fModificationMessage;
};
