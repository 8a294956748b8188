// HeadlessDisplay: the windows' state in memory, input posted as a display would post it.
#include "HeadlessDisplay.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "AppDefs.h"
#include "DisplayThread.h"
#include "EntryRef.h"
#include "IdleProbe.h"
#include "Looper.h"
#include "OS.h"
#include "WindowMailbox.h"

namespace kit {

// Keeps in memory what windows hand to a display and plays the person in front of it: readers
// report that state, actions become messages posted to the window. Changes come as woken
// mailboxes, which ShowWoken takes and applies, on the drawing thread or on the thread of a reader
// that catches up through SeenState. fDrawMutex is locked before fWakeMutex or fMutex, and code
// that holds fMutex must not call a reader, which would lock it again. Alerts, pop-ups and panels
// arrive directly; their answers are moved out under fMutex and called once it is released.
struct HeadlessDisplay::WindowEntry {
    WindowState state;
    std::vector<ViewState> views;   // parents before children
    // Kept apart from state because UpdateWindow replaces state whole: the window's own busy flag
    // and this one change independently, and Shown joins them.
    bool longMessage = false;       // busy shown because the window's thread is in a long message

    // The state as a person sees it: busy when the window says so or its thread is held up.
    WindowState Shown() const
    {
        WindowState shown = state;
        shown.busy = shown.busy || longMessage;
        return shown;
    }

    // A linear search. The pointer leads into views, so it holds only until the vector grows or is
    // swapped, which in practice means while fMutex is held.
    const ViewState* Find(int32 token) const
    {
        for (const ViewState& view : views) {
            if (view.token == token)
                return &view;
        }
        return nullptr;
    }
    // as_const picks the const overload; without it this would call itself without end. Casting
    // the const away again is sound because the entry here is not const.
    ViewState* Find(int32 token) { return const_cast<ViewState*>(std::as_const(*this).Find(token)); }

    // Hidden itself or inside a hidden parent: a person cannot reach it.
    bool Reachable(const ViewState& view) const
    {
        // Climbs from the view to its top parent. With view 7 in 5 and 5 in a hidden 3, the walk
        // passes 7 and 5 and stops at 3 with false. A parent of 0, or one that is not among the
        // views, ends the climb.
        for (const ViewState* at = &view; at; at = at->parent ? Find(at->parent) : nullptr) {
            if (at->hidden)
                return false;
        }
        return true;
    }
};

// An alert waiting for its button. The answer gets the button's index from AnswerAlert, or -1 when
// the display is destroyed first.
struct HeadlessDisplay::AlertEntry {
    int32 window = 0;
    AlertRequest request;
    std::function<void(int32)> answer;
};

// A file panel waiting for its answer. Panels are kept by token, which does not tell when each was
// opened, hence the order field.
struct HeadlessDisplay::PanelEntry {
    PanelRequest request;
    std::function<void(const PanelAnswer&)> answer;
    int32 order = 0;                // the display's open count when it opened: later is larger
};

namespace {

// Searches one level only, so MenuItem calls it twice: for the menu, then for the item among that
// menu's items. The first match wins, and the pointer leads into the vector passed in.
const MenuItemState* find_item(const std::vector<MenuItemState>& items, const std::string& label)
{
    for (const MenuItemState& item : items) {
        if (!item.separator && item.label == label)
            return &item;
    }
    return nullptr;
}

// Input that names a row says which version of the rows it was aimed at.
void add_rows_version(BMessage* message, int64 version)
{
    // A negative version stands for a view without rows (see CheckReachable); the field is then
    // left out altogether.
    if (version >= 0)
        message->AddInt64(kRowsVersionField, version);
}

} // namespace

// The drawing thread starts within the initializer list and may be in Drain before the
// constructor's body is reached, so whatever Drain uses must be declared ahead of fDrawer.
HeadlessDisplay::HeadlessDisplay(Metrics metrics, BRect screenFrame)
    : fMetrics(metrics), fScreen(screenFrame), fDrawer([this] { Drain(); })
{
}

HeadlessDisplay::~HeadlessDisplay()
{
    // The thread is joined first, since Drain works on the members that are about to go.
    StopDrawing();
    // Threads waiting in an alert or a synchronous pop-up must not wait for ever.
    std::vector<std::function<void(int32)>> pending;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        for (auto& alert : fAlerts)
            pending.push_back(std::move(alert->answer));
        fAlerts.clear();
        if (fPopUpAnswer)
            pending.push_back(std::move(fPopUpAnswer));
        fPopUp.reset();
    }
    // Called with fMutex released: an answer that turns to the display again would otherwise lock
    // it twice on one thread.
    for (auto& answer : pending)
        answer(-1);
}

void HeadlessDisplay::SetMetrics(const Metrics& metrics)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fMetrics = metrics;
}

void HeadlessDisplay::SetScreenFrame(BRect frame)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fScreen = frame;
}

