// BListView: the list view around its engine; input decoding, the hook, and the display's
// snapshot of the rows.
#include "ListView.h"

#include "Display.h"
#include "ListItem.h"
#include "ListRows.h"
#include "Looper.h"
#include "Message.h"
#include "AppDefs.h"

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fType(type), fShownVersion(fModel.Version())
{
}

BListView::~BListView() = default;

float BListView::RowHeight()
{
    return kit::current_metrics().listRowHeight;
}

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

int32 BListView::IndexOf(BPoint point) const
{
    int32 row = kit::row_at(point.y, RowHeight());
    return fModel.Contains(row) ? row : -1;
}

bool BListView::MoveItem(int32 from, int32 to)
{
    bool moved = fModel.Move(from, to);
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

void BListView::SortItems(const std::function<bool(const BListItem* a, const BListItem* b)>& less)
{
    fModel.Sort(less);
    Changed(false);
}

void BListView::PutRowsBack(const kit::ListModel::Kept& kept)
{
    Changed(fModel.PutBack(kept));
}

void BListView::Select(int32 index, bool extend)
{
    Changed(fModel.Select(index, extend && Multiple()));
}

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

void BListView::SetListType(list_view_type type)
{
    fType = type;
    int32 first = fModel.CurrentSelection(0);
    if (!Multiple() && first >= 0)
        Changed(fModel.Select(first, false));
}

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
    int32 rows = static_cast<int32>((Bounds().Height() + 1) / RowHeight());
    return rows > 0 ? rows : 1;
}

void BListView::SelectionChanged()
{
}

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
    if (row == kit::ListModel::kRowGone)
        return;
    uint32 modifiers = CurrentModifiers();
    if (!IsFocus())
        MakeFocus(true);
    bool changed = fModel.Click(row, Multiple(), (modifiers & B_COMMAND_KEY) != 0, (modifiers & B_SHIFT_KEY) != 0);
    Changed(changed);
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
        BView::KeyDown(bytes, numBytes);
        return;
    }
    int32 caret = -1;
    bool changed = fModel.Key(step, CountRowsPerPage(), Multiple(), (CurrentModifiers() & B_SHIFT_KEY) != 0, &caret);
    ScrollTo(caret);
    Changed(changed);
}

void BListView::GetViewState(kit::ViewState* state) const
{
    BView::GetViewState(state);
    state->kind = kit::ViewKind::ListView;
    state->list.rows = fModel.Snapshot();
    state->list.scrollToRow = fScrollToRow;
    state->list.scrollSerial = fScrollSerial;
}
