// BStringItem: a list row that shows a byte string, such as a path.
#pragma once

#include "ListItem.h"

// The text is kept as shared immutable bytes so that the display snapshots of the list hold
// the same bytes, not a copy; same thread rules as BListItem.
class BStringItem : public BListItem {
public:
    explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    ~BStringItem() override;

    const char* Text() const { return fText.data(); }
    size_t TextLength() const { return fText.size(); }
    kit::SharedBytes DisplayText() const override { return fText; }

private:
    kit::SharedBytes fText;
};
