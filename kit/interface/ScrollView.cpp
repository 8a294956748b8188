// BScrollView: its frame around the target, from the display's border and scroll bar sizes.
#include "ScrollView.h"

#include "Display.h"

namespace {

// Wraps a target view in a larger one. The outer frame is worked out from the target's current
// frame, then the target is moved inside and made a child.
float border_width(border_style border, const kit::Metrics& metrics)
{
    switch (border) {
    case B_FANCY_BORDER: return metrics.fancyBorder;
    case B_PLAIN_BORDER: return 1;
    case B_NO_BORDER: return 0;
    }
    return 0;
}

BRect frame_around(const BView* target, bool horizontal, bool vertical, border_style border)
{
    kit::Metrics metrics = kit::current_metrics();
    float width = border_width(border, metrics);
    BRect frame = target ? target->Frame() : BRect(0, 0, 0, 0);
    // A negative inset grows the frame: with a plain border, (10, 10, 110, 60) becomes (9, 9, 111,
    // 61) before scroll bars are added.
    frame.InsetBy(-width, -width);
    if (vertical)
        frame.right += metrics.scrollBarWidth;
    if (horizontal)
        frame.bottom += metrics.scrollBarWidth;
    return frame;
}

} // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
    bool horizontal, bool vertical, border_style border)
    : BView(frame_around(target, horizontal, vertical, border), name, resizingMode, flags),
      fTarget(target), fHorizontal(horizontal), fVertical(vertical), fBorder(border)
{
    if (!target)
        return;
    float width = border_width(border, kit::current_metrics());
    // Must come after the base is built, since frame_around reads the target's old position; from
    // here on its position is relative to the scroll view.
    target->MoveTo(width, width);
    target->SetResizingMode(B_FOLLOW_ALL);
    AddChild(target);
}

BScrollView::~BScrollView() = default;

void BScrollView::GetViewState(kit::ViewState* state) const
{
    BView::GetViewState(state);
    state->kind = kit::ViewKind::ScrollView;
}
