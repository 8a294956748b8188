// BMenu: a list of menu items, shown in a menu bar or as a pop-up.
#pragma once

#include <vector>

#include "Font.h"
#include "InterfaceDefs.h"
#include "Messenger.h"
#include "View.h"

class BMenuItem;

namespace kit { struct MenuItemState; }

// Threads: those of the window whose menu bar holds it; a pop-up menu is used by the thread
// that opens it. Ownership: a menu owns its items; a submenu belongs to its item.
class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    // Takes the item out; the caller owns it again.
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);

    BMenuItem* ItemAt(int32 index) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    int32 IndexOf(const BMenuItem* item) const;
    // Searches submenus too.
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindItem(const char* label) const;
    // Kit-internal: by ItemToken, submenus too.
    BMenuItem* FindItemByToken(int32 token) const;

    // Every item (of this menu, not of submenus) sends to handler; B_OK.
    status_t SetTargetForItems(BHandler* handler);
    status_t SetTargetForItems(BMessenger messenger);

    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    menu_layout Layout() const { return fLayout; }
    BMenu* Supermenu() const { return fSuper; }
    BMenuItem* Superitem() const { return fSuperitem; }

    // Kit-internal: the items as a display shows them.
    std::vector<kit::MenuItemState> ItemStates() const;
    // Kit-internal: an item of this menu or of a submenu changed.
    virtual void MenuChanged();

private:
    friend class BMenuItem;
    std::vector<BMenuItem*> fItems;
    menu_layout fLayout;
    BMenu* fSuper = nullptr;
    BMenuItem* fSuperitem = nullptr;
};
