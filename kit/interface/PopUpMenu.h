// BPopUpMenu: a menu opened at a point of the screen, by itself.
#pragma once

#include "Menu.h"

// Threads: opened by a window's thread (a view's MouseDown). Ownership: the menu owns its
// items; an asynchronous Go keeps copies of the items' messages and targets, so the menu may
// be opened again, or deleted, while the display shows it.
class BPopUpMenu : public BMenu {
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool autoRename = true,
        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Shows the menu at a screen point. Asynchronous: returns null at once, and the chosen
    // item's message (when deliversMessage) goes to the item's target. Synchronous: waits for
    // the choice and returns the chosen item (null when dismissed), delivering as above.
    // Without a display it returns null at once. A synchronous one on the display's own
    // thread is refused (DisplayThread.h): null.
    BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
        bool async = false);

    bool IsRadioMode() const { return fRadioMode; }
    bool IsAutoRename() const { return fAutoRename; }

private:
    bool fRadioMode;
    bool fAutoRename;
};
