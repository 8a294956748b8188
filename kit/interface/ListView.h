// BListView: a view showing a column of BListItems, with single or multiple selection by
// mouse and keys and a hook called whenever the set of selected items changes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ListModel.h"
#include "View.h"

class BListItem;

enum list_view_type : int32 {
    B_SINGLE_SELECTION_LIST = 0,
    B_MULTIPLE_SELECTION_LIST,
};

// Threads: like every view, used by its window's thread with the window locked (or by the
// thread that builds the window before it is shown). Ownership: the list holds its items
// but never deletes them; whoever adds an item deletes it after taking it out, or before the
// list goes.
//
// Costs, for n items: CountItems O(1); ForEachItem O(n); ItemAt, CurrentSelection(i), AddItem, MoveItem,
// RemoveItem(index), Select, Deselect, a click or a key O(log n) plus a chunk of a few hundred
// rows; IndexOf(item), RemoveItem(item), ReorderItems O(n); the sorts O(n log n). The display gets a new
// version of the rows at most once per flush, and only after a change; it shares every chunk
// no edit touched since the last one.
class BListView : public BView {
public:
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
    ~BListView() override;

    // Items. An index outside the list, or a null item, adds or moves nothing (false).
    virtual bool AddItem(BListItem* item);
    virtual bool AddItem(BListItem* item, int32 index);
    // Takes the item out and returns it, deselected; null for an index outside the list.
    virtual BListItem* RemoveItem(int32 index);
    virtual bool RemoveItem(BListItem* item);
    virtual void MakeEmpty();
    // Kit extension: MakeEmpty handing back the items it took out, in list order, deselected,
    // from the same pass over the rows that deselects them.
    std::vector<BListItem*> TakeAllItems();
    BListItem* ItemAt(int32 index) const { return fModel.At(index); }
    BListItem* FirstItem() const { return fModel.At(0); }
    BListItem* LastItem() const { return fModel.At(fModel.Count() - 1); }
    int32 CountItems() const { return fModel.Count(); }
    bool IsEmpty() const { return fModel.Count() == 0; }
    int32 IndexOf(const BListItem* item) const { return fModel.IndexOf(item); }
    // Calls visit(item, selected) for every item in list order: O(n) for the whole list, where
    // ItemAt for each index would cost O(n log n). The list must not change meanwhile.
    template <typename Visit>
    void ForEachItem(Visit&& visit) const { fModel.ForEachItem(std::forward<Visit>(visit)); }
    // The row under a point of the list's own coordinates, or -1.
    int32 IndexOf(BPoint point) const;
    // The item at from is taken out and put in again at to; the items between shift by one
    // place. Selected states travel with the items.
    bool MoveItem(int32 from, int32 to);
    bool SwapItems(int32 a, int32 b);
    // Kit extension: each run of selected items one place up (or down), in one pass of O(n):
    // the item before (after) the run goes after (before) it; a run at the top (bottom) stays.
    // False when nothing moved.
    bool MoveSelectedItems(bool up);
    // compare gets the addresses of two slots of the list, each holding a BListItem*.
    void SortItems(int (*compare)(const void* a, const void* b));
    // Stable, by each item's text from the offset keyStart gives it, compared byte by byte as
    // strcmp compares: each key is found once, where a comparison would find it every time.
    void SortItemsByKey(size_t (*keyStart)(const char* text, size_t length));
    // Puts every item in a new place at once: order[i] is the index of the item that goes to
    // i, each index once; selected states travel with the items. False, and nothing moved,
    // for anything else. O(n), where a move per item costs O(log n) and a chunk each.
    bool ReorderItems(const std::vector<int32>& order);
    // Kit extension: every selected item taken out at once and handed back in list order,
    // deselected, as RemoveItem takes them out; the others keep their order. O(n) in one pass,
    // where a RemoveItem per item costs O(log n) and a chunk each.
    std::vector<BListItem*> TakeSelectedItems();
    // Stably in the order of less (true: a goes before b), which may carry what it sorts by.
    void SortItems(const std::function<bool(const BListItem* a, const BListItem* b)>& less);

