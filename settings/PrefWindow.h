// PrefWindow: the small window in which the default playlist folder and the two save options
// are edited, and saved to the settings file with its Save button.
#pragma once

#include "String.h"
#include "Window.h"

class BButton;
class BCheckBox;
class BFilePanel;
class BStringView;
class BTextControl;
class Preferences;

// Built on its creator's thread (the main window's), which it then leaves: from the end of the
// constructor on, it runs on its own thread and deletes itself when it quits. It edits working
// copies of three settings and writes them into the lent store only on its Save command; the
// store belongs to the main window, which keeps it alive until this window has ended (see
// Preferences). The folder panel belongs to this window.
class PrefWindow : public BWindow {
public:
    PrefWindow(BRect frame, Preferences* prefs);
    ~PrefWindow() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

private:
    void FitControls(BStringView* label);
    void SaveSettings();
    void FolderChosen(BMessage* message);

    bool fQuitOnSave;
    bool fPlayOnSave;
    BString fPlaylistDir;
    BButton* fSaveButton;
    BButton* fCancelButton;
    BCheckBox* fQuitOnSaveBox;
    BCheckBox* fPlayOnSaveBox;
    BButton* fBrowseButton;
    BTextControl* fDirControl;
    Preferences* fPrefs;
    BFilePanel* fDirPanel;
};
