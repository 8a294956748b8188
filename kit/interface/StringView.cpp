// BStringView: a label's text.
#include "StringView.h"

#include "Display.h"

// Keeps a copy of a label's text, null counting as empty, and hands it to the display through the
// view state.
BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "")
{
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
    std::string value = text ? text : "";
    // Setting the same text again causes no view change.
    if (value == fText)
        return;
    fText = value;
    ViewChanged();
}

void BStringView::GetViewState(kit::ViewState* state) const
{
    BView::GetViewState(state);
    state->kind = kit::ViewKind::StringView;
    state->label = fText;
}