    // Selection. An index outside the list changes nothing.
    void Select(int32 index, bool extend = false);
    void Select(int32 from, int32 to, bool extend = false);
    bool Deselect(int32 index);
    void DeselectAll();
    bool IsItemSelected(int32 index) const { return fModel.IsSelected(index); }
    // The list index of the index-th selected item, counted in list order; negative when
    // fewer are selected.
    int32 CurrentSelection(int32 index = 0) const { return fModel.CurrentSelection(index); }
    // Kit extension: how many items are selected, O(1).
    int32 CountSelected() const { return fModel.CountSelected(); }
    list_view_type ListType() const { return fType; }
    void SetListType(list_view_type type);

    // Kit extension for undo: the rows and selection as they are now, and putting such a
    // state back (its items must not have been deleted). Neither copies the rows.
    kit::ListModel::Kept KeepRows() { return fModel.Keep(); }
    void PutRowsBack(const kit::ListModel::Kept& kept);

    // Asks the display to bring a row, or the first selected one, into view.
    void ScrollTo(int32 row);
    void ScrollToSelection();
    // Rows a page holds: the frame's height over the display's row height, at least one.
    int32 CountRowsPerPage() const;

    // Called after every change of the set of selected items, and only then.
    virtual void SelectionChanged();

    // A click selects the row under it as the display showed it (B_COMMAND_KEY toggles,
    // B_SHIFT_KEY extends from the anchor; below the last row: nothing selected; on a row
    // removed since: nothing happens); arrows, Home, End, Page Up and Page Down
    // move the selection, with Shift extending it. Other keys go to BView.
    // Letters and digits typed less than a second apart are a search: the caret and the
    // selection go to the next row, after the caret (for a search's first key) or from it (for
    // the keys that follow; from the top when nothing is selected), whose TypeAheadText begins
    // with what was typed, ASCII letters in either case; at the end it goes on from the top. Once a search has begun, spaces and
    // signs go on with it. A key with Command, Control or Option held is no search.
    //
    // A press without modifiers on a row already selected, in a multiple-selection list, leaves
    // the selection as it is until the button comes up on that row, so that the selected rows
    // can be dragged; it then selects that row alone, as any other press does at once.
    //
    // Selected rows dragged and dropped on the list (kRowsDropped) move, in their order, to the
    // gap the drop names in the rows the person saw (drop_gap), and are the selection; a gap
    // among the dragged rows is the gap before the next row not dragged. A drop whose version
    // is no longer known, or whose rows are all gone, changes nothing.
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;
    // The rows at these indices (in list order) moved to stand, in their order, before the row
    // at before (CountItems(): after the last), and selected alone.
    void MoveRows(const std::vector<int32>& rows, int32 before);
    // What a typed search matches the start of: a string item's text, by default.
    virtual std::string_view TypeAheadText(const BListItem* item) const;

    void GetViewState(kit::ViewState* state) const override;
    // A tooltip asked for by the display (B_TOOL_TIP_INTERNAL): answered with ToolTipText of
    // the row the person saw.
    void DisplayInput(BMessage* message) override;

    // What the tooltip of the item at index shows: by default its text when it is a string item.
    virtual std::string ToolTipText(int32 index);
    // Asks ToolTipText again for the row the pointer last rested on, as the display said,
    // while it is in the list: what it shows has changed since.
    void UpdateToolTip();

private:
    bool Multiple() const { return fType == B_MULTIPLE_SELECTION_LIST; }
    static float RowHeight();
    // The message being handled, when the list's window is handling one.
    BMessage* CurrentInput() const;
    uint32 CurrentModifiers() const;
    // The row a press at where names: from the version of the rows the display showed, when
    // the press says which (ListModel::RowNow), else the row there now.
    int32 PressedRow(BPoint where) const;
    // Sends the rows to the display when they changed, then calls the hook when the set of
    // selected items did.
    void Changed(bool selectionChanged);
    void DropRows(BMessage* message);
    // A key of a typed search; false when the key is none.
    bool TypeAhead(const char* bytes, int32 numBytes);
    // The first row from from on, going on from the top, whose text begins with fTyped; -1.
    int32 FindTyped(int32 from) const;

    mutable kit::ListModel fModel;
    list_view_type fType;
    uint64 fShownVersion;
    int32 fScrollToRow = -1;
    uint32 fScrollSerial = 0;
    BListItem* fPressedSelected = nullptr;   // a selected row pressed, until the button is up
    std::string fToolTip;
    uint64 fToolTipRow = 0;     // the id of the row the pointer rests on; 0: none asked
    uint32 fToolTipSerial = 0;
    std::string fTyped;            // the search typed so far
    bigtime_t fTypedWhen = 0;      // when its last key came
};