Metrics HeadlessDisplay::GetMetrics() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fMetrics;
}

BRect HeadlessDisplay::ScreenFrame() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fScreen;
}

// One line of the default font needs the metric's height; larger fonts need more, lines add up.
float HeadlessDisplay::ButtonHeight(const std::string& label, float fontSize) const
{
    std::lock_guard<std::mutex> lock(fMutex);
    // The scale does not go below 1, so a small font keeps the metric's height. A size of 0 or
    // less, on either side, counts as scale 1, which also keeps the division away from zero.
    float scale = fontSize > 0 && fMetrics.plainFontSize > 0 ? std::max(1.0f, fontSize / fMetrics.plainFontSize) : 1.0f;
    float lines = 1 + static_cast<float>(std::count(label.begin(), label.end(), '\n'));
    float lineHeight = fMetrics.buttonHeight * scale;
    // Each line after the first adds six tenths of a line height. With a button height of 24, a
    // plain size of 12, a font of 18 and one line break: scale 1.5, line height 36, so 36 + 36 *
    // 0.6 = 57.6.
    return lineHeight + (lines - 1) * lineHeight * 0.6f;
}

void HeadlessDisplay::OpenWindow(const WindowState& window, const std::vector<ViewState>& views)
{
    std::lock_guard<std::mutex> lock(fMutex);
    auto entry = std::make_unique<WindowEntry>();
    entry->state = window;
    entry->views = views;
    // A token opened again gets a fresh entry but keeps its place, so fOrder names each window
    // once, in the order of first opening.
    if (!fWindows.count(window.token))
        fOrder.push_back(window.token);
    fWindows[window.token] = std::move(entry);
}

// Only queues the mailbox and leaves the taking to ShowWoken, so the posting thread does not wait
// for a pass that is being shown. The shared pointer keeps the mailbox alive in the queue even
// when its window goes.
void HeadlessDisplay::Wake(std::shared_ptr<WindowMailbox> mailbox)
{
    {
        std::lock_guard<std::mutex> lock(fWakeMutex);
        fWokenBoxes.push_back(std::move(mailbox));
    }
    fWoken.notify_all();
}

// May be called again: the second call finds nothing to join. Must not be called on the drawing
// thread, which cannot join itself. Mailboxes still queued are not shown by Drain any more, but
// the next reader shows them through SeenState.
void HeadlessDisplay::StopDrawing()
{
    {
        std::lock_guard<std::mutex> lock(fWakeMutex);
        fStopping = true;
    }
    fWoken.notify_all();
    if (fDrawer.joinable())
        fDrawer.join();
}

// While held, woken mailboxes stay queued and readers see the old state too, because ShowWoken
// turns back before it takes the queue. Letting go notifies the thread, so that it shows at once
// what has gathered.
void HeadlessDisplay::HoldDrawing(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(fWakeMutex);
        fHeld = hold;
    }
    fWoken.notify_all();
}

// Takes every woken mailbox and shows what it held, in the order they were woken, then looks
// at the windows' messages. The drawing mutex keeps the display's thread and a reader catching
// up from showing out of order.
bigtime_t HeadlessDisplay::ShowWoken() const
{
    // Held for the whole pass, from emptying the queue to the last change shown. The steps of
    // show_changes lock fMutex inside it, and the probes are reached inside it as well, so a
    // probe's callback must not read from this display.
    std::lock_guard<std::mutex> drawing(fDrawMutex);
    std::vector<std::shared_ptr<WindowMailbox>> woken;
    {
        std::lock_guard<std::mutex> lock(fWakeMutex);
        // Nothing is shown while held; the looks go on once it is let go, wakes or no wakes.
        if (fHeld)
            return kBusyAfter;
        // The queue is emptied in one step and the mailboxes are taken after fWakeMutex is let go.
        // A mailbox woken during the pass lands in the emptied queue and waits for the next pass.
        woken.swap(fWokenBoxes);
    }
    // Readers are const but have to show what waits, which changes the display. The cast holds
    // only as long as the display object itself was not created const.
    auto* self = const_cast<HeadlessDisplay*>(this);
    const BusyWatch::Show show = [self](int32 window, bool busy) { self->ShowBusy(window, busy); };
    for (const auto& mailbox : woken) {
        WindowChanges changes = mailbox->Take();
        fWatch.Took(mailbox, changes, show);
        show_changes(changes, *self);
    }
    return fWatch.Wait(fWatch.Look(show));
}

