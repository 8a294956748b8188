// BWindow: input from the display turned into hook calls, and changes sent back at unlock.
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "AppDefs.h"
#include "BusyWatch.h"
#include "Button.h"
#include "Display.h"
#include "IdleProbe.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "View.h"
#include "WindowMailbox.h"

namespace {

// Runs the window's side of the exchange with a display. Setters and views just raise flags;
// Flush, run at unlock, gathers the window state, the changed views and the removed tokens and
// posts them through fMailbox. Input arrives as messages: DispatchMessage sets the current window
// and times the work, and Deliver turns a message into a hook, a control call or a menu item, or
// leaves it to BLooper. Open sends the full tree, and closing stops both input and output.
// tCurrentWindow holds the window whose message this thread is handling.
thread_local BWindow* tCurrentWindow = nullptr;

// Sets the calling thread's current window for the length of a dispatch.
class CurrentWindowScope {
public:
    explicit CurrentWindowScope(BWindow* window) : fSaved(tCurrentWindow) { tCurrentWindow = window; }
    ~CurrentWindowScope() { tCurrentWindow = fSaved; }
    CurrentWindowScope(const CurrentWindowScope&) = delete;
    CurrentWindowScope& operator=(const CurrentWindowScope&) = delete;

private:
    // The window that was current before. Restoring it instead of null keeps the outer window
    // current after a nested dispatch.
    BWindow* fSaved;
};

// What a person does to a window: ignored once it is closing.
bool is_input(uint32 what)
{
    switch (what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_KEY_DOWN:
    case B_MODIFIERS_CHANGED:
    case B_CONTROL_INVOKED:
    case B_TEXT_CHANGED_INTERNAL:
    case B_MENU_INVOKED_INTERNAL:
    case B_TOOL_TIP_INTERNAL:
    case B_SIMPLE_DATA:
    case B_WINDOW_MOVED:
    case B_WINDOW_RESIZED:
        return true;
    default:
        return false;
    }
}

float clamp_size(float value, float low, float high)
{
    return std::max(low, std::min(high, value));
}

void look_and_feel_of(window_type type, window_look* look, window_feel* feel)
{
    *feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
    case B_MODAL_WINDOW:
        *look = B_MODAL_WINDOW_LOOK;
        *feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_DOCUMENT_WINDOW:
        *look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_BORDERED_WINDOW:
        *look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        *look = B_FLOATING_WINDOW_LOOK;
        *feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    default:
        *look = B_TITLED_WINDOW_LOOK;
        break;
    }
}

// Parents before children, in the order of adding. Runs at every unlock (Flush), so it reads
// the tree in place; no visitor changes it.
template <typename Visit>
void walk_view(BView* view, Visit& visit)
{
    visit(view);
    for (int32 i = 0; i < view->CountChildren(); i++)
        walk_view(view->ChildAt(i), visit);
}

