// BScrollView: a border and scroll bars around one target view, placed outside the target's
// frame so that the target keeps its size.
#pragma once

#include "View.h"

// Threads: a view like any other. Ownership: the target becomes the scroll view's child and
// is deleted with it.
class BScrollView : public BView {
public:
    // The frame is the target's grown by the border on every side and by a scroll bar's
    // width on the right (vertical) and at the bottom (horizontal); the target moves inside
    // to (border, border) and follows all four sides of the scroll view.
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = 0, bool horizontal = false, bool vertical = false,
        border_style border = B_FANCY_BORDER);
    ~BScrollView() override;

    BView* Target() const { return fTarget; }
    border_style Border() const { return fBorder; }
    bool HasVerticalScrollBar() const { return fVertical; }
    bool HasHorizontalScrollBar() const { return fHorizontal; }

    void GetViewState(kit::ViewState* state) const override;

private:
    BView* fTarget;
    bool fHorizontal;
    bool fVertical;
    border_style fBorder;
};