// The display's thread, as the Qt display's main thread: shows what windows hand off soon
// after they do, asynchronously, and looks at the windows' messages when a look is due.
void HeadlessDisplay::Drain()
{
    // The display's own thread, like Qt's: what would wait for it is refused here too.
    DisplayThreadMark mark;
    // Negative means no look is due and only a wake ends the sleep; otherwise it is the number of
    // microseconds until the next look, as ShowWoken returned it.
    bigtime_t wait = -1;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(fWakeMutex);
            // Tested under the mutex, so a wake that came before the wait is not lost and a
            // spurious one is slept through. Queued mailboxes do not count while held: ShowWoken
            // would leave them in the queue and this loop would spin.
            auto woken = [this] { return fStopping || (!fHeld && !fWokenBoxes.empty()); };
            if (wait < 0)
                fWoken.wait(lock, woken);
            else
                fWoken.wait_for(lock, std::chrono::microseconds(wait), woken);
            // Stopping goes before showing. A wait that merely ran out falls through to ShowWoken,
            // which then has no mailbox to take but still looks at the messages under way.
            if (fStopping)
                return;
        }
        // Outside the block above, because ShowWoken locks fWakeMutex itself.
        wait = ShowWoken();
    }
}

// What a person sees is what the windows handed off so far: a reader first shows whatever was
// woken and not yet taken, as a screen that is not behind would.
std::unique_lock<std::mutex> HeadlessDisplay::SeenState() const
{
    // Must run before fMutex is locked, since showing locks it in every step. Another thread may
    // show more between the two lines, so the caller sees a state at least as new as the one at
    // its call, and it stays put while the returned lock is held.
    ShowWoken();
    return std::unique_lock<std::mutex>(fMutex);
}

void HeadlessDisplay::UpdateWindow(const WindowState& window)
{
    std::lock_guard<std::mutex> lock(fMutex);
    // An update for a window that is not open is dropped. The views and longMessage stay as they
    // are.
    if (WindowEntry* entry = FindEntry(window.token))
        entry->state = window;
}

void HeadlessDisplay::UpdateViews(int32 window, const std::vector<ViewState>& views)
{
    std::lock_guard<std::mutex> lock(fMutex);
    WindowEntry* entry = FindEntry(window);
    if (!entry)
        return;
    for (const ViewState& view : views) {
        // A known view is replaced in its place and a new one goes to the end. As changes list
        // parents before children, the whole list keeps that order: views 1, 2 with changes to 2
        // and a new 3 become 1, 2, 3. RemoveViews depends on it.
        if (ViewState* known = entry->Find(view.token))
            *known = view;
        else
            entry->views.push_back(view);
    }
}

void HeadlessDisplay::RemoveViews(int32 window, const std::vector<int32>& tokens)
{
    std::lock_guard<std::mutex> lock(fMutex);
    WindowEntry* entry = FindEntry(window);
    if (!entry)
        return;
    // A removed view takes its subtree with it; parents come first, so one pass suffices.
    std::vector<int32> gone(tokens);
    std::vector<ViewState> kept;
    // The list of gone tokens grows on the way. For views 1, 2 in 1, 3 in 2, and 4, removing 1
    // adds 2 and then 3 to it, and only 4 is kept. A parent of 0 is not looked up, as it means
    // there is none.
    for (const ViewState& view : entry->views) {
        bool removed = std::find(gone.begin(), gone.end(), view.token) != gone.end()
            || (view.parent && std::find(gone.begin(), gone.end(), view.parent) != gone.end());
        if (removed)
            gone.push_back(view.token);
        else
            kept.push_back(view);
    }
    entry->views.swap(kept);
}

// Called by the busy watch during ShowWoken. It has no effect for a window without an entry, and
// the window's own busy flag is not touched.
void HeadlessDisplay::ShowBusy(int32 window, bool busy)
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (WindowEntry* entry = FindEntry(window))
        entry->longMessage = busy;
}

void HeadlessDisplay::CloseWindow(int32 window)
{
    std::vector<std::function<void(int32)>> dismissed;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fWindows.erase(window);
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), window), fOrder.end());
        // The window's open pop-up goes with it and is answered -1, so that whoever waits for a
        // choice goes on. A pop-up of another window stays.
        if (fPopUp && fPopUp->window == window && fPopUpAnswer) {
            dismissed.push_back(std::move(fPopUpAnswer));
            fPopUp.reset();
        }
    }
    // fMutex is free here, but when the close came through ShowWoken fDrawMutex is still held, so
    // an answer must not read from this display on the same thread.
    for (auto& answer : dismissed)
        answer(-1);
}

// Returns at once; the answer is kept until AnswerAlert picks a button or the display is
// destroyed. New alerts go to the end, so the list runs from oldest to newest.
void HeadlessDisplay::OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer)
{
    std::lock_guard<std::mutex> lock(fMutex);
    auto entry = std::make_unique<AlertEntry>();
    entry->window = window;
    entry->request = alert;
    entry->answer = std::move(answer);
    fAlerts.push_back(std::move(entry));
}

// Only one pop-up is open at a time, as with a real mouse: a new one dismisses the old.
void HeadlessDisplay::OpenPopUp(int32 window, const PopUpRequest& menu, std::function<void(int32)> answer)
{
    std::function<void(int32)> dismissed;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // The old answer is moved out before the new one takes its place, then called after the
        // lock is released, so it may open another pop-up itself.
        dismissed = std::move(fPopUpAnswer);
        fPopUp = OpenPopUpInfo{window, menu};
        fPopUpAnswer = std::move(answer);
        // Counts openings, not open pop-ups: closing one does not lower it, so a second opening
        // can be told from the first even when the menus are equal.
        fPopUpCount++;
    }
    if (dismissed)
        dismissed(-1);
}

