// BMenuItem and BSeparatorItem.
#include "MenuItem.h"

#include <atomic>
#include <cctype>

#include "Display.h"
#include "Menu.h"
#include "Message.h"
#include "SeparatorItem.h"
#include "Window.h"

namespace {

// Holds what one menu entry shows and sends, and passes changes up to the menu that holds it.
// Setters for label, enabled state and mark notify only when the value differs. The link to the
// menu also serves to find a default target, by climbing to the outermost menu and its window. An
// item outside a menu can be changed freely, as there is nobody to notify.
int32 next_item_token()
{
    // Atomic, so items made on different threads still get different tokens; the first is 1.
    static std::atomic<int32> next{1};
    return next.fetch_add(1);
}

uint32 shortcut_key(char shortcut)
{
    auto key = static_cast<uint8>(shortcut);
    // Only ASCII is raised: 'a' (97) becomes 65, while 233 stays 233. The cast to uint8 keeps a
    // signed char from reaching toupper as a negative number.
    return key < 0x80 ? static_cast<uint32>(std::toupper(key)) : key;
}

} // namespace

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr, nullptr),
      fLabel(label ? label : ""),
      fShortcut(shortcut_key(shortcut)),
      fModifiers(modifiers),
      fToken(next_item_token())
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr, nullptr), fSubmenu(submenu), fToken(next_item_token())
{
    if (submenu) {
        fLabel = submenu->Name();
        // Marks the submenu as taken, which BMenu::AddItem checks; its parent menu is set only
        // when this item is added.
        submenu->fSuperitem = this;
    }
}

BMenuItem::~BMenuItem()
{
    delete fSubmenu;
}

void BMenuItem::SetLabel(const char* label)
{
    std::string text = label ? label : "";
    if (text == fLabel)
        return;
    fLabel = text;
    ItemChanged();
}

void BMenuItem::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    ItemChanged();
}

void BMenuItem::SetMarked(bool marked)
{
    if (marked == fMarked)
        return;
    fMarked = marked;
    ItemChanged();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers)
        *modifiers = fModifiers;
    return static_cast<char>(fShortcut);
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut_key(shortcut);
    fModifiers = modifiers;
    ItemChanged();
}

void BMenuItem::GetItemState(kit::MenuItemState* state) const
{
    state->token = fToken;
    state->label = IsSeparator() ? std::string() : fLabel;
    state->separator = IsSeparator();
    state->enabled = fEnabled;
    state->shortcut = fShortcut;
    state->modifiers = fModifiers;
    // The caller may pass a used state, so old entries must not survive when there is no submenu.
    state->items.clear();
    if (fSubmenu)
        state->items = fSubmenu->ItemStates();
}

// The window of the menu bar the item sits in, through its submenus.
BMessenger BMenuItem::DefaultTarget() const
{
    const BMenu* top = fMenu;
    while (top && top->Supermenu())
        top = top->Supermenu();
    // An empty messenger when the item is in no menu, or its outermost menu is in no window.
    if (!top || !top->Window())
        return BMessenger();
    return BMessenger(nullptr, top->Window());
}

void BMenuItem::ItemChanged()
{
    if (fMenu)
        fMenu->MenuChanged();
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
    // Named with its class because the override here does nothing and would leave the separator
    // enabled.
    BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool /*enabled*/)
{
}
