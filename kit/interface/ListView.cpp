// BListView: the list view around its engine; input decoding, the hook, and the display's
// snapshot of the rows.
#include "ListView.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "Display.h"
#include "ListItem.h"
#include "ListRows.h"
#include "Looper.h"
#include "OS.h"
#include "StringItem.h"
#include "Message.h"
#include "StringItem.h"
#include "AppDefs.h"

// Starting from the model's own version means the first call of Changed() reports only a real
// edit.
BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fType(type), fShownVersion(fModel.Version())
{
}

BListView::~BListView() = default;

float BListView::RowHeight()
{
    return kit::current_metrics().listRowHeight;
}

// Null when the view has no looper or the looper is handling no message, as when the program calls
// in from elsewhere; each caller checks for it.
BMessage* BListView::CurrentInput() const
{
    BLooper* looper = Looper();
    return looper ? looper->CurrentMessage() : nullptr;
}

uint32 BListView::CurrentModifiers() const
{
    BMessage* message = CurrentInput();
    int32 modifiers = 0;
    if (message)
        message->FindInt32("modifiers", &modifiers);
    return static_cast<uint32>(modifiers);
}

// Every edit of the model ends here. Comparing versions lets callers report an edit that did
// nothing at no cost. The new version is stored before the calls out, so a SelectionChanged()
// override that edits the list comes back in with the earlier edit already accounted for.
void BListView::Changed(bool selectionChanged)
{
    if (fModel.Version() != fShownVersion) {
        fShownVersion = fModel.Version();
        ViewChanged();
    }
    if (selectionChanged)
        SelectionChanged();
}

bool BListView::AddItem(BListItem* item)
{
    return AddItem(item, fModel.Count());
}

bool BListView::AddItem(BListItem* item, int32 index)
{
    if (!fModel.Insert(index, item))
        return false;
    Changed(false);
    return true;
}

// The hook may run before this returns, and by then the item is out of the list. The item is
// handed to the caller, not deleted here.
BListItem* BListView::RemoveItem(int32 index)
{
    bool selectionChanged = false;
    BListItem* item = fModel.Remove(index, &selectionChanged);
    Changed(selectionChanged);
    return item;
}

bool BListView::RemoveItem(BListItem* item)
{
    int32 index = fModel.IndexOf(item);
    return index >= 0 && RemoveItem(index) != nullptr;
}

void BListView::MakeEmpty()
{
    if (fModel.Count() == 0)
        return;
    Changed(fModel.Clear());
}

std::vector<BListItem*> BListView::TakeAllItems()
{
    std::vector<BListItem*> taken;
    if (fModel.Count() == 0)
        return taken;
    Changed(fModel.Clear(&taken));
    return taken;
}

// Only y counts, and it is measured against the rows as they are now; a press goes through
// PressedRow() instead. With rows 16 high and five of them, y 47.5 gives 2, and y 100 gives 6,
// which is no row, so -1.
int32 BListView::IndexOf(BPoint point) const
{
    int32 row = kit::row_at(point.y, RowHeight());
    return fModel.Contains(row) ? row : -1;
}

// The selection hook stays silent for moves, swaps and sorts: items keep their selected state,
// though the selected indices may shift.
bool BListView::MoveItem(int32 from, int32 to)
{
    bool moved = fModel.Move(from, to);
    Changed(false);
    return moved;
}

bool BListView::MoveSelectedItems(bool up)
{
    bool moved = fModel.MoveSelected(up);
    Changed(false);
    return moved;
}

bool BListView::SwapItems(int32 a, int32 b)
{
    bool swapped = fModel.Swap(a, b);
    Changed(false);
    return swapped;
}

void BListView::SortItems(int (*compare)(const void*, const void*))
{
    fModel.Sort(compare);
    Changed(false);
}

void BListView::SortItemsByKey(size_t (*keyStart)(const char* text, size_t length))
{
    fModel.SortByKey(keyStart);
    Changed(false);
}

bool BListView::ReorderItems(const std::vector<int32>& order)
{
    bool reordered = fModel.Reorder(order);
    Changed(false);
    return reordered;
}

std::vector<BListItem*> BListView::TakeSelectedItems()
{
    std::vector<BListItem*> taken;
    Changed(fModel.TakeSelected(&taken));
    return taken;
}

void BListView::SortItems(const std::function<bool(const BListItem* a, const BListItem* b)>& less)
{
    fModel.Sort(less);
    Changed(false);
}

// PutBack() answers whether anything was put back, so the hook runs after each successful
// put-back, even if the same rows end up selected.
void BListView::PutRowsBack(const kit::ListModel::Kept& kept)
{
    Changed(fModel.PutBack(kept));
}