template <typename Visit>
void walk_views(const std::vector<BView*>& views, Visit visit)
{
    for (BView* view : views)
        walk_view(view, visit);
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title)
{
    window_look look;
    window_feel feel;
    look_and_feel_of(type, &look, &feel);
    Init(frame, title, type, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
    uint32 workspace)
    : BLooper(title)
{
    Init(frame, title, B_UNTYPED_WINDOW, look, feel, flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_type type, window_look look,
    window_feel feel, uint32 flags, uint32 workspace)
{
    fFrame = frame;
    fTitle = title ? title : "";
    fType = type;
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fWorkspaces = workspace;
    // A floating window built while another window handles a message takes that window as its
    // owner. Outside a dispatch on this thread there is no current window, and fOwner is left
    // alone.
    if (look == B_FLOATING_WINDOW_LOOK && tCurrentWindow)
        fOwner = tCurrentWindow->LooperToken();
    fMailbox = std::make_shared<kit::WindowMailbox>(LooperToken());
}

BWindow::~BWindow()
{
    // The mailbox closes before the views go, and with fOpened false ViewDetached records no
    // removals for a window the display is already done with.
    fClosing = true;
    fMailbox->Close(kit::display().get());
    fOpened = false;
    // A view is removed before it is deleted, so its detach hooks run while the view is still
    // whole, and the shrinking list ends the loop.
    while (!fChildren.empty()) {
        BView* view = fChildren.back();
        RemoveChild(view);
        delete view;
    }
}

void BWindow::Show()
{
    if (!Lock())
        return;
    if (!fClosing) {
        // The hidden state is read before it is cleared: an open window is marked for sending just
        // when it was hidden, while a first Show sends everything through Open.
        bool wasHidden = fHidden;
        fHidden = false;
        if (!fOpened)
            Open();
        else if (wasHidden)
            WindowChanged();
        Run();
    }
    Unlock();
}

void BWindow::Open()
{
    std::shared_ptr<kit::Display> screen = kit::display();
    // With no display the window stays unopened, so a later Show tries again.
    if (!screen)
        return;
    std::vector<kit::ViewState> views;
    walk_views(fChildren, [&](BView* view) {
        kit::ViewState state;
        view->GetViewState(&state);
        view->fChanged = false;
        views.push_back(std::move(state));
    });
    fOpened = true;
    if (!fOnScreen.Held())
        fOnScreen = kit::RosterHold::Take();
    // The full tree goes out here, so pending flags and removals are dropped; otherwise the next
    // Flush would send the same things again.
    fWindowChanged = false;
    fViewsChanged = false;
    fRemovedViews.clear();
    fMailbox->Open(State(), std::move(views), screen.get());
}

void BWindow::Hide()
{
    if (!Lock())
        return;
    if (!fHidden) {
        fHidden = true;
        WindowChanged();
    }
    Unlock();
}

void BWindow::Quit()
{
    if (!Lock())
        return;
    // The flag is set under the lock, so a second Quit does not close the mailbox again, and from
    // here on Flush sends nothing and input is dropped.
    if (!fClosing) {
        fClosing = true;
        fMailbox->Close(kit::display().get());
        fOpened = false;
    }
    Unlock();
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    return true;
}

void BWindow::MoveTo(BPoint where)
{
    if (where == fFrame.LeftTop())
        return;
    fFrame.OffsetTo(where);
    WindowChanged();
    // FrameMoved runs later, when the message is handled, and not inside this call; fFrame holds
    // the new place already.
    PostMessage(B_WINDOW_MOVED);
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BWindow::ResizeTo(float width, float height)
{
    if (!ApplySize(width, height))
        return;
    WindowChanged();
    PostMessage(B_WINDOW_RESIZED);
}

void BWindow::ResizeBy(float dw, float dh)
{
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

// Sets the content size within the limits; the top views follow. True when it changed.
bool BWindow::ApplySize(float width, float height)
{
    // The limits are applied before the comparison: with a minimum width of 200, asking a window
    // 200 wide for 150 gives dw = 0 and counts as no change of width.
    width = clamp_size(width, fMinWidth, fMaxWidth);
    height = clamp_size(height, fMinHeight, fMaxHeight);
    float dw = width - fFrame.Width();
    float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0)
        return false;
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->ParentResized(dw, dh);
    return true;
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    fMinWidth = minWidth;
    // The minimum wins over a smaller maximum: limits of 300 and 200 become 300 and 300, so
    // clamp_size gets an ordered range.
    fMaxWidth = std::max(minWidth, maxWidth);
    fMinHeight = minHeight;
    fMaxHeight = std::max(minHeight, maxHeight);
    WindowChanged();
    // Asks for the present size so that the new limits apply at once; a size already within them
    // stays as it is.
    ResizeTo(fFrame.Width(), fFrame.Height());
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const
{
    if (minWidth)
        *minWidth = fMinWidth;
    if (maxWidth)
        *maxWidth = fMaxWidth;
    if (minHeight)
        *minHeight = fMinHeight;
    if (maxHeight)
        *maxHeight = fMaxHeight;
}

void BWindow::SetTitle(const char* title)
{
    std::string text = title ? title : "";
    if (text == fTitle)
        return;
    fTitle = text;
    SetName(fTitle.c_str());
    WindowChanged();
}

void BWindow::AddChild(BView* child, BView* before)
{
    if (!child || child->fParent || child->fWindow)
        return;
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(before ? at : fChildren.end(), child);
    child->fChanged = true;
    child->AttachTo(this);
}

bool BWindow::RemoveChild(BView* child)
{
    auto at = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || at == fChildren.end())
        return false;
    fChildren.erase(at);
    child->DetachFrom();
    child->SetNextHandler(nullptr);
    return true;
}

BView* BWindow::ChildAt(int32 index) const
{
    return BView::ViewAt(fChildren, index);
}

BView* BWindow::FindView(const char* name) const
{
    return BView::FindNamed(fChildren, name);
}

BView* BWindow::FindView(int32 token) const
{
    BView* found = nullptr;
    walk_views(fChildren, [&](BView* view) {
        if (!found && view->Token() == token)
            found = view;
    });
    return found;
}

void BWindow::SetDefaultButton(BButton* button)
{
    if (button && button->Window() != this)
        return;
    if (button == fDefaultButton)
        return;
    // The old button loses its mark before the new one gets it; a null button just clears the old
    // one.
    if (fDefaultButton) {
        fDefaultButton->fIsDefault = false;
        fDefaultButton->SetDefaultLook(false);
    }
    fDefaultButton = button;
    if (button) {
        button->fIsDefault = true;
        button->SetDefaultLook(true);
    }
}

BMenuBar* BWindow::KeyMenuBar() const
{
    BMenuBar* found = nullptr;
    walk_views(fChildren, [&](BView* view) {
        if (!found)
            found = dynamic_cast<BMenuBar*>(view);
    });
    return found;
}

BMenuItem* BWindow::FindMenuItem(int32 token) const
{
    BMenuItem* found = nullptr;
    walk_views(fChildren, [&](BView* view) {
        if (found)
            return;
        if (auto* bar = dynamic_cast<BMenuBar*>(view))
            found = bar->FindItemByToken(token);
    });
    return found;
}

void BWindow::FrameMoved(BPoint /*newPosition*/) {}
void BWindow::FrameResized(float /*newWidth*/, float /*newHeight*/) {}

// Each message is stamped for the display's busy watch; one handled inside another is part of
// the outer one's work.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    CurrentWindowScope scope(this);
    if (fMessageDepth++ == 0)
        fMailbox->MessageBegan(kit::busy_clock());
    Deliver(message, handler);
    if (--fMessageDepth == 0)
        EndMessage();
}

// The display showed the window busy: its state goes again at the unlock that follows, and the
// display, looking once more, takes the cursor away.
void BWindow::EndMessage()
{
    if (fMailbox->MessageEnded())
        WindowChanged();
}

void BWindow::AwaitAnswer(bool waiting)
{
    // Outside a dispatch no message is being timed, so there is nothing to pause.
    if (fMessageDepth == 0)
        return;
    // A wait splits the message's busy time in two: its start ends the timing and flushes at once
    // instead of at the next unlock, and its end begins a fresh timing. The depth stays the same
    // throughout.
    if (!waiting) {
        fMailbox->MessageBegan(kit::busy_clock());
        return;
    }
    EndMessage();
    Flush();
}

void BWindow::Deliver(BMessage* message, BHandler* handler)
{
    if (!message)
        return;
    // Messages that is_input does not list still pass while the window closes.
    if (fClosing && is_input(message->what))
        return;
    BHandler* target = handler ? handler : this;
    // Null for the window itself and for a handler that is not a view; the cases that need a view
    // then fall through to BLooper.
    BView* view = target == this ? nullptr : dynamic_cast<BView*>(target);

    switch (message->what) {
    case B_KEY_DOWN: {
        // A key aimed at the window goes through shortcuts, default button and focus in
        // HandleKeyDown; one aimed at a view goes straight to that view's hook.
        if (target == this) {
            HandleKeyDown(message);
            return;
        }
        const char* bytes = nullptr;
        if (view && message->FindString("bytes", &bytes) == B_OK) {
            view->KeyDown(bytes, static_cast<int32>(std::strlen(bytes)));
            return;
        }
        break;
    }
    case B_MOUSE_DOWN:
    case B_MOUSE_UP: {
        if (!view)
            break;
        BPoint where;
        message->FindPoint("where", &where);
        if (message->what == B_MOUSE_DOWN)
            view->MouseDown(where);
        else
            view->MouseUp(where);
        return;
    }
    case B_CONTROL_INVOKED:
    case B_TEXT_CHANGED_INTERNAL:
    case B_TOOL_TIP_INTERNAL:
        if (!view)
            break;
        view->DisplayInput(message);
        return;
    case B_MENU_INVOKED_INTERNAL: {
        int32 token = 0;
        if (target != this || message->FindInt32("item", &token) != B_OK)
            break;
        // The item is looked up by its token and not carried as a pointer, so one that has left
        // the menus since the message was sent is simply not found.
        BMenuItem* item = FindMenuItem(token);
        if (item && item->IsEnabled())
            item->Invoke();
        return;
    }
    case B_WINDOW_MOVED: {
        if (target != this)
            break;
        // From the display: where the person put the window. Posted by MoveTo: no field.
        BPoint where;
        if (message->FindPoint("where", &where) == B_OK)
            fFrame.OffsetTo(where);
        FrameMoved(fFrame.LeftTop());
        return;
    }
    case B_WINDOW_RESIZED: {
        if (target != this)
            break;
        float width = 0, height = 0;
        // Both fields are required. The message posted by ResizeTo has neither, as fFrame already
        // holds its size, and goes straight to the hook.
        if (message->FindFloat("width", &width) == B_OK && message->FindFloat("height", &height) == B_OK) {
            // A size the limits refuse is corrected on the screen as well.
            ApplySize(width, height);
            // With a maximum width of 400, a reported 500 is stored as 400; the mismatch marks the
            // window so that the next Flush sends 400 back.
            if (fFrame.Width() != width || fFrame.Height() != height)
                WindowChanged();
        }
        FrameResized(fFrame.Width(), fFrame.Height());
        return;
    }
    default:
        break;
    }
    BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

bool BWindow::HandleKeyDown(BMessage* message)
{
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != B_OK || !bytes || !bytes[0])
        return false;
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    // The cast through uint8 keeps a byte above 127 from becoming a huge value by sign extension
    // where char is signed.
    uint32 key = static_cast<uint8>(bytes[0]);
    if ((modifiers & B_COMMAND_KEY) && HandleShortcut(key, static_cast<uint32>(modifiers)))
        return true;
    // Keys are claimed in order: a Command shortcut, then Enter for a usable default button, then
    // the focused view. If the default button is disabled or hidden, Enter reaches the focused
    // view instead.
    if (key == B_ENTER && !(modifiers & B_COMMAND_KEY) && fDefaultButton && fDefaultButton->IsEnabled()
        && !fDefaultButton->IsHidden()) {
        fDefaultButton->Invoke();
        return true;
    }
    if (!fFocus)
        return false;
    fFocus->KeyDown(bytes, static_cast<int32>(std::strlen(bytes)));
    return true;
}

namespace {

// The keys that tell one shortcut from another beside Command.
constexpr uint32 kExtraShortcutKeys = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;

BMenuItem* find_shortcut(const BMenu* menu, uint32 key, uint32 extra)
{
    const uint32 kExtraKeys = kExtraShortcutKeys;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        // An item with a submenu is treated as a branch: its own shortcut is not compared, just
        // those of the items below it.
        if (BMenu* submenu = item->Submenu()) {
            if (BMenuItem* found = find_shortcut(submenu, key, extra))
                return found;
            continue;
        }
        uint32 modifiers = 0;
        uint32 shortcut = static_cast<uint8>(item->Shortcut(&modifiers));
        // Zero means no shortcut, so it must not match a key. The mask leaves Command out on both
        // sides: Command with Shift and S matches an item that has S and Shift, but not one that
        // has S alone.
        if (shortcut != 0 && shortcut == key && (modifiers & kExtraKeys) == (extra & kExtraKeys))
            return item;
    }
    return nullptr;
}

} // namespace

// A Command-key combination is a menu shortcut when an item has that character and exactly
// those extra modifiers; a disabled item swallows it without acting.
bool BWindow::HandleShortcut(uint32 key, uint32 modifiers)
{
    // Letters are compared in upper case, as AddShortcut stores them: 's' (0x73) becomes 'S'
    // (0x53). Bytes from 0x80 up stay as they are.
    if (key < 0x80)
        key = static_cast<uint32>(std::toupper(static_cast<int>(key)));
    BMenuItem* item = nullptr;
    walk_views(fChildren, [&](BView* view) {
        if (item)
            return;
        if (auto* bar = dynamic_cast<BMenuBar*>(view))
            item = find_shortcut(bar, key, modifiers);
    });
    if (item) {
        if (item->IsEnabled())
            item->Invoke();
        return true;
    }
    // Menu items come first, so a window shortcut with the same key and modifiers is reached just
    // when no item has it.
    for (const Shortcut& shortcut : fShortcuts) {
        if (shortcut.key == key && (shortcut.modifiers & kExtraShortcutKeys) == (modifiers & kExtraShortcutKeys)) {
            PostMessage(shortcut.message.get());
            return true;
        }
    }
    return false;
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
    if (!message)
        return;
    if (key < 0x80)
        key = static_cast<uint32>(std::toupper(static_cast<int>(key)));
    // There is no check for duplicates: HandleShortcut takes the first match, so the earlier entry
    // wins. The window owns the message from here on.
    fShortcuts.push_back(Shortcut{key, modifiers, std::unique_ptr<BMessage>(message)});
}

kit::WindowState BWindow::State() const
{
    kit::WindowState state;
    state.token = LooperToken();
    state.title = fTitle;
    state.frame = fFrame;
    state.look = fLook;
    state.feel = fFeel;
    state.flags = fFlags;
    state.minWidth = fMinWidth;
    state.maxWidth = fMaxWidth;
    state.minHeight = fMinHeight;
    state.maxHeight = fMaxHeight;
    state.hidden = fHidden;
    state.busy = fBusy;
    state.owner = fOwner;
    return state;
}

void BWindow::SetBusy(bool busy)
{
    if (busy == fBusy)
        return;
    fBusy = busy;
    WindowChanged();
}

void BWindow::Flush()
{
    std::shared_ptr<kit::Display> screen = kit::display();
    // The flags are left standing when nothing can be sent; changes made before Open are then
    // covered by its full tree.
    if (!fOpened || fClosing || !screen)
        return;
    if (!fWindowChanged && fRemovedViews.empty() && !fViewsChanged)
        return;
    kit::WindowState state;
    if (fWindowChanged)
        state = State();
    std::vector<kit::ViewState> changed;
    if (fViewsChanged) {
        walk_views(fChildren, [&](BView* view) {
            if (!view->fChanged)
                return;
            // Cleared as the state is read, so a view goes out once per flush however many setters
            // ran on it.
            view->fChanged = false;
            kit::ViewState viewState;
            view->GetViewState(&viewState);
            changed.push_back(std::move(viewState));
        });
    }
    std::vector<int32> removed;
    removed.swap(fRemovedViews);
    fMailbox->Post(fWindowChanged ? &state : nullptr, std::move(removed), std::move(changed), screen.get());
    fWindowChanged = false;
    fViewsChanged = false;
}

void BWindow::IdleProbeReached(int64 serial)
{
    Flush();
    // Through the mailbox even when closed or never shown: the display reaches the probe once
    // it has taken whatever was posted before it.
    std::shared_ptr<kit::Display> screen = kit::display();
    if (!screen) {
        BLooper::IdleProbeReached(serial);
        return;
    }
    fMailbox->Probe(serial, &kit::idle_probe_reached, screen.get());
}

BWindow* BWindow::Current()
{
    return tCurrentWindow;
}

void BWindow::WillUnlock()
{
    Flush();
}

void BWindow::ViewAttached(BView* view)
{
    // A view that joins is marked even if nothing in it changed, since the display has yet to
    // learn of it in this window.
    view->fChanged = true;
    fViewsChanged = true;
}

void BWindow::ViewDetached(BView* view)
{
    // These pointers do not own the view, and the caller may delete a detached view next, so they
    // must not outlast its stay in the window.
    if (fFocus == view)
        fFocus = nullptr;
    if (fDefaultButton == view)
        fDefaultButton = nullptr;
    // Before Open the display knows none of the views, so there is no removal to report.
    if (fOpened)
        fRemovedViews.push_back(view->Token());
}

void BWindow::ViewChanged(BView* /*view*/)
{
    fViewsChanged = true;
}

void BWindow::SetFocus(BView* view)
{
    if (view == fFocus)
        return;
    // Both views are marked because GetViewState reports the focus of each: the old one has to be
    // sent again as unfocused, the new one as focused.
    BView* old = fFocus;
    fFocus = view;
    if (old)
        old->ViewChanged();
    if (view)
        view->ViewChanged();
}

void BWindow::WindowChanged()
{
    fWindowChanged = true;
}
