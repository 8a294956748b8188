// BMenuItem: one entry of a menu: a label, a message, a shortcut, or a submenu.
#pragma once

#include <string>
#include <vector>

#include "Invoker.h"
#include "SupportDefs.h"

class BMenu;

namespace kit { struct MenuItemState; }

// Threads: those of the menu that holds it. Ownership: the item owns its message and its
// submenu; the menu that holds it owns the item. An item with no target sends its message to
// the window of its menu bar (or, in a pop-up menu, to the window that opened it).
class BMenuItem : public BInvoker {
public:
    // shortcut: 0, a character (kept upper-case) or a key code such as B_UP_ARROW; it is typed
    // with the Command key plus modifiers.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    ~BMenuItem() override;

    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label);
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }
    char Shortcut(uint32* modifiers = nullptr) const;
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    BMenu* Submenu() const { return fSubmenu; }
    BMenu* Menu() const { return fMenu; }

    // Kit-internal: names the item in a display's menu choice; unique in the process.
    int32 ItemToken() const { return fToken; }
    virtual bool IsSeparator() const { return false; }
    void GetItemState(kit::MenuItemState* state) const;

protected:
    BMessenger DefaultTarget() const override;
    void ItemChanged();

private:
    friend class BMenu;
    std::string fLabel;
    BMenu* fSubmenu = nullptr;
    BMenu* fMenu = nullptr;
    uint32 fShortcut = 0;
    uint32 fModifiers = 0;
    bool fEnabled = true;
    bool fMarked = false;
    int32 fToken;
};