void HeadlessDisplay::OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer)
{
    std::lock_guard<std::mutex> lock(fMutex);
    auto entry = std::make_unique<PanelEntry>();
    entry->request = request;
    entry->answer = std::move(answer);
    // Counted up before it is stored, so the first panel has order 1, above the 0 from which
    // ResolvePanel starts its search.
    entry->order = ++fPanelOpenCount;
    fPanels[panel] = std::move(entry);
}

// Drops the panel together with its answer, which is not called; AnswerPanel is the way that calls
// it.
void HeadlessDisplay::ClosePanel(int32 panel)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fPanels.erase(panel);
}

// ---- Reading back

const HeadlessDisplay::WindowEntry* HeadlessDisplay::FindEntry(int32 window) const
{
    // The caller holds fMutex, and the pointer is good only until it lets go: closing the window
    // deletes the entry. Null for an unknown window.
    auto at = fWindows.find(window);
    return at == fWindows.end() ? nullptr : at->second.get();
}

HeadlessDisplay::WindowEntry* HeadlessDisplay::FindEntry(int32 window)
{
    auto at = fWindows.find(window);
    return at == fWindows.end() ? nullptr : at->second.get();
}

std::vector<WindowState> HeadlessDisplay::Windows() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    std::vector<WindowState> windows;
    // Every token in fOrder has an entry, since OpenWindow and CloseWindow change both under one
    // lock; hence no test for null.
    for (int32 token : fOrder)
        windows.push_back(FindEntry(token)->Shown());
    return windows;
}

// The first opened window with the title wins when several share it; 0 when there is none.
int32 HeadlessDisplay::FindWindow(const std::string& title) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    for (int32 token : fOrder) {
        if (FindEntry(token)->state.title == title)
            return token;
    }
    return 0;
}

std::optional<WindowState> HeadlessDisplay::Window(int32 window) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    if (!entry)
        return std::nullopt;
    return entry->Shown();
}

// A copy, so the caller can go through it after the lock is gone while the window changes further.
// An unknown window gives an empty list.
std::vector<ViewState> HeadlessDisplay::Views(int32 window) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    return entry ? entry->views : std::vector<ViewState>();
}

std::optional<ViewState> HeadlessDisplay::View(int32 window, int32 view) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    const ViewState* state = entry ? entry->Find(view) : nullptr;
    if (!state)
        return std::nullopt;
    return *state;
}

int32 HeadlessDisplay::FindView(int32 window, const std::string& label) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    if (!entry)
        return 0;
    for (const ViewState& view : entry->views) {
        // A text control is found by its label or by the text now in it, other views by label
        // alone. Plain views are passed over even when their label matches. Hidden and disabled
        // views are found too; the actions refuse them later.
        bool matches = view.kind == ViewKind::TextControl ? (view.label == label || view.text == label)
                                                          : view.label == label;
        if (matches && view.kind != ViewKind::Plain)
            return view.token;
    }
    return 0;
}

int32 HeadlessDisplay::FindView(int32 window, ViewKind kind, int32 index) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    if (!entry)
        return 0;
    for (const ViewState& view : entry->views) {
        // The index counts down only on views of the right kind, because the second test is not
        // run for others. Index 1 among button, text control, button: the first button lowers it
        // to 0, the text control leaves it, the second button is returned.
        if (view.kind == kind && index-- == 0)
            return view.token;
    }
    return 0;
}

std::optional<BRect> HeadlessDisplay::FrameInWindow(int32 window, int32 view) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    const ViewState* state = entry ? entry->Find(view) : nullptr;
    if (!state)
        return std::nullopt;
    BRect frame = state->frame;
    // Frames are relative to the parent, so each ancestor's left and top are added. A view at (5,
    // 5) in a parent at (10, 20), itself in a top view at (0, 30), comes out at (15, 55).
    for (const ViewState* parent = entry->Find(state->parent); state->parent && parent;
         parent = parent->parent ? entry->Find(parent->parent) : nullptr)
        frame.OffsetBy(parent->frame.left, parent->frame.top);
    return frame;
}

std::vector<std::string> HeadlessDisplay::ListRows(int32 window, int32 list) const
{
    std::optional<ViewState> state = View(window, list);
    std::vector<std::string> rows;
    if (!state || !state->list.rows)
        return rows;
    // Read without fMutex: View returned a copy of the state, and its pointer keeps the rows alive
    // even if the window closes meanwhile.
    state->list.rows->ForEachRow(0, state->list.rows->Count(),
        [&](int32, const ListRow& row) { rows.emplace_back(*row.text); });
    return rows;
}