void BListView::Select(int32 index, bool extend)
{
    Changed(fModel.Select(index, extend && Multiple()));
}

// A single-selection list cannot hold a range, so it takes the "from" row and ignores the rest.
void BListView::Select(int32 from, int32 to, bool extend)
{
    if (!Multiple()) {
        Select(from, false);
        return;
    }
    Changed(fModel.Select(from, to, extend));
}

bool BListView::Deselect(int32 index)
{
    bool changed = fModel.Deselect(index);
    Changed(changed);
    return changed;
}

void BListView::DeselectAll()
{
    Changed(fModel.DeselectAll());
}

// Going to single selection keeps the topmost selected row: with 1, 3 and 4 selected, only 1
// stays. The type is stored first because the test below must answer for the new one.
void BListView::SetListType(list_view_type type)
{
    fType = type;
    int32 first = fModel.CurrentSelection(0);
    if (!Multiple() && first >= 0)
        Changed(fModel.Select(first, false));
}

// A row that is not in the list is ignored, so callers may pass -1 for "none". The serial tells a
// repeated request for the same row from an old one, and ViewChanged() is called directly because
// scrolling leaves the model's version alone.
void BListView::ScrollTo(int32 row)
{
    if (!fModel.Contains(row))
        return;
    fScrollToRow = row;
    fScrollSerial++;
    ViewChanged();
}

void BListView::ScrollToSelection()
{
    ScrollTo(fModel.CurrentSelection(0));
}

int32 BListView::CountRowsPerPage() const
{
    // A BRect's height is bottom minus top, one less than the pixels it covers: 159 with rows of
    // 16 gives 160 / 16 = 10 rows. The result is at least 1, so that a page key still moves in a
    // very low view.
    int32 rows = static_cast<int32>((Bounds().Height() + 1) / RowHeight());
    return rows > 0 ? rows : 1;
}

void BListView::SelectionChanged()
{
}

// Translates the row under the point from the version the display showed to the current rows.
// Without a version in the message the plain geometric row is returned, which may lie outside the
// list.
int32 BListView::PressedRow(BPoint where) const
{
    int32 row = kit::row_at(where.y, RowHeight());
    BMessage* message = CurrentInput();
    int64 version = 0;
    if (!message || message->FindInt64(kit::kRowsVersionField, &version) != B_OK)
        return row;
    return fModel.RowNow(static_cast<uint64>(version), row);
}

void BListView::MouseDown(BPoint where)
{
    // The row the person saw, wherever it is now; a row gone since takes no press.
    int32 row = PressedRow(where);
    // Only a vanished row stops here. A press above or below the rows goes on to Click(), which
    // deselects everything.
    if (row == kit::ListModel::kRowGone)
        return;
    uint32 modifiers = CurrentModifiers();
    if (!IsFocus())
        MakeFocus(true);
    fPressedSelected = nullptr;
    BMessage* message = CurrentInput();
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    if (message)
        message->FindInt32("buttons", &buttons);
    const uint32 kChoosing = B_COMMAND_KEY | B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    // A plain click would cut the selection down to this row and leave nothing else to drag, so a
    // press on one of several selected rows changes nothing yet. The item is remembered, not its
    // index, since rows may move before the button comes up.
    if (Multiple() && (modifiers & kChoosing) == 0 && buttons == B_PRIMARY_MOUSE_BUTTON && fModel.IsSelected(row)
        && fModel.CountSelected() > 1) {
        // Perhaps the start of a drag of the selection: decided when the button comes up.
        fPressedSelected = fModel.At(row);
        return;
    }
    bool changed = fModel.Click(row, Multiple(), (modifiers & B_COMMAND_KEY) != 0, (modifiers & B_SHIFT_KEY) != 0);
    Changed(changed);
}

// Finishes a press that MouseDown() put off: released on the same item, it becomes a plain click
// that leaves that row alone selected. The remembered pointer is only compared, never followed, so
// an item removed meanwhile does no harm.
void BListView::MouseUp(BPoint where)
{
    BListItem* pressed = fPressedSelected;
    fPressedSelected = nullptr;
    if (pressed == nullptr)
        return;
    const int32 row = PressedRow(where);
    if (row < 0 || fModel.At(row) != pressed)
        return;
    Changed(fModel.Click(row, Multiple(), false, false));
}

void BListView::MessageReceived(BMessage* message)
{
    if (message->what == kit::kRowsDropped) {
        DropRows(message);
        return;
    }
    BView::MessageReceived(message);
}

