// BMenuBar: the row of menus along a window's top edge; its height is the display's.
#pragma once

#include "Menu.h"

// Threads and ownership: those of BView; it owns its menus.
class BMenuBar : public BMenu {
public:
    // The frame's height becomes the display's menu bar height, its top kept.
    BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
        menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void GetViewState(kit::ViewState* state) const override;
};