std::vector<int32> HeadlessDisplay::ListSelection(int32 window, int32 list) const
{
    std::optional<ViewState> state = View(window, list);
    std::vector<int32> selected;
    if (!state || !state->list.rows)
        return selected;
    // Ranges leave out their end: begin 2 and end 5 give rows 2, 3 and 4.
    for (const SelectedRange& range : state->list.rows->SelectedRanges()) {
        for (int32 i = range.begin; i < range.end; i++)
            selected.push_back(i);
    }
    return selected;
}

std::optional<MenuItemState> HeadlessDisplay::MenuItem(int32 window, const std::string& menu, const std::string& item) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    if (!entry)
        return std::nullopt;
    for (const ViewState& view : entry->views) {
        if (view.kind != ViewKind::MenuBar || !entry->Reachable(view))
            continue;
        // When a bar has the menu but not the item, the search goes on with the next bar. Disabled
        // items are returned as well; it is ChooseMenuItem that refuses them.
        const MenuItemState* found = find_item(view.menus, menu);
        if (found)
            found = find_item(found->items, item);
        if (found)
            return *found;
    }
    return std::nullopt;
}

std::vector<HeadlessDisplay::OpenAlertInfo> HeadlessDisplay::Alerts() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    std::vector<OpenAlertInfo> alerts;
    for (const auto& alert : fAlerts)
        alerts.push_back(OpenAlertInfo{alert->window, alert->request});
    return alerts;
}

std::optional<HeadlessDisplay::OpenPopUpInfo> HeadlessDisplay::PopUp() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    return fPopUp;
}

std::vector<HeadlessDisplay::OpenPanelInfo> HeadlessDisplay::Panels() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    std::vector<std::pair<int32, OpenPanelInfo>> ordered;
    for (const auto& [token, panel] : fPanels)
        ordered.push_back({panel->order, OpenPanelInfo{token, panel->request}});
    // Sorted by opening, oldest first, as the tokens do not tell the order.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OpenPanelInfo> panels;
    for (auto& [order, info] : ordered)
        panels.push_back(std::move(info));
    return panels;
}

int32 HeadlessDisplay::PopUpCount() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    return fPopUpCount;
}

int32 HeadlessDisplay::PanelOpenCount() const
{
    std::unique_lock<std::mutex> lock = SeenState();
    return fPanelOpenCount;
}

// ---- Acting

status_t HeadlessDisplay::Post(int32 window, int32 handler, const BMessage& message) const
{
    // The actions call this after letting go of fMutex. They pass -1 as the handler when the
    // message is for the window rather than for one view. The status speaks of the posting alone,
    // not of what the window does with the message.
    return BLooper::PostTo(window, handler, message);
}

// Tells a view that does not exist (B_BAD_VALUE) from one that is hidden (B_NOT_ALLOWED). The
// version is written in the second case too, but not in the first, so callers start it at -1. The
// lock ends with the call, and the rows may change before the message is posted.
status_t HeadlessDisplay::CheckReachable(int32 window, int32 view, int64* rowsVersion) const
{
    std::unique_lock<std::mutex> lock = SeenState();
    const WindowEntry* entry = FindEntry(window);
    const ViewState* state = entry ? entry->Find(view) : nullptr;
    if (!state)
        return B_BAD_VALUE;
    *rowsVersion = state->list.rows ? static_cast<int64>(state->list.rows->Version()) : -1;
    return entry->Reachable(*state) ? B_OK : B_NOT_ALLOWED;
}


// Asks only whether the view can be reached, not whether it is enabled: a disabled view still gets
// the mouse message.
status_t HeadlessDisplay::MouseDown(int32 window, int32 view, BPoint where, uint32 buttons, uint32 modifiers, int32 clicks)
{
    int64 rowsVersion = -1;
    if (status_t status = CheckReachable(window, view, &rowsVersion); status != B_OK)
        return status;
    BMessage message(B_MOUSE_DOWN);
    message.AddPoint("where", where);
    add_rows_version(&message, rowsVersion);
    message.AddInt32("buttons", static_cast<int32>(buttons));
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    message.AddInt32("clicks", clicks);
    return Post(window, view, message);
}

status_t HeadlessDisplay::MouseUp(int32 window, int32 view, BPoint where, uint32 modifiers)
{
    int64 rowsVersion = -1;
    if (status_t status = CheckReachable(window, view, &rowsVersion); status != B_OK)
        return status;
    BMessage message(B_MOUSE_UP);
    message.AddPoint("where", where);
    add_rows_version(&message, rowsVersion);
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    return Post(window, view, message);
}

status_t HeadlessDisplay::ClickRow(int32 window, int32 list, int32 row, uint32 buttons, uint32 modifiers)
{
    float rowHeight = GetMetrics().listRowHeight;
    // Aims at the middle of the row, in the list's own coordinates: with rows 20 high, row 3 gives
    // 3 * 20 + 10 = 70. The row is not checked against the list's count.
    const BPoint where(2, row * rowHeight + rowHeight / 2);
    if (status_t status = MouseDown(window, list, where, buttons, modifiers); status != B_OK)
        return status;
    return MouseUp(window, list, where, modifiers);
}

