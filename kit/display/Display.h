// The one boundary between the kit and a screen. Windows own the model (frames, labels,
// values, items, selection, guarded by the window's lock); a display only draws a copy of it
// and reports input.
//
// Changes travel through one hand-off that every display shares: each window has a
// WindowMailbox (WindowMailbox.h) under a mutex, holding the newest state of each view changed
// since the display last took it, with view removals and the window's opening and closing in
// their order. At every unlock the window merges its changes in; the first merge after a take
// wakes the display (Wake), the others do not. The display takes the whole mailbox at once on
// its own thread, so a display that falls behind sees fewer, newer states, and what waits is
// bounded by the window's views however fast it changes. A list's rows travel as a versioned
// store of immutable chunks shared between versions (ListStore), its selection as sorted
// ranges; input that names a row carries the version the display showed, and the kit applies
// it to the row the person saw, or drops it when that row is gone.
//
// Calls into a display come from any window's thread (or the thread that holds the window's
// lock) and return without waiting for any looper. A display sends input back as messages
// posted through BMessenger, and answers alerts, pop-up menus and file panels through the
// callbacks it is handed, on its own thread; those callbacks never block.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "ListStore.h"
#include "Rect.h"
#include "SupportDefs.h"

// Input, as posted by a display (field names and types):
// - B_MOUSE_DOWN to the view's token: "where" (point, in the view's own coordinates, so a
//   scrolled list's rows count from its top row 0), "buttons" (int32, B_PRIMARY_MOUSE_BUTTON
//   ...), "modifiers" (int32), "clicks" (int32); on a list also kRowsVersionField (int64),
//   the Version() of the ListStore the display showed, so that the kit acts on the row the
//   person saw.
// - B_KEY_DOWN to the window (handler token -1): "bytes" (string, UTF-8 of the key, or one of
//   the B_*_ARROW, B_HOME ... codes), "modifiers" (int32, B_COMMAND_KEY for Ctrl), "when"
//   (int64, system_time() as the key came: a list's typed search tells its pauses by it). The
//   window decides: menu shortcuts, Enter for the default button, else the focus view's KeyDown.
// - B_MOUSE_UP to the view's token: "where", "modifiers"; on a list also kRowsVersionField.
// - kRowsDropped to a list's token: the person dragged the list's selected rows and let go of
//   them over the list: "where" (point, the list's coordinates), kRowsVersionField (the version
//   shown as they let go) and kDraggedRowsField (int64, one a row: ListStore::RowId of each row
//   dragged, as the drag began). The kit decides where they go.
// - B_CONTROL_INVOKED to a control's token: a button pressed, a check box clicked (the kit
//   toggles it), a text control committed (with "text", string).
// - B_TEXT_CHANGED_INTERNAL to a text control's token: "text" (string), at every edit.
// - B_MENU_INVOKED_INTERNAL to the window: "item" (int32, the MenuItemState token).
// - B_SIMPLE_DATA to the view under the drop: "refs" (entry_ref, one a file), "where"; on a
//   list also kRowsVersionField.
// - B_WINDOW_MOVED to the window: "where" (point, the content's new left-top on the screen),
//   only when the user really moved it. B_WINDOW_RESIZED: "width", "height" (float, the new
//   right and bottom of the bounds).
// - B_QUIT_REQUESTED to the window: its close box.
// - B_TOOL_TIP_INTERNAL to a list's token: the pointer rests on "row" (int32, in the rows the
//   display showed) with kRowsVersionField; the list answers in its state's toolTip.
namespace kit {

class WindowMailbox;

// Heights and widths that depend on the screen's toolkit and fonts.
inline constexpr char kRowsVersionField[] = "_rows version";
inline constexpr char kDraggedRowsField[] = "_dragged rows";
enum : uint32 { kRowsDropped = '_RDP' };

struct Metrics {
    float buttonHeight = 24;        // a button with the default font
    float defaultButtonMargin = 3;  // the default button is enlarged by this on every side
    float checkBoxHeight = 18;
    float textControlHeight = 20;
    float stringViewHeight = 14;
    float menuBarHeight = 18;
    float listRowHeight = 16;
    float scrollBarWidth = 14;
    float fancyBorder = 2;
    float plainFontSize = 10;       // the default font's size, in points
};

enum class ViewKind : int32 {
    Plain,        // a view that draws its colour and, when it has one, its bitmap
    StringView,
    Button,
    CheckBox,
    TextControl,
    ListView,
    ScrollView,   // a border and a vertical scroll bar around its one child, a list
    MenuBar,
};

struct MenuItemState {
    int32 token = 0;            // names the item in a choice; unique within the window
    std::string label;          // empty for a separator
    bool separator = false;
    bool enabled = true;
    uint32 shortcut = 0;        // 0, an upper-case character, or B_UP_ARROW / B_DOWN_ARROW
    uint32 modifiers = 0;       // beyond the Command key (Ctrl here): B_SHIFT_KEY, ...
    std::vector<MenuItemState> items;   // a submenu: the menu bar's menus

