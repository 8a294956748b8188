// BControl: a view with a label, a value and an enabled state that invokes a message.
#pragma once

#include <string>

#include "Invoker.h"
#include "View.h"

// Threads and ownership: those of BView; the control owns its message. Its default target
// is its window.
class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // A disabled control invokes nothing (B_NOT_ALLOWED).
    status_t Invoke(BMessage* message = nullptr) override;

    void GetViewState(kit::ViewState* state) const override;

protected:
    BMessenger DefaultTarget() const override;
    // Grows the frame downwards to at least height, its top kept.
    void FitHeight(float height);

private:
    std::string fLabel;
    int32 fValue = 0;
    bool fEnabled = true;
};
