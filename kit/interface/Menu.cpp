// BMenu and BMenuBar: items, their targets, and the menus a display shows.
#include "Menu.h"

#include <algorithm>
#include <cstring>

#include "Display.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "SeparatorItem.h"

// Keeps an ordered list of items and links nested menus to the menus above them. Adding an item
// sets its back pointer and, when it carries a submenu, that submenu's parent; removing it clears
// both. A change climbs the parent links to the outermost menu, which alone reports a view change.
// Snapshots for the display go the other way, down through the submenus.
BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(), name, B_FOLLOW_NONE, B_WILL_DRAW), fLayout(layout)
{
}

BMenu::~BMenu()
{
    // Deleting an item deletes its submenu too, so the whole tree goes from the top down.
    for (BMenuItem* item : fItems) {
        item->fMenu = nullptr;
        delete item;
    }
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    // An index equal to the count appends. An item that already sits in a menu is refused, so two
    // menus never own it; on false nothing has changed.
    if (!item || item->fMenu || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    if (item->fSubmenu)
        item->fSubmenu->fSuper = this;
    MenuChanged();
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    // The BMenuItem constructor claims the submenu without checking, so one that already has an
    // item must be turned away first.
    if (!submenu || submenu->fSuperitem)
        return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item)
{
    // IndexOf gives -1 for an item not in this menu, and the index overload rejects that.
    return RemoveItem(IndexOf(item)) != nullptr;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    BMenuItem* item = fItems[index];
    fItems.erase(fItems.begin() + index);
    item->fMenu = nullptr;
    // The item keeps its submenu; only the link upward is cut, so later changes there no longer
    // reach this menu.
    if (item->fSubmenu)
        item->fSubmenu->fSuper = nullptr;
    MenuChanged();
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[index];
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
    auto at = std::find(fItems.begin(), fItems.end(), item);
    return at == fItems.end() ? -1 : static_cast<int32>(at - fItems.begin());
}

namespace {

// The first item of the menu, or of a submenu below it, that matches; an item before the
// items of its own submenu.
template <typename Match>
BMenuItem* find_item_where(const BMenu* menu, const Match& match)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (match(item))
            return item;
        if (item->Submenu()) {
            if (BMenuItem* found = find_item_where(item->Submenu(), match))
                return found;
        }
    }
    return nullptr;
}

} // namespace

BMenuItem* BMenu::FindItem(uint32 command) const
{
    return find_item_where(this, [command](const BMenuItem* item) {
        // An item without a message matches no command, not even 0.
        return item->Message() && item->Message()->what == command;
    });
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (!label)
        return nullptr;
    return find_item_where(this, [label](const BMenuItem* item) { return std::strcmp(item->Label(), label) == 0; });
}

BMenuItem* BMenu::FindItemByToken(int32 token) const
{
    return find_item_where(this, [token](const BMenuItem* item) { return item->ItemToken() == token; });
}

status_t BMenu::SetTargetForItems(BHandler* handler)
{
    for (BMenuItem* item : fItems)
        item->SetTarget(handler);
    return B_OK;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
    for (BMenuItem* item : fItems)
        item->SetTarget(messenger);
    return B_OK;
}

void BMenu::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    MenuChanged();
}

std::vector<kit::MenuItemState> BMenu::ItemStates() const
{
    std::vector<kit::MenuItemState> states(fItems.size());
    // GetItemState calls ItemStates on a submenu, so the result holds the whole tree below this
    // menu.
    for (size_t i = 0; i < fItems.size(); i++)
        fItems[i]->GetItemState(&states[i]);
    return states;
}

void BMenu::MenuChanged()
{
    if (fSuper)
        fSuper->MenuChanged();
    else
        ViewChanged();
}

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout, bool /*resizeToFit*/)
    : BMenu(name, layout)
{
    // The caller's bottom edge is replaced. BMenu was built with an empty frame and no resizing,
    // so both are set here.
    frame.bottom = frame.top + kit::current_metrics().menuBarHeight;
    SetFrameQuietly(frame);
    SetResizingMode(resizingMode);
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::GetViewState(kit::ViewState* state) const
{
    // The base goes first so that it cannot overwrite the kind and menus set after it.
    BMenu::GetViewState(state);
    state->kind = kit::ViewKind::MenuBar;
    state->menus = ItemStates();
}
