// BStringView: a one-line text label.
#pragma once

#include <string>

#include "View.h"

// Threads and ownership: those of BView.
class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }

    void GetViewState(kit::ViewState* state) const override;

private:
    std::string fText;
};