    bool operator==(const MenuItemState& other) const = default;
};

// A list's rows and selection as one version (ListStore.h): immutable chunks shared with the
// versions before and after it, so that handing a list over costs what changed, not its rows.
struct ListState {
    std::shared_ptr<const ListStore> rows;
    int32 scrollToRow = -1;     // a request to bring this row into view
    uint32 scrollSerial = 0;    // grows with every scroll request, so that a repeat is seen
    // What the row the pointer last rested on tells about itself (bytes, lines), for the
    // row of that id; toolTipSerial grows with every answer, so that a later one is seen.
    std::string toolTip;
    uint64 toolTipRow = 0;
    uint32 toolTipSerial = 0;
};

struct ViewState {
    int32 token = 0;            // the view's handler token; input is posted to it
    int32 parent = 0;           // the parent view's token; 0 for a top view of the window
    ViewKind kind = ViewKind::Plain;
    BRect frame;                // in the parent's coordinates (a top view: the window's)
    std::string label;          // button, check box, string view
    std::string text;           // text control
    int32 value = 0;            // check box: 1 on, 0 off
    bool enabled = true;
    bool hidden = false;
    bool isDefault = false;     // the window's default button
    bool focused = false;
    rgb_color viewColor{216, 216, 216, 255};
    bool hasViewColor = false;
    float fontSize = 0;         // 0: the default font
    // The view's bitmap, as 0xAARRGGBB pixels, row by row.
    std::shared_ptr<const std::vector<uint32>> bitmap;
    int32 bitmapWidth = 0;
    int32 bitmapHeight = 0;
    std::vector<MenuItemState> menus;   // a menu bar's menus, left to right
    ListState list;
};

struct WindowState {
    int32 token = 0;            // the window's looper token
    std::string title;
    BRect frame;                // the content area in screen coordinates
    uint32 look = 0;            // window_look
    uint32 feel = 0;            // window_feel
    uint32 flags = 0;           // B_NOT_ZOOMABLE, B_NOT_RESIZABLE, ...
    float minWidth = 0, maxWidth = 1e6, minHeight = 0, maxHeight = 1e6;
    bool hidden = false;
    bool busy = false;          // working on something long: input waits, the cursor says so
    // The window this one belongs to (0: none): it stays above that window and has no taskbar
    // entry of its own.
    int32 owner = 0;
};

struct AlertRequest {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;   // left to right; the last one is the default
    int32 type = 0;                     // alert_type
};

struct PopUpRequest {
    BPoint where;                       // screen coordinates
    std::vector<MenuItemState> items;
    float fontSize = 0;
};

// One choice of which names a panel lists: its label as shown, and the shell patterns a name
// must match one of ("*.m3u"; "*" for every name).
struct PanelFilter {
    std::string label;
    std::vector<std::string> patterns;
    bool operator==(const PanelFilter& other) const = default;
};

struct PanelRequest {
    int32 mode = 0;                     // file_panel_mode
    uint32 nodeFlavors = 0;
    bool multipleSelection = false;
    std::string folder;                 // where it opens; empty: the user's home folder
    std::string saveText;               // the name field of a save panel
    std::vector<PanelFilter> filters;   // in the order offered, the first chosen; none: every name
};

struct PanelAnswer {
    bool confirmed = false;             // false: cancelled
    std::string folder;                 // the folder the user ended in (also on cancel)
    std::string name;                   // the name field (save panels; also on cancel)
    std::vector<std::string> paths;     // chosen entries (open panels)
};

class Display {
public:
    virtual ~Display() = default;

    // Safe from any thread.
    virtual Metrics GetMetrics() const = 0;
    virtual BRect ScreenFrame() const = 0;   // (0, 0, width - 1, height - 1)
    // The height a button needs for its label with the given font size (0: default).
    virtual float ButtonHeight(const std::string& label, float fontSize) const = 0;

    // The window's mailbox has changes waiting. Called once per filling, from a window's
    // thread, never with the mailbox's mutex held; the display takes the mailbox (Take) later,
    // on its own thread, and shows what it took (show_changes). Must not block.
    virtual void Wake(std::shared_ptr<WindowMailbox> mailbox) = 0;

    // Answers come once, on the display's thread. A pop-up answers the chosen item's index in
    // the request's items, or -1 when it was dismissed. A panel is named by a token of the
    // kit's so that it can be withdrawn when its owner goes.
    virtual void OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer) = 0;
    virtual void OpenPopUp(int32 window, const PopUpRequest& menu, std::function<void(int32)> answer) = 0;
    virtual void OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer) = 0;
    virtual void ClosePanel(int32 panel) = 0;
};

// The process's display: set by the program or a test before the first window is shown, and
// unset by the program once its last window has gone (the roster says when, WindowRoster.h).
// Without one, windows are built with the default Metrics and can be filled and read but not
// shown. What display() returns keeps the display in use: set_display returns only when no
// thread holds the previous one any more, so the caller may then destroy it. Hold it for the
// calls to make and let go before waiting for anything (an answer, a lock, a thread), and
// never call set_display while holding one.
std::shared_ptr<Display> display();
void set_display(Display* display);
// The display once one is set, for a thread that starts before the program has set it (the
// selection's walk begins while the display starts up) and comes to what needs it: placing a
// window on the screen, showing one. Waits as long as no display is set; the same holding
// rules as display() apply to what it returns.
std::shared_ptr<Display> wait_for_display();

// The display's metrics, or the defaults when there is no display.
Metrics current_metrics();

} // namespace kit
