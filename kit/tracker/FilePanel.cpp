// BFilePanel: the panel's state lives in a core shared with the display's answer, so that an
// answer after the panel is gone touches nothing and a panel shown again resumes where it was.
#include "FilePanel.h"

#include <atomic>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "Display.h"
#include "Message.h"
#include "WindowRoster.h"

namespace kit {

// Keeps the panel's state apart from the panel object, and turns showings into requests to the
// display and answers into messages to the target. Show() marks the core as showing, takes a place
// on the roster and hands the display a copy of the settings with a callback that holds only a
// weak pointer. The callback leads to answered(), which checks that the answer belongs to the
// current showing, stores the folder and name, and sends the message. The mutex guards the core,
// but is released before calls to the display or the target.
struct FilePanelCore {
    std::mutex mutex;
    const int32 token;
    file_panel_mode mode = B_OPEN_PANEL;
    BMessenger target;
    // Owned here and copied for an answer, so the fields added to one answer do not pile up in the
    // next.
    std::unique_ptr<BMessage> message;   // the answer's template; null: the default
    std::string folder;
    std::string saveText;
    std::vector<kit::PanelFilter> filters;
    uint32 nodeFlavors = 0;
    bool multipleSelection = false;
    bool hideWhenDone = true;
    bool showing = false;
    // Cleared by the panel's destructor; from then on show() and answered() do nothing, even if
    // one of them still holds the core.
    bool alive = true;
    // Raised by show(): after showing, hiding and showing again it is 2, so a late answer carrying
    // 1 is dropped although a panel is showing.
    uint32 showing_serial = 0;           // names the current showing; older answers are stale
    RosterHold onScreen;                 // held while showing

    explicit FilePanelCore(int32 panelToken) : token(panelToken) {}
};

} // namespace kit

namespace {

// Returns the value before the increment, so the first panel gets 1. The counter is atomic because
// panels may be made on several threads.
int32 next_panel_token()
{
    static std::atomic<int32> next{1};
    return next.fetch_add(1);
}

// With the core locked: the request for a new showing, which it names.
kit::PanelRequest request_of(kit::FilePanelCore& core)
{
    kit::PanelRequest request;
    request.mode = core.mode;
    request.nodeFlavors = core.nodeFlavors;
    request.multipleSelection = core.multipleSelection;
    request.folder = core.folder;
    request.saveText = core.saveText;
    request.filters = core.filters;
    return request;
}

// With the core locked: the message the answer sends to the target.
BMessage reply_of(const kit::FilePanelCore& core, const kit::PanelAnswer& answer)
{
    uint32 standard = core.mode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED) : uint32(B_REFS_RECEIVED);
    if (!answer.confirmed) {
        BMessage cancel(B_CANCEL);
        // A cancel carries no template fields, only the what that a confirmed answer would have
        // had: for a save panel without a template, B_SAVE_REQUESTED.
        cancel.AddInt32("old_what", static_cast<int32>(core.message ? core.message->what : standard));
        return cancel;
    }
    BMessage reply = core.message ? *core.message : BMessage(standard);
    if (core.mode == B_SAVE_PANEL) {
        // Folder and name come from the core, not the answer, so answered() must store them before
        // it calls this.
        entry_ref directory(core.folder);
        reply.AddRef("directory", &directory);
        reply.AddString("name", core.saveText.c_str());
        return reply;
    }
    for (const std::string& path : answer.paths) {
        entry_ref ref(path);
        reply.AddRef("refs", &ref);
    }
    return reply;
}

void show(const std::shared_ptr<kit::FilePanelCore>& core);

// Runs when the display answers. The weak pointer fails to lock once the panel and its core are
// gone; otherwise the shared pointer keeps the core until the end of this function, even if the
// panel is deleted meanwhile.
void answered(const std::weak_ptr<kit::FilePanelCore>& weak, uint32 serial, const kit::PanelAnswer& answer)
{
    std::shared_ptr<kit::FilePanelCore> core = weak.lock();
    if (!core)
        return;
    BMessage reply;
    BMessenger target;
    bool showAgain = false;
    // Let go of once the answer is on its way (and the panel shown again, when it stays).
    kit::RosterHold answeredPlace;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (!core->alive || !core->showing || core->showing_serial != serial)
            return;
        core->showing = false;
        // Moved out rather than dropped: if the panel is shown again, show() takes a new place
        // before this one is let go, so the roster count does not dip in between.
        answeredPlace = std::move(core->onScreen);
        // An empty folder means no news and keeps the old one, whereas a save panel's name is
        // taken even when empty. Both are stored on a cancel too.
        if (!answer.folder.empty())
            core->folder = answer.folder;
        if (core->mode == B_SAVE_PANEL)
            core->saveText = answer.name;
        reply = reply_of(*core, answer);
        target = core->target;
        // Only a confirmed answer can bring the panel back; a cancel ends the showing whatever
        // hideWhenDone says.
        showAgain = answer.confirmed && !core->hideWhenDone;
    }
    // Sent from copies with the mutex released; show() below locks the same mutex, which is not
    // recursive.
    target.SendMessage(&reply);
    if (showAgain)
        show(core);
}

