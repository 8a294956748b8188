// PrefWindow: its construction from the store as the file holds it now, the fitting of its
// controls to the toolkit's heights, and its commands.
#include "PrefWindow.h"

#include <algorithm>

#include "AppDefs.h"
#include "Button.h"
#include "CheckBox.h"
#include "Commands.h"
#include "Display.h"
#include "EntryRef.h"
#include "FilePanel.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "Preferences.h"
#include "StringView.h"
#include "TextControl.h"
#include "View.h"

namespace {

constexpr uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

void move_down(std::initializer_list<BView*> views, float dy)
{
    if (dy <= 0)
        return;
    for (BView* view : views)
        view->MoveBy(0, dy);
}

// How far a view reaches into the space from top down: 0 when it ends above it.
float overlap(const BView* above, float top)
{
    return std::max(0.0f, above->Frame().bottom + 1 - top);
}

} // namespace

PrefWindow::PrefWindow(BRect frame, Preferences* prefs)
    : BWindow(frame, "Tunestrand Preferences", B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
        B_NOT_ZOOMABLE | B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      fQuitOnSave(false),
      fPlayOnSave(false),
      fSaveButton(nullptr),
      fCancelButton(nullptr),
      fQuitOnSaveBox(nullptr),
      fPlayOnSaveBox(nullptr),
      fBrowseButton(nullptr),
      fDirControl(nullptr),
      fPrefs(prefs),
      fDirPanel(nullptr)
{
    {
        // One use: the reload and the reads of what it loaded.
        PreferencesLocker lock(fPrefs);
        fPrefs->Load();
        if (fPrefs->FindBool(kQuitOnSaveKey, &fQuitOnSave) != B_OK)
            fQuitOnSave = false;
        if (fPrefs->FindBool(kPlayOnSaveKey, &fPlayOnSave) != B_OK)
            fPlayOnSave = false;
        if (fPrefs->FindString(kPlaylistFolderKey, &fPlaylistDir) != B_OK)
            fPlaylistDir = default_playlist_folder().c_str();
    }

    const float W = Bounds().right;
    const float H = Bounds().bottom;

    BView* background = new BView(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    background->SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(background);

    fQuitOnSaveBox = new BCheckBox(BRect(10, 10, W - 10, 20), nullptr, "Close Window After Saving",
        new BMessage(kQuitOnSaveChanged), kFollow, kControlFlags);
    if (fQuitOnSave)
        fQuitOnSaveBox->SetValue(B_CONTROL_ON);
    background->AddChild(fQuitOnSaveBox);

    fPlayOnSaveBox = new BCheckBox(BRect(10, 30, W - 10, 40), nullptr, "Play Playlist After Saving",
        new BMessage(kPlayOnSaveChanged), kFollow, kControlFlags);
    if (fPlayOnSave)
        fPlayOnSaveBox->SetValue(B_CONTROL_ON);
    background->AddChild(fPlayOnSaveBox);

    BStringView* label = new BStringView(BRect(7, 64, W - 10, 74), nullptr, "By Default, Playlists Are Saved In:",
        kFollow, B_WILL_DRAW);
    background->AddChild(label);

    fDirControl = new BTextControl(BRect(5, 78, W - 80, 88), nullptr, nullptr, fPlaylistDir.String(),
        new BMessage(kPlaylistFolderChanged), kFollow, kControlFlags);
    fDirControl->SetModificationMessage(new BMessage(kPlaylistFolderChanged));
    background->AddChild(fDirControl);

    fBrowseButton = new BButton(BRect(W - 70, 75, W - 5, 85), nullptr, "Browse...", new BMessage(kBrowsePlaylistFolder), kFollow,
        kControlFlags);
    background->AddChild(fBrowseButton);

    fCancelButton = new BButton(BRect(W - 160, H - 33, W - 90, H - 13), nullptr, "Cancel",
        new BMessage(B_QUIT_REQUESTED), kFollow, kControlFlags);
    background->AddChild(fCancelButton);

    fSaveButton = new BButton(BRect(W - 80, H - 33, W - 10, H - 13), nullptr, "Save", new BMessage(kSavePreferences), kFollow,
        kControlFlags);
    fSaveButton->MakeDefault(true);
    background->AddChild(fSaveButton);

    FitControls(label);

    // Locked while its thread starts, so that the window cannot quit and go before it has
    // noted itself as a borrower of the store.
    Lock();
    Show();
    fPrefs->AddBorrower(BMessenger(this), Thread());
    Unlock();
}

PrefWindow::~PrefWindow() = default;

// The layout was drawn for controls 10 units high; the toolkit's controls are taller, and the
// controls have grown downwards to its heights. Where one now reaches the row below it, that row
// and every row under it move down by the overlap, and the window grows with them; the label
// above the field takes its line's height ending just above the field's row, and moves down only
// when that would reach the check box above it. With controls that fit, every frame stays as drawn.
void PrefWindow::FitControls(BStringView* label)
{
    const kit::Metrics metrics = kit::current_metrics();
    float shift = overlap(fQuitOnSaveBox, fPlayOnSaveBox->Frame().top);
    move_down({fPlayOnSaveBox, label, fDirControl, fBrowseButton, fCancelButton, fSaveButton}, shift);

    BRect line = label->Frame();
    float lineHeight = std::max(line.Height(), metrics.stringViewHeight);
    float rowTop = std::min(fDirControl->Frame().top, fBrowseButton->Frame().top);
    float top = std::min(line.top, rowTop - 1 - lineHeight);
    label->MoveTo(line.left, top);
    label->ResizeTo(line.Width(), lineHeight);
    float below = overlap(fPlayOnSaveBox, top);
    move_down({label, fDirControl, fBrowseButton, fCancelButton, fSaveButton}, below);
    shift += below;

    float bottomRowTop = std::min(fCancelButton->Frame().top, fSaveButton->Frame().top);
    float buttons = std::max(overlap(fDirControl, bottomRowTop), overlap(fBrowseButton, bottomRowTop));
    move_down({fCancelButton, fSaveButton}, buttons);
    shift += buttons;

    // The default button's ring stays inside the window.
    float lowest = std::max(fCancelButton->Frame().bottom, fSaveButton->Frame().bottom) + metrics.defaultButtonMargin;
    float height = std::max(Bounds().bottom + shift, lowest);
    if (height > Bounds().bottom)
        ResizeTo(Bounds().right, height);
}

void PrefWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kQuitOnSaveChanged:
            fQuitOnSave = fQuitOnSaveBox->Value() == B_CONTROL_ON;
            break;
        case kPlayOnSaveChanged:
            fPlayOnSave = fPlayOnSaveBox->Value() == B_CONTROL_ON;
            break;
        case kPlaylistFolderChanged:
            fPlaylistDir = fDirControl->Text();
            break;
        case kBrowsePlaylistFolder:
            if (!fDirPanel) {
                BMessenger target(this);
                fDirPanel = new BFilePanel(B_OPEN_PANEL, &target, nullptr, B_DIRECTORY_NODE, false, nullptr,
                    nullptr, false, true);
            }
            fDirPanel->Show();
            break;
        case B_REFS_RECEIVED:
            FolderChosen(message);
            break;
        case kSavePreferences:
            SaveSettings();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

// The field's own kPlaylistFolderChanged then carries the path into the working copy. An answer without a
// ref leaves the field as it was.
void PrefWindow::FolderChosen(BMessage* message)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    BPath path(&ref);
    if (path.InitCheck() != B_OK)
        return;
    fDirControl->SetText(path.Path());
}

// The store is reloaded first, under the same lock as the setters and the save: another
// window may have saved the file since this one opened (the main window its frame, another
// preferences window its settings), and only the three settings edited here may change.
void PrefWindow::SaveSettings()
{
    {
        PreferencesLocker lock(fPrefs);
        fPrefs->Load();
        fPrefs->SetBool(kQuitOnSaveKey, fQuitOnSave);
        fPrefs->SetBool(kPlayOnSaveKey, fPlayOnSave);
        fPrefs->SetString(kPlaylistFolderKey, fPlaylistDir.String());
        fPrefs->Save();
    }
    PostMessage(B_QUIT_REQUESTED);
}

bool PrefWindow::QuitRequested()
{
    delete fDirPanel;
    fDirPanel = nullptr;
    return true;
}