void BListView::DropRows(BMessage* message)
{
    // The press turned out to be a drag, so a later MouseUp() must not reduce the selection to the
    // pressed row.
    fPressedSelected = nullptr;
    int64 version = 0;
    BPoint where;
    if (message->FindInt64(kit::kRowsVersionField, &version) != B_OK || message->FindPoint("where", &where) != B_OK)
        return;
    // Dragged rows are named by id because their indices may have changed since the drag began.
    std::vector<uint64> ids;
    int64 id = 0;
    for (int32 i = 0; message->FindInt64(kit::kDraggedRowsField, i, &id) == B_OK; i++)
        ids.push_back(static_cast<uint64>(id));
    const std::shared_ptr<const kit::ListStore> shown = fModel.Published(static_cast<uint64>(version));
    if (ids.empty() || !shown)
        return;
    // The gap is counted in the rows the person saw, not the current ones. With rows 16 high, y 30
    // gives floor(1.875 + 0.5) = 2, the gap above row 2.
    const int32 gap = kit::drop_gap(where.y, RowHeight(), shown->Count());
    const std::vector<int32> rows = fModel.IndicesOfIds(ids);
    if (gap < 0 || rows.empty())
        return;
    // The row the line stood above as the person saw it, where it is now.
    const std::unordered_set<uint64> dragged(ids.begin(), ids.end());
    // Looks down from the gap for the first row that is neither dragged nor gone, and drops above
    // it; if there is none, the rows go to the end. Dropping B of A B C D right above itself skips
    // B and settles on C, so the order stays as it was.
    int32 before = fModel.Count();
    for (int32 g = gap; g < shown->Count(); g++) {
        const uint64 there = shown->RowId(g);
        if (dragged.count(there))
            continue;
        const int32 now = fModel.IndexOfId(there, g);
        if (now >= 0) {
            before = now;
            break;
        }
    }
    MoveRows(rows, before);
}

// Gathers the rows into one block at the gap, then selects and shows it. The indices must be
// ascending, for the binary search and for the order of moves; "before" is a gap counted while the
// rows still stand in their old places.
void BListView::MoveRows(const std::vector<int32>& rows, int32 before)
{
    if (rows.empty() || before < 0 || before > fModel.Count())
        return;
    // Traced for rows 1 and 4 of A B C D E F with before 3: one row lies above the gap. Move(1, 2)
    // gives A C B D E F, Move(4, 3) gives A C B E D F, and the block starts at 3 - 1 = 2, so rows
    // 2 and 3 are selected.
    const int32 above = static_cast<int32>(std::lower_bound(rows.begin(), rows.end(), before) - rows.begin());
    // Those above the gap from the last up, each just before the ones placed already; those below
    // from the first down, each after the ones placed. Neither run moves the other's rows.
    for (int32 i = above - 1, placed = 0; i >= 0; i--, placed++)
        fModel.Move(rows[static_cast<size_t>(i)], before - 1 - placed);
    for (size_t i = static_cast<size_t>(above); i < rows.size(); i++)
        fModel.Move(rows[i], before + static_cast<int32>(i) - above);
    const int32 first = before - above;
    Changed(fModel.Select(first, first + static_cast<int32>(rows.size()) - 1, false));
    ScrollTo(first);
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
    using Step = kit::ListModel::Step;
    Step step;
    switch (numBytes > 0 ? bytes[0] : 0) {
    case B_UP_ARROW: step = Step::Up; break;
    case B_DOWN_ARROW: step = Step::Down; break;
    case B_HOME: step = Step::Home; break;
    case B_END: step = Step::End; break;
    case B_PAGE_UP: step = Step::PageUp; break;
    case B_PAGE_DOWN: step = Step::PageDown; break;
    default:
        if (!TypeAhead(bytes, numBytes))
            BView::KeyDown(bytes, numBytes);
        return;
    }
    int32 caret = -1;
    bool changed = fModel.Key(step, CountRowsPerPage(), Multiple(), (CurrentModifiers() & B_SHIFT_KEY) != 0, &caret);
    // Asked for even when the selection did not change, so Down on the last row still brings it
    // into view.
    ScrollTo(caret);
    Changed(changed);
}

// The view borrows the item's own text, so use it before the item changes. Items of other kinds
// give an empty text, which no typed key matches.
std::string_view BListView::TypeAheadText(const BListItem* item) const
{
    const auto* text = dynamic_cast<const BStringItem*>(item);
    return text ? std::string_view(text->Text(), text->TextLength()) : std::string_view();
}

