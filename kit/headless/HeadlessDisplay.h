// HeadlessDisplay: a screen in memory. It keeps what every window shows, lets a test (or the
// command line) act as a person would, and reads back what that person would see.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusyWatch.h"
#include "Display.h"
#include "InterfaceDefs.h"
#include "Message.h"

namespace kit {

// Threads: every method is safe from any thread. The display's state has its own mutex and
// it never takes a looper's lock; input is posted to the windows' queues. Answers to alerts,
// pop-ups and panels run on the thread that gives them, outside the mutex.
//
// Windows' changes arrive as the Qt display gets them: a woken mailbox is taken later and shown
// on the display's own thread, so the application's tests run the same hand-off as the screen.
// Reading the state, or acting on it, first catches up with what was woken (a screen that is not
// behind); WaitIdle waits until everything the window did before has been shown.
class HeadlessDisplay : public Display {
public:
    explicit HeadlessDisplay(Metrics metrics = Metrics(), BRect screenFrame = BRect(0, 0, 1023, 767));
    ~HeadlessDisplay() override;

    void SetMetrics(const Metrics& metrics);
    void SetScreenFrame(BRect frame);

    // Display
    Metrics GetMetrics() const override;
    BRect ScreenFrame() const override;
    float ButtonHeight(const std::string& label, float fontSize) const override;
    void Wake(std::shared_ptr<WindowMailbox> mailbox) override;
    void OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer) override;
    void OpenPopUp(int32 window, const PopUpRequest& menu, std::function<void(int32)> answer) override;
    void OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer) override;
    void ClosePanel(int32 panel) override;

    // What the display's thread does with what it took from a window's mailbox; also callable
    // directly, for a window that is not the kit's. A test may override them to watch.
    virtual void OpenWindow(const WindowState& window, const std::vector<ViewState>& views);
    virtual void UpdateWindow(const WindowState& window);
    virtual void UpdateViews(int32 window, const std::vector<ViewState>& views);
    virtual void RemoveViews(int32 window, const std::vector<int32>& tokens);
    virtual void CloseWindow(int32 window);
    // The busy cursor shown over a window, or taken away, because its thread has been in one
    // message for long (BusyWatch.h). Window() reports it in the state's busy, together with the
    // busy the window itself sets.
    virtual void ShowBusy(int32 window, bool busy);

    // A display that falls behind: while held, woken mailboxes are left untaken (the windows
    // keep merging into them); releasing takes them all.
    void HoldDrawing(bool hold);

    // ---- What a person sees. Windows are named by their token; 0 when none is found.

    // Open windows (hidden ones included), in the order they were opened. A window's busy is
    // the cursor over it: set by the window, or because its thread is in a long message (a
    // reader looks at the windows' messages first, as the display's own looks do).
    std::vector<WindowState> Windows() const;
    int32 FindWindow(const std::string& title) const;
    std::optional<WindowState> Window(int32 window) const;
    // The window's views, parents before children, in the order of adding.
    std::vector<ViewState> Views(int32 window) const;
    std::optional<ViewState> View(int32 window, int32 view) const;
    // The first view whose label (or, for a text control, text) is label; 0 when none.
    int32 FindView(int32 window, const std::string& label) const;
    // The index-th view of a kind, counted parents first in the order of adding; 0 when none.
    int32 FindView(int32 window, ViewKind kind, int32 index = 0) const;
    // The view's frame in the window's content coordinates.
    std::optional<BRect> FrameInWindow(int32 window, int32 view) const;
    // A list's rows and the indices of its selected rows.
    std::vector<std::string> ListRows(int32 window, int32 list) const;
    std::vector<int32> ListSelection(int32 window, int32 list) const;
    // A menu bar item: enabled state and existence, by menu and item label.
    std::optional<MenuItemState> MenuItem(int32 window, const std::string& menu, const std::string& item) const;

    struct OpenAlertInfo {
        int32 window = 0;
        AlertRequest request;
    };
    struct OpenPopUpInfo {
        int32 window = 0;
        PopUpRequest request;
    };
    struct OpenPanelInfo {
        int32 panel = 0;
        PanelRequest request;
    };
    std::vector<OpenAlertInfo> Alerts() const;
    std::optional<OpenPopUpInfo> PopUp() const;   // the one open pop-up menu, if any
    std::vector<OpenPanelInfo> Panels() const;
    // How many pop-ups and panels have been opened in all (a test's way to see a new one).
    int32 PopUpCount() const;
    int32 PanelOpenCount() const;

    // ---- What a person does. Each returns B_OK once the input is posted; B_BAD_VALUE when
    // there is no such window or view, B_NOT_ALLOWED when the thing is disabled or hidden.

    // A mouse press at a point in the view's own coordinates.
    status_t MouseDown(int32 window, int32 view, BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON,
        uint32 modifiers = 0, int32 clicks = 1);
    // The button let go at a point of the view.
    status_t MouseUp(int32 window, int32 view, BPoint where, uint32 modifiers = 0);
    // A click on a list's row, in the middle of it: the press, and the button let go there.
    status_t ClickRow(int32 window, int32 list, int32 row, uint32 buttons = B_PRIMARY_MOUSE_BUTTON,
        uint32 modifiers = 0);
    // The list's rows shown selected dragged and let go at a point of the list (its own
    // coordinates, as a press's); B_NOT_ALLOWED when none is shown selected.
    status_t DragRows(int32 window, int32 list, BPoint to);
    // A key: its UTF-8 bytes or one of the B_*_ARROW, B_HOME ... codes; Ctrl is B_COMMAND_KEY.
    status_t KeyDown(int32 window, const std::string& bytes, uint32 modifiers = 0);
    status_t KeyDown(int32 window, char key, uint32 modifiers = 0) { return KeyDown(window, std::string(1, key), modifiers); }
    // A menu bar item chosen by its menu's and its own label.
    status_t ChooseMenuItem(int32 window, const std::string& menu, const std::string& item);
    // A click on a button or check box, by its label or by token.
    status_t Click(int32 window, const std::string& label);
    status_t ClickView(int32 window, int32 view);
    // Replaces a text field's text as typed (one edit), and commits it with Enter in it.
    status_t TypeText(int32 window, int32 textControl, const std::string& text);
    status_t CommitText(int32 window, int32 textControl);
    // Files dropped on a view: "refs" with these paths, in order.
    status_t DropRefs(int32 window, int32 view, const std::vector<std::string>& paths, BPoint where = BPoint());
    // The pointer rests on a row of a list, as shown: the list is asked for its tooltip, whose
    // answer comes in the list's state (ListState::toolTip).
    status_t RestOnRow(int32 window, int32 list, int32 row);
    // The person drags the window: the content's new left-top; or its size, kept within the
    // window's size limits as a window manager does.
    status_t MoveWindow(int32 window, BPoint leftTop);
    status_t ResizeWindow(int32 window, float width, float height);
    status_t CloseBox(int32 window);

    // Answers to the open dialogs. The alert of the window (0: the oldest open alert), by
    // button index; the pop-up by item label or index, or dismissed; a panel (0: the only
    // one open) confirmed or cancelled.
    status_t AnswerAlert(int32 window, int32 button);
    status_t ChoosePopUpItem(const std::string& label);
    status_t ChoosePopUpIndex(int32 index);
    status_t DismissPopUp();
    status_t AnswerPanel(int32 panel, const PanelAnswer& answer);
    // A save panel confirmed with a folder and a name; an open panel with chosen paths.
    status_t SavePanel(int32 panel, const std::string& folder, const std::string& name);
    status_t OpenPanelChoose(int32 panel, const std::vector<std::string>& paths, const std::string& folder = "");
    status_t CancelPanel(int32 panel);

    // ---- Waiting.

    // Until the window has handled everything posted to it before the call and this display
    // has shown its changes. false when the window is gone, the limit passed, or drawing is
    // held.
    bool WaitIdle(int32 window, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
    // Until the condition, checked on this display's state, holds; false at the limit.
    bool WaitFor(const std::function<bool(const HeadlessDisplay&)>& condition,
        std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;

protected:
    // Ends the display's thread. A subclass that overrides the steps above calls it in its
    // destructor, so that the thread never calls them while the subclass is taken apart.
    void StopDrawing();

private:
    struct WindowEntry;
    void Drain();
    // Shows what was woken, then looks at the windows' messages; the longest the display's
    // thread may wait before it looks again, -1 for as long as nothing is woken (no window
    // being watched).
    bigtime_t ShowWoken() const;
    // The state's mutex, locked after catching up with what windows handed off.
    std::unique_lock<std::mutex> SeenState() const;
    struct AlertEntry;
    struct PanelEntry;

    const WindowEntry* FindEntry(int32 window) const;
    WindowEntry* FindEntry(int32 window);
    status_t Post(int32 window, int32 handler, const BMessage& message) const;
    // B_BAD_VALUE without such a window or view, B_NOT_ALLOWED when it is hidden, else B_OK;
    // *rowsVersion gets the version of a list's rows as shown, -1 for other views.
    status_t CheckReachable(int32 window, int32 view, int64* rowsVersion) const;
    status_t PostToControl(int32 window, int32 view, uint32 what, ViewKind expected);
    status_t AnswerPanelAsOpened(int32 panel, PanelAnswer answer);
    status_t AnswerPopUp(int32 index);
    int32 ResolvePanel(int32 panel) const;

    mutable std::mutex fMutex;
    Metrics fMetrics;
    BRect fScreen;
    std::vector<int32> fOrder;                          // window tokens, in order of opening
    std::map<int32, std::unique_ptr<WindowEntry>> fWindows;
    std::vector<std::unique_ptr<AlertEntry>> fAlerts;
    std::optional<OpenPopUpInfo> fPopUp;
    std::function<void(int32)> fPopUpAnswer;
    std::map<int32, std::unique_ptr<PanelEntry>> fPanels;
    int32 fPopUpCount = 0;
    int32 fPanelOpenCount = 0;

    // The display's thread and the mailboxes woken for it, under their own mutex so that a
    // wake never waits for the state's.
    mutable std::mutex fDrawMutex;
    mutable std::mutex fWakeMutex;
    std::condition_variable fWoken;
    mutable std::vector<std::shared_ptr<WindowMailbox>> fWokenBoxes;
    mutable BusyWatch fWatch;       // under the drawing mutex
    bool fHeld = false;
    bool fStopping = false;
    std::thread fDrawer;
};

} // namespace kit
