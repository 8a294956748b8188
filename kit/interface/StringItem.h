// BStringItem: a list row that shows a byte string, such as a path.
#pragma once

#include "ListItem.h"

// The text is kept as shared immutable bytes so that the display snapshots of the list can
// hold it without copying; same thread rules as BListItem.
class BStringItem : public BListItem {
public:
    explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    ~BStringItem() override;

    const char* Text() const { return fText->c_str(); }
    std::shared_ptr<const std::string> DisplayText() const override { return fText; }

private:
    std::shared_ptr<const std::string> fText;
};
