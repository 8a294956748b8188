// The main window: its construction with the whole layout and the menus, the moving of the
// bottom row on resizing, the buttons the list switches, its commands and its closing.
#include "PlayWindow.h"

#include <algorithm>
#include <cmath>

#include "Alert.h"
#include "AppDefs.h"
#include "Bitmap.h"
#include "Button.h"
#include "Commands.h"
#include "Display.h"
#include "FilePanel.h"
#include "IconBits.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Messenger.h"
#include "PrefWindow.h"
#include "Screen.h"
#include "ScrollView.h"
#include "SongListView.h"
#include "StringView.h"
#include "View.h"

namespace {

// The menu bar's height on the platform the layout was drawn for; the background view starts
// below it and the bottom row is measured from the window's bottom edge.
constexpr float kMenuBarHeight = 18;

BMenuItem* menu_item(const char* label, uint32 command, char shortcut = 0, uint32 modifiers = 0)
{
    return new BMenuItem(label, new BMessage(command), shortcut, modifiers);
}

// The frame to open at from a stored one, which may come from a damaged or hand-edited file
// or from a screen that is gone. A value that is not a finite number, or a size below one
// pixel, cannot be shown at all: the fallback is used. A frame a little larger than the main
// screen is what a window stretched over two or three monitors stores, and is kept; one more
// than kMostScreens times the screen's size on a side spans no desk's monitors (a damaged
// file's 20000 pixels) and would cost gigabytes of window memory: it is shrunk to the screen's
// size. A frame wholly off the screen would open out of the user's reach at every start: it is
// moved back onto it, its size kept. Any other frame is used as it stands.
BRect usable_frame(BRect stored, BRect fallback, BRect screen)
{
    for (float value : {stored.left, stored.top, stored.right, stored.bottom, stored.Width(), stored.Height()}) {
        if (!std::isfinite(value))
            return fallback;
    }
    if (stored.Width() < 1 || stored.Height() < 1)
        return fallback;
    constexpr float kMostScreens = 4;
    const bool vast = stored.Width() > kMostScreens * (screen.Width() + 1)
        || stored.Height() > kMostScreens * (screen.Height() + 1);
    const float width = vast ? std::min(stored.Width(), screen.Width()) : stored.Width();
    const float height = vast ? std::min(stored.Height(), screen.Height()) : stored.Height();
    float left = stored.left;
    float top = stored.top;
    const bool apart = stored.left + width < screen.left || stored.left > screen.right
        || stored.top + height < screen.top || stored.top > screen.bottom;
    if (apart) {
        // As far in as it fits.
        left = std::max(screen.left, std::min(left, screen.right - width));
        top = std::max(screen.top, std::min(top, screen.bottom - height));
    }
    return BRect(left, top, left + width, top + height);
}

} // namespace

