// BFilePanel: the dialog in which a person picks files or a folder to open, or a folder and a
// name to save under. It runs by itself and answers with a message to its target.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "EntryRef.h"
#include "Messenger.h"
#include "StorageDefs.h"
#include "SupportDefs.h"

class BMessage;
class BNode;

namespace kit { struct FilePanelCore; }

enum file_panel_mode : int32 {
    B_OPEN_PANEL = 0,
    B_SAVE_PANEL = 1,
};

// Which kinds of entries an open panel lets the person choose: the node flavors of
// StorageDefs.h.

class BRefFilter {
public:
    virtual ~BRefFilter() = default;
    virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) = 0;
};

// Threads: used by its owner's thread; the display's answers arrive on the display's thread
// and reach the owner only as messages to the target. Ownership: the owner deletes the panel;
// deleting a shown panel withdraws it. The panel keeps the folder the person moved to and the
// name field from one showing to the next.
//
// Answers: an open panel sends its message (B_REFS_RECEIVED by default) with the chosen
// entries in "refs"; a save panel sends its message (B_SAVE_REQUESTED by default) with the
// folder as the entry_ref "directory" and the typed name as the string "name". A cancel sends
// B_CANCEL.
class BFilePanel {
public:
    // target: where answers go (copied; null: nowhere). directory: where the panel opens
    // (null: the home folder). message: a template whose what and fields the answer carries
    // (copied; null: the default). The filter is not consulted: the displays' own dialogs do
    // the choosing.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
        const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
        bool allowMultipleSelection = true, BMessage* message = nullptr,
        BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    virtual ~BFilePanel();
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    void Show();
    void Hide();
    bool IsShowing() const;

    // The name field of a save panel.
    void SetSaveText(const char* text);
    // Adds a choice of names the panel lists, after those added before; the first is chosen
    // when it opens. Without any, every name is listed.
    void AddNameFilter(const char* label, std::vector<std::string> patterns);
    void SetTarget(BMessenger target);
    void SetMessage(BMessage* message);
    void SetPanelDirectory(const entry_ref* directory);
    void SetPanelDirectory(const char* directory);
    void GetPanelDirectory(entry_ref* directory) const;
    file_panel_mode PanelMode() const;

private:
    std::shared_ptr<kit::FilePanelCore> fCore;
};