namespace {

constexpr bigtime_t kTypingPause = 1000000;   // a longer pause between keys starts a new search

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass unchanged, so accented
// letters must match in case too.
char folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool begins_with_folded(std::string_view text, std::string_view typed)
{
    if (text.size() < typed.size())
        return false;
    for (size_t i = 0; i < typed.size(); i++) {
        if (folded(text[i]) != folded(typed[i]))
            return false;
    }
    return true;
}

} // namespace

// Returns true when the key was used for the search, even if no row matched; false lets KeyDown()
// pass it on to BView.
bool BListView::TypeAhead(const char* bytes, int32 numBytes)
{
    if (numBytes <= 0 || (CurrentModifiers() & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)))
        return false;
    // The time the key was pressed counts, not the time it is handled, so a busy looper does not
    // split a word in two.
    BMessage* message = CurrentInput();
    bigtime_t when = 0;
    if (!message || message->FindInt64("when", &when) != B_OK)
        when = system_time();
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    const bool goingOn = !fTyped.empty() && when >= fTypedWhen && when - fTypedWhen <= kTypingPause;
    const bool letterOrDigit = first >= 0x80 || std::isalnum(first);
    // Letters, digits and bytes from 0x80 up can start a search; a space or punctuation mark can
    // only continue one. So a space typed soon after "a" is searched for, while a space on its own
    // is left to BView.
    if (!letterOrDigit && !(goingOn && first >= 0x20 && first != B_DELETE))
        return false;
    if (!goingOn)
        fTyped.clear();
    fTyped.append(bytes, static_cast<size_t>(numBytes));
    fTypedWhen = when;
    // With nothing selected the caret shows nowhere: the search starts from the top.
    const int32 caret = fModel.CountSelected() > 0 ? fModel.Caret() : -1;
    // A new search starts below the caret, so the same letter typed again after a pause steps to
    // the next match. A continued one starts at the caret, so the row already found stays if it
    // still matches.
    const int32 found = FindTyped(goingOn ? std::max(caret, 0) : caret + 1);
    if (found < 0)
        return true;
    ScrollTo(found);
    Changed(fModel.Select(found, false));
    return true;
}

// One pass that wraps round: it notes the first match at or below "from" and the first one above
// it, and prefers the former. With matches at 1, 3 and 7, from 4 gives 7 and from 8 gives 1.
int32 BListView::FindTyped(int32 from) const
{
    int32 index = 0, before = -1, after = -1;
    ForEachItem([&](BListItem* item, bool) {
        if (after < 0 && (index >= from || before < 0) && begins_with_folded(TypeAheadText(item), fTyped)) {
            if (index >= from)
                after = index;
            else
                before = index;
        }
        index++;
    });
    return after >= 0 ? after : before;
}

void BListView::GetViewState(kit::ViewState* state) const
{
    BView::GetViewState(state);
    state->kind = kit::ViewKind::ListView;
    // The version published here is the one that later presses and drops name, which lets them be
    // traced to the current rows.
    state->list.rows = fModel.Snapshot();
    state->list.scrollToRow = fScrollToRow;
    state->list.scrollSerial = fScrollSerial;
    state->list.toolTip = fToolTip;
    state->list.toolTipRow = fToolTipRow;
    state->list.toolTipSerial = fToolTipSerial;
}

// Answers a display's request for a row's tool tip; other input goes to BView. The row is
// translated from the version shown, and an id of 0 means there is no such row now.
void BListView::DisplayInput(BMessage* message)
{
    int32 shown = -1;
    if (message->what != B_TOOL_TIP_INTERNAL || message->FindInt32("row", &shown) != B_OK) {
        BView::DisplayInput(message);
        return;
    }
    int64 version = 0;
    const int32 row = message->FindInt64(kit::kRowsVersionField, &version) == B_OK
        ? fModel.RowNow(static_cast<uint64>(version), shown) : shown;
    const uint64 id = fModel.IdAt(row);
    if (id == 0)
        return;
    // Kept by id, so that UpdateToolTip() still finds the row after it has moved.
    fToolTipRow = id;
    fToolTip = ToolTipText(row);
    fToolTipSerial++;
    ViewChanged();
}

std::string BListView::ToolTipText(int32 index)
{
    const auto* item = dynamic_cast<const BStringItem*>(ItemAt(index));
    return item ? std::string(item->Text(), item->TextLength()) : std::string();
}

// Builds the text again for the row last asked about. If no tip was requested yet or that row is
// gone, the state stays as it is.
void BListView::UpdateToolTip()
{
    const int32 index = fToolTipRow != 0 ? fModel.IndexOfId(fToolTipRow) : -1;
    if (index < 0)
        return;
    fToolTip = ToolTipText(index);
    fToolTipSerial++;
    ViewChanged();
}
