// BListItem: one row of a BListView. The row's selected state belongs to the item, so it
// travels with the item when the list moves or sorts it.
#pragma once

#include "SharedBytes.h"
#include "SupportDefs.h"

namespace kit { class ListModel; }

// Used under the lock of the window that shows its list. A list owns none of its items: the
// code that added an item deletes it after taking it out, or with the list.
class BListItem {
public:
    explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BListItem();
    BListItem(const BListItem&) = delete;
    BListItem& operator=(const BListItem&) = delete;

    bool IsSelected() const { return fSelected; }
    uint32 OutlineLevel() const { return fOutlineLevel; }
    bool IsExpanded() const { return fExpanded; }
    void SetExpanded(bool expanded) { fExpanded = expanded; }
    bool IsEnabled() const { return fEnabled; }
    void SetEnabled(bool enabled) { fEnabled = enabled; }

    // What a display shows for the row: the bytes, shared with the versions of the list's
    // rows that hold them. Asked once, when the item joins a list. A plain item shows an empty
    // row; never null.
    virtual kit::SharedBytes DisplayText() const;

private:
    // Only the list changes the selected state, so that it agrees with the list's own ranges of
    // selected rows.
    friend class kit::ListModel;
    void SetSelected(bool selected) { fSelected = selected; }

    uint32 fOutlineLevel;
    bool fExpanded;
    bool fSelected = false;
    bool fEnabled = true;
    // Nothing more: a long list holds an item for each row, and with these few fields a string
    // item takes a 32-byte heap block, not 48.
};