void show(const std::shared_ptr<kit::FilePanelCore>& core)
{
    // Looked up before the state changes: without a display the panel is not marked as showing and
    // takes no place on the roster.
    std::shared_ptr<kit::Display> screen = kit::display();
    if (!screen)
        return;
    kit::PanelRequest request;
    uint32 serial;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        // A panel that already shows is left alone, so a second Show() neither opens another
        // dialog nor makes the first one's answer stale.
        if (!core->alive || core->showing)
            return;
        core->showing = true;
        core->onScreen = kit::RosterHold::Take();
        serial = ++core->showing_serial;
        request = request_of(*core);
    }
    // Were the callback to hold the core itself, a display that keeps callbacks would keep the
    // core alive after its panel.
    std::weak_ptr<kit::FilePanelCore> weak = core;
    // Called without the lock, so that a display answering from within this call can enter
    // answered() without deadlock.
    screen->OpenPanel(core->token, request,
        [weak, serial](const kit::PanelAnswer& answer) { answered(weak, serial, answer); });
}

} // namespace

// No lock is needed, since nothing else knows the core yet. A null target, directory or message
// leaves the core's default in place.
BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
    uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* /*filter*/,
    bool /*modal*/, bool hideWhenDone)
    : fCore(std::make_shared<kit::FilePanelCore>(next_panel_token()))
{
    fCore->mode = mode;
    if (target)
        fCore->target = *target;
    if (directory)
        fCore->folder = directory->path;
    fCore->nodeFlavors = nodeFlavors;
    fCore->multipleSelection = allowMultipleSelection;
    if (message)
        fCore->message = std::make_unique<BMessage>(*message);
    fCore->hideWhenDone = hideWhenDone;
}

// Marks the core dead before withdrawing the dialog, so an answer arriving in between is ignored.
// The display is called after the lock is released, and only if the panel was showing.
BFilePanel::~BFilePanel()
{
    bool wasShowing;
    // Let go of last, once the panel is withdrawn from the display.
    kit::RosterHold onScreen;
    {
        std::lock_guard<std::mutex> lock(fCore->mutex);
        fCore->alive = false;
        wasShowing = fCore->showing;
        fCore->showing = false;
        onScreen = std::move(fCore->onScreen);
    }
    if (auto screen = kit::display(); wasShowing && screen)
        screen->ClosePanel(fCore->token);
}

void BFilePanel::Show()
{
    show(fCore);
}

// Clearing the flag first makes an answer that crosses with the withdrawal count for nothing. The
// roster place is held until the display has been told.
void BFilePanel::Hide()
{
    kit::RosterHold onScreen;
    {
        std::lock_guard<std::mutex> lock(fCore->mutex);
        if (!fCore->showing)
            return;
        fCore->showing = false;
        onScreen = std::move(fCore->onScreen);
    }
    if (auto screen = kit::display())
        screen->ClosePanel(fCore->token);
}

bool BFilePanel::IsShowing() const
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    return fCore->showing;
}

// A panel already on screen does not see the change, since its request was copied by show(); its
// answer then overwrites the text set here.
void BFilePanel::SetSaveText(const char* text)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->saveText = text ? text : "";
}

void BFilePanel::AddNameFilter(const char* label, std::vector<std::string> patterns)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->filters.push_back(kit::PanelFilter{label ? label : "", std::move(patterns)});
}

// Read when the answer comes, so unlike the folder or the name field this also takes effect for a
// panel already showing.
void BFilePanel::SetTarget(BMessenger target)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->target = target;
}

void BFilePanel::SetMessage(BMessage* message)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->message = message ? std::make_unique<BMessage>(*message) : nullptr;
}

// Null empties the folder rather than keeping the last one. As with the name field, a new folder
// is seen at the next showing.
void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->folder = directory ? directory->path : "";
}

void BFilePanel::SetPanelDirectory(const char* directory)
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    fCore->folder = directory ? directory : "";
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
    if (!directory)
        return;
    std::lock_guard<std::mutex> lock(fCore->mutex);
    *directory = entry_ref(fCore->folder);
}

file_panel_mode BFilePanel::PanelMode() const
{
    std::lock_guard<std::mutex> lock(fCore->mutex);
    return fCore->mode;
}