status_t HeadlessDisplay::DragRows(int32 window, int32 list, BPoint to)
{
    std::shared_ptr<const ListStore> rows;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        const WindowEntry* entry = FindEntry(window);
        const ViewState* state = entry ? entry->Find(list) : nullptr;
        if (!state || state->kind != ViewKind::ListView || !state->list.rows)
            return B_BAD_VALUE;
        if (!entry->Reachable(*state))
            return B_NOT_ALLOWED;
        // Holding the pointer keeps the rows alive after the lock is dropped, so the message can
        // be built without keeping the display waiting.
        rows = state->list.rows;
    }
    BMessage message(kRowsDropped);
    // The message carries the rows' ids rather than their positions, one entry for each selected
    // row.
    for (const SelectedRange& range : rows->SelectedRanges()) {
        for (int32 row = range.begin; row < range.end; row++)
            message.AddInt64(kDraggedRowsField, static_cast<int64>(rows->RowId(row)));
    }
    // With nothing selected there is nothing to drag, and no message is posted.
    if (rows->CountSelected() == 0)
        return B_NOT_ALLOWED;
    message.AddPoint("where", to);
    add_rows_version(&message, static_cast<int64>(rows->Version()));
    return Post(window, list, message);
}

status_t HeadlessDisplay::KeyDown(int32 window, const std::string& bytes, uint32 modifiers)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        if (!FindEntry(window))
            return B_BAD_VALUE;
    }
    BMessage message(B_KEY_DOWN);
    message.AddString("bytes", bytes.c_str());
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    message.AddInt64("when", system_time());
    // Addressed to the window, not to a view: this display checks only that the window is open and
    // does not choose who gets the key.
    return Post(window, -1, message);
}

status_t HeadlessDisplay::ChooseMenuItem(int32 window, const std::string& menu, const std::string& item)
{
    std::optional<MenuItemState> found = MenuItem(window, menu, item);
    if (!found)
        return B_BAD_VALUE;
    if (!found->enabled)
        return B_NOT_ALLOWED;
    BMessage message(B_MENU_INVOKED_INTERNAL);
    message.AddInt32("item", found->token);
    return Post(window, -1, message);
}

status_t HeadlessDisplay::PostToControl(int32 window, int32 view, uint32 what, ViewKind expected)
{
    std::string text;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        const WindowEntry* entry = FindEntry(window);
        const ViewState* state = entry ? entry->Find(view) : nullptr;
        // A check box is accepted where a button is expected, since ClickView asks for a button
        // for both. The reverse does not hold.
        bool kindMatches = state && (state->kind == expected
            || (expected == ViewKind::Button && state->kind == ViewKind::CheckBox));
        if (!kindMatches)
            return B_BAD_VALUE;
        if (!state->enabled || !entry->Reachable(*state))
            return B_NOT_ALLOWED;
        // Copied under the lock, as the state pointer is of no use after it. Only a text control's
        // message carries the text.
        text = state->text;
    }
    BMessage message(what);
    if (expected == ViewKind::TextControl)
        message.AddString("text", text.c_str());
    return Post(window, view, message);
}

status_t HeadlessDisplay::Click(int32 window, const std::string& label)
{
    int32 view = 0;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        const WindowEntry* entry = FindEntry(window);
        if (!entry)
            return B_BAD_VALUE;
        for (const ViewState& state : entry->views) {
            // The first match decides, even if it is hidden or disabled: ClickView then answers
            // B_NOT_ALLOWED, and a later control with the same label is not tried.
            if ((state.kind == ViewKind::Button || state.kind == ViewKind::CheckBox) && state.label == label) {
                view = state.token;
                break;
            }
        }
    }
    if (!view)
        return B_BAD_VALUE;
    return ClickView(window, view);
}

status_t HeadlessDisplay::ClickView(int32 window, int32 view)
{
    return PostToControl(window, view, B_CONTROL_INVOKED, ViewKind::Button);
}

// Replaces the whole text rather than adding to it. The window may answer with a changed view,
// which then overwrites what was typed here.
status_t HeadlessDisplay::TypeText(int32 window, int32 textControl, const std::string& text)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        WindowEntry* entry = FindEntry(window);
        ViewState* state = entry ? entry->Find(textControl) : nullptr;
        if (!state || state->kind != ViewKind::TextControl)
            return B_BAD_VALUE;
        if (!state->enabled || !entry->Reachable(*state))
            return B_NOT_ALLOWED;
        // What the person typed shows at once, before the window hears of it.
        state->text = text;
    }
    BMessage message(B_TEXT_CHANGED_INTERNAL);
    message.AddString("text", text.c_str());
    return Post(window, textControl, message);
}

