// BWindow: a looper with a frame on the screen and a tree of views. It turns the display's
// input into calls of its views' hooks and sends every change of its views to the display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"
#include "WindowRoster.h"

class BButton;
class BMenuBar;
class BMenuItem;
class BMessage;
class BView;

namespace kit {
struct WindowState;
class WindowMailbox;
}

// Threads: built by any thread and used by it until the first Show starts the window's own
// thread; from then on only with the window locked (its thread holds the lock around every
// dispatch). Ownership: the window owns its top views; a window that quits deletes itself.
class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
        uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
        uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // The first Show opens the window on the display and starts its thread.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return fHidden; }
    void Quit() override;
    bool QuitRequested() override;

    // The frame is the content area in screen coordinates, kept exactly as set.
    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    // Clamped to the size limits; the views follow their resizing modes, and FrameResized
    // is called later on the window's thread.
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

    const char* Title() const { return fTitle.c_str(); }
    void SetTitle(const char* title);
    window_type Type() const { return fType; }
    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    uint32 Flags() const { return fFlags; }
    uint32 Workspaces() const { return fWorkspaces; }
    // A floating window built on another window's thread, while that window handles a message
    // (a command that opens it), belongs to that window: the display keeps it above its owner.
    // The owner's token, or 0.
    int32 OwnerToken() const { return fOwner; }

    // The top views, in the order of adding; their next handler is the window.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* FindView(const char* name) const;
    BView* FindView(int32 token) const;   // any view of the window, by handler token

    // The default button answers Enter; it is drawn enlarged.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }
    BView* CurrentFocus() const { return fFocus; }
    // The first menu bar among the top views.
    BMenuBar* KeyMenuBar() const;
    // A Command-key combination that no menu item takes posts message (owned) to the window.
    // key is a character (kept upper-case) or a key code; modifiers are those beyond Command.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);

    // Hooks: called on the window's thread after the display or the program moved or
    // resized the window; width and height are the new bounds' right and bottom.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;

    // Kit-internal: the window as the display is told of it, and the view tree in the order
    // a display needs (parents before children, in the order of adding).
    kit::WindowState State() const;
    // Kit-internal: hands pending changes to the window's mailbox now (also done at every
    // unlock); the display takes them from there.
    void Flush();
    // Kit-internal: while busy the display shows the busy cursor over the window; input
    // still reaches the window, once its thread is free to take it. For work done off the
    // window's thread: a message that keeps the thread itself long shows the cursor anyway
    // (BusyWatch.h).
    void SetBusy(bool busy);
    // Kit-internal: the window's thread waits, inside the message it handles, for the person to
    // answer (an alert, a pop-up menu). Waiting for them is not work: the busy cursor neither
    // shows nor stays for it, and the clock of the message starts again after the answer.
    void AwaitAnswer(bool waiting);
    // Kit-internal: the mailbox the window's display takes its changes from.
    const std::shared_ptr<kit::WindowMailbox>& Mailbox() const { return fMailbox; }
    // Kit-internal: the window whose thread is the calling thread, while it dispatches.
    static BWindow* Current();

protected:
    void WillUnlock() override;
    void IdleProbeReached(int64 serial) override;

private:
    friend class BView;
    void Init(BRect frame, const char* title, window_type type, window_look look,
        window_feel feel, uint32 flags, uint32 workspace);
    // The window's own handling of a message, once DispatchMessage has timed it.
    void Deliver(BMessage* message, BHandler* handler);
    void EndMessage();
    void ViewAttached(BView* view);
    void ViewDetached(BView* view);
    void ViewChanged(BView* view);
    void SetFocus(BView* view);
    bool ApplySize(float width, float height);
    bool HandleKeyDown(BMessage* message);
    bool HandleShortcut(uint32 key, uint32 modifiers);
    BMenuItem* FindMenuItem(int32 token) const;
    void WindowChanged();
    void Open();

    BRect fFrame;
    std::string fTitle;
    window_type fType = B_TITLED_WINDOW;
    window_look fLook = B_TITLED_WINDOW_LOOK;
    window_feel fFeel = B_NORMAL_WINDOW_FEEL;
    uint32 fFlags = 0;
    uint32 fWorkspaces = B_CURRENT_WORKSPACE;
    int32 fOwner = 0;
    float fMinWidth = 0, fMaxWidth = 1e6f, fMinHeight = 0, fMaxHeight = 1e6f;
    std::vector<BView*> fChildren;
    struct Shortcut {
        uint32 key;
        uint32 modifiers;
        std::unique_ptr<BMessage> message;
    };
    std::vector<Shortcut> fShortcuts;
    BButton* fDefaultButton = nullptr;
    BView* fFocus = nullptr;
    bool fHidden = true;
    bool fBusy = false;
    int32 fMessageDepth = 0;       // messages being handled on the window's thread, nested
    bool fOpened = false;          // the display has been told of the window
    bool fClosing = false;         // Quit has begun: input is ignored, nothing is sent
    bool fWindowChanged = false;
    bool fViewsChanged = false;
    std::vector<int32> fRemovedViews;
    std::shared_ptr<kit::WindowMailbox> fMailbox;
    kit::RosterHold fOnScreen;     // from the first opening on a display until the window is deleted
};
