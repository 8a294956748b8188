// BButton: a push button; the window's default button answers Enter and is drawn enlarged.
#pragma once

#include "Control.h"

// Threads and ownership: those of BControl. A button is never lower than its label needs: a
// lower frame grows downwards, its top kept.
class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // Makes the button its window's default button (or stops it being one). Before the button
    // is in a window, the wish is kept and carried out when it is added.
    virtual void MakeDefault(bool flag);
    bool IsDefault() const { return fIsDefault; }

    void SetLabel(const char* label) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

    void GetViewState(kit::ViewState* state) const override;
    void DisplayInput(BMessage* message) override;

protected:
    void AttachedToWindowInternal() override;

private:
    friend class BWindow;
    void SetDefaultLook(bool isDefault);   // called by the window
    void FitLabel();

    bool fIsDefault = false;      // the wish, or the window's choice once attached
    bool fEnlarged = false;
};