status_t HeadlessDisplay::CommitText(int32 window, int32 textControl)
{
    return PostToControl(window, textControl, B_CONTROL_INVOKED, ViewKind::TextControl);
}

status_t HeadlessDisplay::DropRefs(int32 window, int32 view, const std::vector<std::string>& paths, BPoint where)
{
    int64 rowsVersion = -1;
    if (status_t status = CheckReachable(window, view, &rowsVersion); status != B_OK)
        return status;
    BMessage message(B_SIMPLE_DATA);
    add_rows_version(&message, rowsVersion);
    // One "refs" entry for each path, in the order given; with no paths the message is still
    // posted, without any.
    for (const std::string& path : paths) {
        entry_ref ref(path);
        message.AddRef("refs", &ref);
    }
    message.AddPoint("where", where);
    return Post(window, view, message);
}

status_t HeadlessDisplay::RestOnRow(int32 window, int32 list, int32 row)
{
    int64 rowsVersion = -1;
    if (status_t status = CheckReachable(window, list, &rowsVersion); status != B_OK)
        return status;
    BMessage message(B_TOOL_TIP_INTERNAL);
    add_rows_version(&message, rowsVersion);
    message.AddInt32("row", row);
    return Post(window, list, message);
}

status_t HeadlessDisplay::MoveWindow(int32 window, BPoint leftTop)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        WindowEntry* entry = FindEntry(window);
        if (!entry)
            return B_BAD_VALUE;
        if (entry->state.flags & B_NOT_MOVABLE)
            return B_NOT_ALLOWED;
        // Moved here at once, before the window hears of it, as a person would see it. The
        // window's next state replaces the whole frame again.
        entry->state.frame.OffsetTo(leftTop);
    }
    BMessage message(B_WINDOW_MOVED);
    message.AddPoint("where", leftTop);
    return Post(window, -1, message);
}

status_t HeadlessDisplay::ResizeWindow(int32 window, float width, float height)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        WindowEntry* entry = FindEntry(window);
        if (!entry)
            return B_BAD_VALUE;
        WindowState& state = entry->state;
        if (state.flags & B_NOT_RESIZABLE)
            return B_NOT_ALLOWED;
        // Held to the window's limits, the minimum having the last word if the two conflict. With
        // limits 100 and 300, asking for 50 gives 100 and asking for 500 gives 300. The parameters
        // are overwritten, so the message below carries the size actually set.
        width = std::max(state.minWidth, std::min(state.maxWidth, width));
        height = std::max(state.minHeight, std::min(state.maxHeight, height));
        state.frame.right = state.frame.left + width;
        state.frame.bottom = state.frame.top + height;
    }
    BMessage message(B_WINDOW_RESIZED);
    message.AddFloat("width", width);
    message.AddFloat("height", height);
    return Post(window, -1, message);
}

status_t HeadlessDisplay::CloseBox(int32 window)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        const WindowEntry* entry = FindEntry(window);
        if (!entry)
            return B_BAD_VALUE;
        if (entry->state.flags & B_NOT_CLOSABLE)
            return B_NOT_ALLOWED;
    }
    // Only asks: the entry stays until the window itself closes and its mailbox brings that here.
    return Post(window, -1, BMessage(B_QUIT_REQUESTED));
}

status_t HeadlessDisplay::AnswerAlert(int32 window, int32 button)
{
    std::function<void(int32)> answer;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        // Window 0 stands for any window, which picks the alert that has waited longest.
        auto at = std::find_if(fAlerts.begin(), fAlerts.end(),
            [&](const auto& alert) { return window == 0 || alert->window == window; });
        if (at == fAlerts.end())
            return B_BAD_VALUE;
        // Checked before anything is moved, so a wrong index leaves the alert waiting and it can
        // be answered again.
        if (button < 0 || button >= static_cast<int32>((*at)->request.buttons.size()))
            return B_BAD_INDEX;
        answer = std::move((*at)->answer);
        fAlerts.erase(at);
    }
    // The alert is already off the list and the lock released, so the answer may open the next
    // alert.
    answer(button);
    return B_OK;
}

status_t HeadlessDisplay::AnswerPopUp(int32 index)
{
    std::function<void(int32)> answer;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        if (!fPopUp || !fPopUpAnswer)
            return B_BAD_VALUE;
        // A negative index dismisses the pop-up and needs no item. Any other must name an enabled
        // item that is not a separator; a refusal leaves the pop-up open.
        if (index >= 0) {
            const auto& items = fPopUp->request.items;
            if (index >= static_cast<int32>(items.size()))
                return B_BAD_INDEX;
            if (items[index].separator || !items[index].enabled)
                return B_NOT_ALLOWED;
        }
        answer = std::move(fPopUpAnswer);
        fPopUp.reset();
    }
    answer(index);
    return B_OK;
}