PlayWindow::PlayWindow(BRect frame, SongListView* songs)
    : BWindow(frame, "Tunestrand", B_TITLED_WINDOW, B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      fSavePanel(nullptr),
      fPrefWindow(nullptr),
      fPrefWindowOpen(false)
{
    BRect stored;
    if (fPrefs.FindRect(kWindowFrameKey, &stored) == B_OK)
        frame = usable_frame(stored, frame, BScreen(B_MAIN_SCREEN_ID).Frame());
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());

    const float W = Bounds().right;
    const float H = Bounds().bottom;
    const float b = H - kMenuBarHeight;

    BView* background = new BView(BRect(0, 0, W, H), nullptr, B_FOLLOW_ALL, 0);
    background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    background->SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(background);
    background->MoveBy(0, kMenuBarHeight);

    // A window opened lower than 27 pixels would get height limits that shut out its own
    // height (18 below it up to three times that); they are widened to take it in.
    SetSizeLimits(W, 3 * W, std::max(b, 0.0f), std::max(3 * b, H));

    fMenuBar = new BMenuBar(BRect(0, 0, W, kMenuBarHeight), "TheMagicFantasticWonderfulMenuBar",
        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
    AddChild(fMenuBar);

    fFileMenu = new BMenu("File", B_ITEMS_IN_COLUMN);
    fFileMenu->AddItem(menu_item("About Tunestrand", kAbout));
    fFileMenu->AddItem(menu_item("Preferences...", kOpenPreferences, 'P'));
    fFileMenu->AddSeparatorItem();
    fFileMenu->AddItem(menu_item("Quit", B_QUIT_REQUESTED, 'Q'));
    fMenuBar->AddItem(fFileMenu);

    fPlaylistMenu = new BMenu("Playlist", B_ITEMS_IN_COLUMN);
    fPlaylistMenu->AddItem(menu_item("Move Up", kMoveUp, B_UP_ARROW));
    fPlaylistMenu->AddItem(menu_item("Move Down", kMoveDown, B_DOWN_ARROW));
    fPlaylistMenu->AddItem(menu_item("Remove", kRemoveSelected));
    fPlaylistMenu->AddItem(menu_item("Clear All", kClearAll, 'L'));
    fPlaylistMenu->AddSeparatorItem();
    fPlaylistMenu->AddItem(menu_item("Sort By Path", kSortByPath, 'T'));
    fPlaylistMenu->AddItem(menu_item("Sort By Title", kSortByTitle, 'T', B_SHIFT_KEY));
    fPlaylistMenu->AddItem(menu_item("Randomize", kRandomize, 'R'));
    fPlaylistMenu->AddSeparatorItem();
    fPlaylistMenu->AddItem(menu_item("Play Selected", kPlaySelected, 'Y'));
    // What every list offers beside the commands above; none takes a key they use.
    fPlaylistMenu->AddSeparatorItem();
    fUndoItem = menu_item("Undo", kUndo, 'Z');
    fUndoItem->SetEnabled(false);
    fPlaylistMenu->AddItem(fUndoItem);
    fRedoItem = menu_item("Redo", kRedo, 'Z', B_SHIFT_KEY);
    fRedoItem->SetEnabled(false);
    fPlaylistMenu->AddItem(fRedoItem);
    fPlaylistMenu->AddItem(menu_item("Select All", kSelectAll, 'A'));
    fPlaylistMenu->AddItem(menu_item("Remove Duplicates", kRemoveDuplicates));
    fPlaylistMenu->AddItem(menu_item("Sort In Album Order", kSortInAlbumOrder));
    fMenuBar->AddItem(fPlaylistMenu);
    // Ctrl+S is Save where Save can be pressed; no menu item stands for it.
    AddShortcut('S', 0, new BMessage(kSaveShortcut));

    const BRect listFrame(10, 10, W - 24, b - 50);
    if (songs == nullptr) {
        songs = new SongListView(listFrame);
    } else {
        songs->MoveTo(listFrame.left, listFrame.top);
        songs->ResizeTo(listFrame.Width(), listFrame.Height());
    }
    fSongList = songs;
    fScrollView = new BScrollView("ScrollBoy", fSongList, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
    background->AddChild(fScrollView);
    fSongList->MakeFocus(true);

    fIconView = new BView(BRect(0, 0, 31, 31).OffsetToCopy(10, b - 38), nullptr, B_FOLLOW_NONE, B_WILL_DRAW);
    background->AddChild(fIconView);
    fIconBitmap = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8, false, false);
    fIconBitmap->SetBits(IconBits, sizeof(IconBits), 0, B_CMAP8);
    fIconView->SetViewBitmap(fIconBitmap, 0, B_TILE_BITMAP);

    fTitleView = new BStringView(BRect(45, b - 40, W - 250, b - 15), nullptr, "Tunestrand 1.2",
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    fTitleView->SetFontSize(20);
    background->AddChild(fTitleView);

    fSubtitleView = new BStringView(BRect(45, b - 15, W - 250, b - 5), nullptr, "Automatic Playlist Generator",
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    background->AddChild(fSubtitleView);

    fPlayButton = new BButton(BRect(W - 250, b - 33, W - 180, b - 23), nullptr, "Play", new BMessage(kPlaySelected),
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    fPlayButton->SetEnabled(false);
    background->AddChild(fPlayButton);

    fCancelButton = new BButton(BRect(W - 160, b - 33, W - 90, b - 23), nullptr, "Cancel", new BMessage(kCancel),
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    background->AddChild(fCancelButton);

    fSaveButton = new BButton(BRect(W - 80, b - 33, W - 10, b - 23), nullptr, "Save", new BMessage(kSave),
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    fSaveButton->MakeDefault(true);
    fSaveButton->SetEnabled(false);
    background->AddChild(fSaveButton);
    // Only now are there buttons for the list to switch.
    fSongList->SetOwner(this);
}

PlayWindow::~PlayWindow()
{
    // BWindow's destructor deletes the views once this part of the window has gone: the list
    // must not reach back into it then.
    fSongList->SetOwner(nullptr);
    // The view has copied the picture; the bitmap is not needed after construction.
    delete fIconBitmap;
}

void PlayWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kAbout:
            ShowAbout();
            break;
        case kOpenPreferences:
            OpenPreferences();
            break;
        case kCancel:
            PostMessage(B_QUIT_REQUESTED);
            break;
        // Through the queue, not by a call: the list takes the command after this one.
        case kMoveUp:
        case kMoveDown:
        case kRemoveSelected:
        case kClearAll:
        case kSortByPath:
        case kSortByTitle:
        case kSortInAlbumOrder:
        case kRandomize:
        case kSelectAll:
        case kRemoveDuplicates:
        case kUndo:
        case kRedo:
            BMessenger(fSongList, this).SendMessage(message);
            break;
        case kSave:
            ShowSavePanel();
            break;
        case kSaveShortcut:
            if (fSaveButton->IsEnabled())
                fSaveButton->Invoke();
            break;
        case B_SAVE_REQUESTED:
            SaveRequested(message);
            break;
        case kPlaySelected:
            PlaySelected();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

bool PlayWindow::QuitRequested()
{
    {
        // Reloaded first, so that closing changes the frame alone: what another window saved to
        // the file while this one was open is written back as it is now, not as this store last
        // read it. One use of the store, under its lock, so that no preferences window's save
        // comes in between.
        PreferencesLocker lock(&fPrefs);
        fPrefs.Load();
        fPrefs.SetRect(kWindowFrameKey, Frame());
        fPrefs.Save();
    }
    delete fSavePanel;
    fSavePanel = nullptr;
    AskPreferencesToQuit();
    return true;
}

// Waits, as the window does, until the user has pressed "Cool"; commands sent meanwhile are
// handled after it.
void PlayWindow::ShowAbout()
{
    BAlert* about = new BAlert("about",
        "Tunestrand\n\n"
        "Written by the Tunestrand authors.\n"
        "To get in touch, see the README that comes with Tunestrand.",
        "Cool", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    about->Go();
}

// Centred on the screen by its own size. Each one is lent the store and notes itself in it
// (see Preferences); fPrefWindow only names the newest and is never used to reach it.
void PlayWindow::OpenPreferences()
{
    const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    const float left = (screen.right - 300) / 2;
    const float top = (screen.bottom - 145) / 2;
    fPrefWindow = new PrefWindow(BRect(left, top, left + 300, top + 145), &fPrefs);
    fPrefWindowOpen = true;
}

// The store goes with this window, so every preferences window still open is asked to quit
// and has ended before this returns. The wait holds this window's lock (QuitRequested runs
// under it) but not the store's: a preferences window never takes this window's lock or waits
// for it, so the wait ends, even when one is in the middle of its Save.
void PlayWindow::AskPreferencesToQuit()
{
    fPrefs.RecallBorrowers();
}

void PlayWindow::FrameResized(float width, float height)
{
    // The bottom row keeps its place against the window's right and bottom edges, where the
    // constructor put it. The Save button, being the default one, grew by the display's margin
    // on every side when it became so: its left top lies that much above and left of its frame
    // as built.
    const float h = height - kMenuBarHeight;
    const float margin = kit::current_metrics().defaultButtonMargin;
    fPlayButton->MoveTo(width - 250, h - 33);
    fCancelButton->MoveTo(width - 160, h - 33);
    fSaveButton->MoveTo(width - 80 - margin, h - 33 - margin);
    fIconView->MoveTo(10, h - 38);
    fTitleView->MoveTo(45, h - 40);
    fSubtitleView->MoveTo(45, h - 15);

    BWindow::FrameResized(width, height);
}

void PlayWindow::EnablePlayButton(bool enable)
{
    fPlayButton->SetEnabled(enable);
}

void PlayWindow::EnableSaveButton(bool enable)
{
    fSaveButton->SetEnabled(enable);
}

void PlayWindow::EnableUndo(bool undo, bool redo)
{
    fUndoItem->SetEnabled(undo);
    fRedoItem->SetEnabled(redo);
}

void PlayWindow::AddSongs(entry_ref ref)
{
    fSongList->AddSongs(ref);
}
