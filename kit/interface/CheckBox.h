// BCheckBox: an on/off box with a label; a click toggles it, then invokes.
#pragma once

#include "Control.h"

// Threads and ownership: those of BControl.
class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void GetViewState(kit::ViewState* state) const override;
    void DisplayInput(BMessage* message) override;
};