status_t HeadlessDisplay::ChoosePopUpItem(const std::string& label)
{
    int32 index = -1;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        if (!fPopUp)
            return B_BAD_VALUE;
        const auto& items = fPopUp->request.items;
        for (size_t i = 0; i < items.size(); i++) {
            if (!items[i].separator && items[i].label == label) {
                index = static_cast<int32>(i);
                break;
            }
        }
    }
    if (index < 0)
        return B_BAD_VALUE;
    // The lock had to end first, since AnswerPopUp takes it again. The index is checked there once
    // more, against whatever pop-up is open by then.
    return AnswerPopUp(index);
}

status_t HeadlessDisplay::ChoosePopUpIndex(int32 index)
{
    // Refused here because AnswerPopUp would take a negative index as a dismissal.
    if (index < 0)
        return B_BAD_INDEX;
    return AnswerPopUp(index);
}

status_t HeadlessDisplay::DismissPopUp()
{
    return AnswerPopUp(-1);
}

// With the mutex held: the panel named, or for 0 the one opened last.
int32 HeadlessDisplay::ResolvePanel(int32 panel) const
{
    if (panel != 0)
        return fPanels.count(panel) ? panel : 0;
    int32 newest = 0;
    int32 order = 0;
    // Finds the largest order. With panel 4 opened first and 9 second, asking for 0 gives 9,
    // asking for 4 gives 4, and asking for 5, which is not open, gives 0.
    for (const auto& [token, entry] : fPanels) {
        if (entry->order > order) {
            order = entry->order;
            newest = token;
        }
    }
    return newest;
}

status_t HeadlessDisplay::AnswerPanel(int32 panel, const PanelAnswer& answer)
{
    std::function<void(const PanelAnswer&)> callback;
    {
        std::unique_lock<std::mutex> lock = SeenState();
        int32 token = ResolvePanel(panel);
        if (!token)
            return B_BAD_VALUE;
        callback = std::move(fPanels[token]->answer);
        // Removed before the callback runs, so the callback finds the panel closed and may open
        // another, even under the same token.
        fPanels.erase(token);
    }
    callback(answer);
    return B_OK;
}

status_t HeadlessDisplay::SavePanel(int32 panel, const std::string& folder, const std::string& name)
{
    PanelAnswer answer;
    answer.confirmed = true;
    answer.folder = folder;
    answer.name = name;
    return AnswerPanel(panel, answer);
}

// The person left the folder (unless one is given) and the name field as the panel opened.
status_t HeadlessDisplay::AnswerPanelAsOpened(int32 panel, PanelAnswer answer)
{
    {
        std::unique_lock<std::mutex> lock = SeenState();
        int32 token = ResolvePanel(panel);
        if (!token)
            return B_BAD_VALUE;
        const PanelRequest& request = fPanels[token]->request;
        // An empty folder counts as none given. The name is always the one the panel opened with;
        // SavePanel goes straight to AnswerPanel to give its own.
        if (answer.folder.empty())
            answer.folder = request.folder;
        answer.name = request.saveText;
    }
    return AnswerPanel(panel, answer);
}

status_t HeadlessDisplay::OpenPanelChoose(int32 panel, const std::vector<std::string>& paths, const std::string& folder)
{
    PanelAnswer answer;
    answer.confirmed = true;
    answer.paths = paths;
    answer.folder = folder;
    return AnswerPanelAsOpened(panel, answer);
}

status_t HeadlessDisplay::CancelPanel(int32 panel)
{
    // The confirmed flag is left as PanelAnswer starts it; the folder and name are still filled in
    // from the request.
    return AnswerPanelAsOpened(panel, PanelAnswer());
}

// ---- Waiting

// The waiting thread shows what was woken as well, so that the wait holds even where the
// display's own thread does not run (a forked child of a test).
bool HeadlessDisplay::WaitIdle(int32 window, std::chrono::milliseconds limit) const
{
    // The probe travels to the window and back through its mailbox, so it is reached only after
    // everything posted before it was shown. A negative serial means it could not be posted.
    int64 serial = post_idle_probe(window);
    if (serial < 0)
        return false;
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Showing comes before each short wait, since the probe may sit in a mailbox just woken.
        // While drawing is held nothing is taken, so a probe that reaches the mailbox then waits
        // there and the limit may run out.
        ShowWoken();
        if (wait_for_idle_probe(serial, 2000))
            return true;
        if (std::chrono::steady_clock::now() > until) {
            // The wait is given up, so the serial is handed back rather than left registered with
            // nobody waiting for it.
            forget_idle_probe(serial);
            return false;
        }
    }
}

bool HeadlessDisplay::WaitFor(const std::function<bool(const HeadlessDisplay&)>& condition,
    std::chrono::milliseconds limit) const
{
    auto until = std::chrono::steady_clock::now() + limit;
    // Called with no lock held, so the condition may use any reader. It is tested before the
    // limit, so one that already holds succeeds even with a limit of zero.
    while (!condition(*this)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace kit
