// The preferences window on the headless display, on a real settings file in a fixture folder:
// its layout, what it shows, what each way of closing writes, the folder panel, and several
// windows sharing one store.
#include <algorithm>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "AppDefs.h"
#include "FilePanel.h"
#include "HeadlessTestSupport.h"
#include "Messenger.h"
#include "PrefWindow.h"
#include "Preferences.h"
#include "TestFiles.h"

namespace {

using namespace ts_test;
using kit::ViewKind;

constexpr const char* kTitle = "Tunestrand Preferences";
// The frame the main window gives it on a 1024 by 768 screen.
const BRect kFrame(361.5, 311, 661.5, 456);

// The bounds are inclusive, so a control that ends exactly on the window's last row or column
// still counts as inside.
bool inside(BRect outer, BRect inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Frames cover their right and bottom edges: touching edges overlap.
bool overlapping(BRect a, BRect b)
{
    // A frame ending at 20 and one starting at 20 share that row and overlap; one starting at 21
    // does not. This is the same convention as the + 1 in the window's own fitting of its rows.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// A preferences window that notes each quit request it gets where the test can read it after
// the window is gone.
class CountingPrefWindow : public PrefWindow {
public:
    CountingPrefWindow(BRect frame, Preferences* prefs, std::shared_ptr<Inbox> inbox)
        : PrefWindow(frame, prefs), fInbox(std::move(inbox))
    {
    }
    // Notes the request before the base class handles it. The base deletes the folder panel and
    // agrees to quit, after which this object may soon be gone.
    bool QuitRequested() override
    {
        fInbox->Add(BMessage(B_QUIT_REQUESTED));
        return PrefWindow::QuitRequested();
    }

private:
    // Shared with the test, because the window deletes itself on its own thread and the counts
    // must outlive it.
    std::shared_ptr<Inbox> fInbox;
};

// A test lends one store, fPrefs, to every window it opens and drives those windows through the
// display by their tokens. The windows run on their own threads, so each helper waits for its
// effect before the test goes on. Read and Write use stores of their own, so they go through the
// settings file and not through what fPrefs holds in memory.
class PrefWindowTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        // The environment has to point into the fixture folder before the store is made, so that
        // the store works on the fixture's settings file and not on the user's own.
        use_own_home_and_settings(fDir, fEnvironment);
        fPrefs = std::make_unique<Preferences>();
    }
    // As the main window does before its store goes: no window may outlive the store.
    void TearDown() override { fPrefs->RecallBorrowers(); }

    std::string SettingsFile() const { return fDir / "settings/tunestrand_settings"; }

    // Opens one more window on the store, as the main window's "Preferences..." does, and waits
    // until it is on the screen; its token.
    int32 Open(std::shared_ptr<Inbox> inbox = nullptr)
    {
        // Several windows may be open with the same title and frame, so the new one is recognised
        // as the token that was not there before.
        std::vector<kit::WindowState> before = fDisplay.Windows();
        // No pointer is kept: the window runs on its own thread once constructed and deletes
        // itself when it quits. Its token is the handle that stays usable.
        if (inbox)
            new CountingPrefWindow(kFrame, fPrefs.get(), inbox);
        else
            new PrefWindow(kFrame, fPrefs.get());
        // Zero stands for not found yet, and is what a failed wait returns to the test.
        int32 window = 0;
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) {
            for (const kit::WindowState& state : d.Windows()) {
                auto known = [&](const kit::WindowState& old) { return old.token == state.token; };
                if (std::none_of(before.begin(), before.end(), known))
                    window = state.token;
            }
            return window != 0;
        }));
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(fDisplay.WaitIdle(window));
        return window;
    }
    void WaitClosed(int32 window)
    {
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return !d.Window(window); }));
    }
    // The text field has no label to search for, but it is the only text control in the window.
    int32 Field(int32 window) const { return fDisplay.FindView(window, ViewKind::TextControl); }
    std::string FieldText(int32 window) const { return fDisplay.View(window, Field(window))->text; }
    int32 BoxValue(int32 window, const std::string& label) const
    {
        // The window must still be open and the label must exist, as the result of the lookup is
        // dereferenced unchecked.
        return fDisplay.View(window, fDisplay.FindView(window, label))->value;
    }
    // The text replaces what the field held, so typing an empty string clears it. A failed
    // assertion here leaves only this helper, not the calling test.
    void Type(int32 window, const std::string& text)
    {
        ASSERT_EQ(fDisplay.TypeText(window, Field(window), text), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(window));
    }
    void Press(int32 window, const std::string& label)
    {
        ASSERT_EQ(fDisplay.Click(window, label), B_OK);
        fDisplay.WaitIdle(window);
    }
    // Presses a button that closes the window, and waits until it has closed.
    void PressToClose(int32 window, const std::string& label)
    {
        // Waits for the window to disappear and not for it to fall idle, because the click ends
        // it.
        ASSERT_EQ(fDisplay.Click(window, label), B_OK);
        WaitClosed(window);
    }
    // The window writes the file before it posts its own quit request, so the file can be read as
    // soon as this returns.
    void SaveAndWait(int32 window) { PressToClose(window, "Save"); }
    // The settings file as a fresh store reads it.
    struct Stored {
        // The has flags tell a key that is missing from one stored as false or as an empty string,
        // which the values alone cannot.
        bool hasQuit = false, quitOnSave = false, hasPlay = false, playOnSave = false, hasDir = false;
        std::string dir;
        bool hasFrame = false;
        BRect frame;
    };
    static Stored Read()
    {
        // A new store for each read shows what reached the disk, even when fPrefs holds something
        // else.
        Preferences file;
        Stored stored;
        BString dir;
        stored.hasQuit = file.FindBool("quitonsave", &stored.quitOnSave) == B_OK;
        stored.hasPlay = file.FindBool("playonsave", &stored.playOnSave) == B_OK;
        stored.hasDir = file.FindString("playlistdir", &dir) == B_OK;
        stored.dir = dir.Bytes();
        stored.hasFrame = file.FindRect("winsize", &stored.frame) == B_OK;
        return stored;
    }
    // Changes the file behind the back of fPrefs. A window shows these values only because its
    // constructor reloads the store.
    static void Write(bool quitOnSave, bool playOnSave, const char* dir)
    {
        Preferences file;
        file.SetBool("quitonsave", quitOnSave);
        file.SetBool("playonsave", playOnSave);
        file.SetString("playlistdir", dir);
        ASSERT_EQ(file.Save(), B_OK);
    }

    // Members are destroyed in reverse order, so the store goes first, then the environment, and
    // the folder last.
    TempDir fDir;
    ScopedEnvironment fEnvironment;
    std::unique_ptr<Preferences> fPrefs;
};

TEST_F(PrefWindowTest, TheWindowAndItsControlsAsDrawnWhenTheToolkitsHeightsFit)
{
    // With every height at 10 no row moves. The first box ends at 20, well above the second at 30;
    // the label's top is the lesser of 64 and 75 - 1 - 10 = 64, so it stays; the field ends at 88,
    // above the buttons at 112.
    kit::Metrics metrics;
    metrics.checkBoxHeight = 10;
    metrics.textControlHeight = 10;
    metrics.stringViewHeight = 10;
    metrics.buttonHeight = 10;
    // Must come before Open, because the constructor reads the metrics while it fits the controls.
    fDisplay.SetMetrics(metrics);
    int32 window = Open();

    kit::WindowState state = *fDisplay.Window(window);
    EXPECT_EQ(state.title, kTitle);
    EXPECT_EQ(state.frame, kFrame);
    EXPECT_EQ(state.look, static_cast<uint32>(B_FLOATING_WINDOW_LOOK));
    EXPECT_EQ(state.feel, static_cast<uint32>(B_NORMAL_WINDOW_FEEL));
    EXPECT_EQ(state.flags, static_cast<uint32>(B_NOT_ZOOMABLE | B_NOT_RESIZABLE));

    struct Expected {
        ViewKind kind;
        std::string label;
        BRect frame;
    };
    const float margin = metrics.defaultButtonMargin;
    // In the order the constructor adds them, the background first. The frame is 300 wide and 145
    // high, so Cancel, for example, runs from 300 - 160 = 140 to 300 - 90 = 210 across and from
    // 145 - 33 = 112 to 145 - 13 = 132 down.
    const std::vector<Expected> expected = {
        {ViewKind::Plain, "", BRect(0, 0, 300, 145)},
        {ViewKind::CheckBox, "Close Window After Saving", BRect(10, 10, 290, 20)},
        {ViewKind::CheckBox, "Play Playlist After Saving", BRect(10, 30, 290, 40)},
        {ViewKind::StringView, "By Default, Playlists Are Saved In:", BRect(7, 64, 290, 74)},
        {ViewKind::TextControl, "", BRect(5, 78, 220, 88)},
        {ViewKind::Button, "Browse...", BRect(230, 75, 295, 85)},
        {ViewKind::Button, "Cancel", BRect(140, 112, 210, 132)},
        // The default button is drawn enlarged by the toolkit's margin.
        {ViewKind::Button, "Save", BRect(220, 112, 290, 132).InsetByCopy(-margin, -margin)},
    };
    std::vector<kit::ViewState> views = fDisplay.Views(window);
    // Fatal, because the loop indexes both lists with the same counter.
    ASSERT_EQ(views.size(), expected.size());
    for (size_t i = 0; i < views.size(); i++) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(views[i].kind, expected[i].kind);
        // The field was given no label, so whatever the display reports as its label is left out
        // of the comparison.
        EXPECT_EQ(views[i].kind == ViewKind::TextControl ? std::string() : views[i].label, expected[i].label);
        EXPECT_EQ(*fDisplay.FrameInWindow(window, views[i].token), expected[i].frame);
        // The background hangs on the window itself, shown as parent 0, and every control hangs
        // directly on the background.
        EXPECT_EQ(views[i].parent, i == 0 ? 0 : views[0].token);
        EXPECT_EQ(views[i].isDefault, expected[i].label == "Save");
    }
}

TEST_F(PrefWindowTest, ControlsTakeTheToolkitsHeightsWithoutOverlapping)
{
    // The large font makes rows collide. The first box ends at 10 + 30 = 40, so the rows from 30
    // down move by 40 + 1 - 30 = 11 and the second box ends at 71. The label, 26 high above a
    // field row now at 86, would start at 86 - 1 - 26 = 59, so it and the rows below move by
    // another 71 + 1 - 59 = 13.
    struct Case {
        const char* name;
        float checkBox, text, label, button;
    } cases[] = {
        {"the kit's defaults", 18, 20, 14, 24},
        {"Qt with its default font", 19, 21, 14, 21},
        {"a large font", 30, 34, 26, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Metrics metrics;
        metrics.checkBoxHeight = c.checkBox;
        metrics.textControlHeight = c.text;
        metrics.stringViewHeight = c.label;
        metrics.buttonHeight = c.button;
        fDisplay.SetMetrics(metrics);
        int32 window = Open();

        BRect frame = fDisplay.Window(window)->frame;
        // The window may grow downwards only: its top left corner and its width stay as given, and
        // it never gets lower than drawn.
        EXPECT_EQ(frame.LeftTop(), kFrame.LeftTop());
        EXPECT_EQ(frame.Width(), 300);
        EXPECT_GE(frame.Height(), 145);
        BRect bounds(0, 0, frame.Width(), frame.Height());
        std::vector<kit::ViewState> views = fDisplay.Views(window);
        ASSERT_EQ(views.size(), 8u);
        std::vector<BRect> frames;
        // Starts at 1 to skip the background, which overlaps everything. From here on frames[i]
        // belongs to views[i + 1].
        for (size_t i = 1; i < views.size(); i++)
            frames.push_back(*fDisplay.FrameInWindow(window, views[i].token));
        // In the order of frames: the two check boxes, the label, the field, then Browse, Cancel
        // and Save.
        const float heights[] = {c.checkBox, c.checkBox, c.label, c.text, c.button, c.button, c.button};
        for (size_t i = 0; i < frames.size(); i++) {
            SCOPED_TRACE(views[i + 1].label);
            // At least and not exactly, because Save's frame includes the default button's margin
            // and a button may have been drawn taller than the toolkit asks.
            EXPECT_GE(frames[i].Height(), heights[i]);
            // For Save this also checks that the window has grown enough to hold the ring around
            // the default button.
            EXPECT_TRUE(inside(bounds, frames[i]));
            for (size_t k = i + 1; k < frames.size(); k++)
                EXPECT_FALSE(overlapping(frames[i], frames[k])) << "overlaps " << views[k + 1].label;
        }
        // Left and right edges stay as drawn; the rows keep their order.
        EXPECT_EQ(frames[0].left, 10);
        EXPECT_EQ(frames[3].right, 220);
        EXPECT_EQ(frames[4].left, 230);
        EXPECT_LT(frames[5].right, frames[6].left);
        EXPECT_LT(frames[2].bottom, frames[3].top);
        // Closed before the next case sets other metrics, so that each case starts with a single
        // new window.
        PressToClose(window, "Cancel");
    }
}

TEST_F(PrefWindowTest, ShowsTheStoredSettingsOrTheirDefaults)
{
    // No settings file: both boxes off, the user's music folder in the field.
    int32 window = Open();
    EXPECT_EQ(BoxValue(window, "Close Window After Saving"), B_CONTROL_OFF);
    EXPECT_EQ(BoxValue(window, "Play Playlist After Saving"), B_CONTROL_OFF);
    // The default folder ends in a slash, and the field shows it unchanged.
    EXPECT_EQ(FieldText(window), fDir / "home/Music/");
    PressToClose(window, "Cancel");
    EXPECT_NE(access(SettingsFile().c_str(), F_OK), 0) << "Cancel wrote the settings file";

    // The desktop's music folder, when it names one.
    std::ofstream(fDir / "settings/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                     << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    // The same store gives another default now: the default is worked out each time a window
    // opens, as long as the file names no folder.
    window = Open();
    EXPECT_EQ(FieldText(window), fDir / "home/Musik/");
    PressToClose(window, "Cancel");

    // What the file holds now, read when the window opens, not when the store was made.
    Write(true, false, "/srv/lists");
    // The store was made in SetUp, before this write, so only the constructor's reload can bring
    // these values in.
    window = Open();
    EXPECT_EQ(BoxValue(window, "Close Window After Saving"), B_CONTROL_ON);
    EXPECT_EQ(BoxValue(window, "Play Playlist After Saving"), B_CONTROL_OFF);
    EXPECT_EQ(FieldText(window), "/srv/lists");
}

TEST_F(PrefWindowTest, CancelAndTheCloseBoxWriteNothing)
{
    Write(false, false, "/srv/lists");
    // The whole file is compared byte for byte, so even a rewrite with equal settings in another
    // form would show.
    const std::string before = read_file(SettingsFile());
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        int32 window = Open();
        Press(window, "Close Window After Saving");
        Type(window, "/elsewhere");
        // Proves that the edits were really made in the window before it is closed without saving.
        EXPECT_EQ(BoxValue(window, "Close Window After Saving"), B_CONTROL_ON);
        // Cancel sends the same quit request that closing the window does, and neither path goes
        // through SaveSettings.
        if (closeBox) {
            ASSERT_EQ(fDisplay.CloseBox(window), B_OK);
            WaitClosed(window);
        } else {
            PressToClose(window, "Cancel");
        }
        EXPECT_EQ(read_file(SettingsFile()), before);

        // A new window on the same store must show the old values, so the abandoned edits lived
        // only in the closed window's copies.
        window = Open();
        EXPECT_EQ(BoxValue(window, "Close Window After Saving"), B_CONTROL_OFF);
        EXPECT_EQ(FieldText(window), "/srv/lists");
        PressToClose(window, "Cancel");
    }
}

TEST_F(PrefWindowTest, SaveWritesAllThreeSettingsAndKeepsTheRest)
{
    {
        Preferences file;
        // Two keys the window does not edit, written after fPrefs was made. They survive because
        // saving starts from a reload and sets just three keys.
        file.SetRect("winsize", BRect(10, 20, 460, 270));
        file.SetString("someone-else", "keep me");
        ASSERT_EQ(file.Save(), B_OK);
    }
    int32 window = Open();
    // Saved without touching a control: the defaults on show become explicit keys in the file.
    SaveAndWait(window);
    Stored stored = Read();
    EXPECT_TRUE(stored.hasQuit && !stored.quitOnSave);
    EXPECT_TRUE(stored.hasPlay && !stored.playOnSave);
    EXPECT_TRUE(stored.hasDir);
    EXPECT_EQ(stored.dir, fDir / "home/Music/");
    EXPECT_TRUE(stored.hasFrame);
    EXPECT_EQ(stored.frame, BRect(10, 20, 460, 270));
    BString kept;
    EXPECT_EQ(Preferences().FindString("someone-else", &kept), B_OK);

    // Both boxes switched on, then off again: the value the box shows is what is stored.
    window = Open();
    Press(window, "Close Window After Saving");
    Press(window, "Play Playlist After Saving");
    Press(window, "Play Playlist After Saving");
    SaveAndWait(window);
    stored = Read();
    EXPECT_TRUE(stored.quitOnSave);
    EXPECT_FALSE(stored.playOnSave);
}

TEST_F(PrefWindowTest, TextAsTypedIsStoredWithoutEnterAndWithoutChecks)
{
    // The byte e9 at the end is not valid UTF-8, so this path shows that the text is stored byte
    // for byte.
    const std::string latin1 = fDir / "caf\xe9";
    for (const std::string& typed : {std::string("/home/ann/Lists"), std::string(), std::string("/no/such/folder"),
             std::string("relative/folder"), latin1}) {
        SCOPED_TRACE(typed);
        int32 window = Open();
        // Each change of the text sends the field's modification message, which refreshes the
        // working copy. That is why Save needs no Enter first.
        Type(window, typed);
        SaveAndWait(window);
        Stored stored = Read();
        // Matters most for the empty text: it is stored as a present key and does not fall back to
        // the default folder.
        EXPECT_TRUE(stored.hasDir);
        EXPECT_EQ(stored.dir, typed);
    }
}

TEST_F(PrefWindowTest, BrowsePutsTheChosenFolderInTheFieldAndShowsTheSamePanelAgain)
{
    make_folder(fDir / "Lists");
    make_folder(fDir / "Lists/Jazz & Blues");
    // A folder name that is not UTF-8 is kept byte for byte.
    const std::string latin1 = fDir / "Lists/caf\xe9";
    make_folder(latin1);
    int32 window = Open();

    Press(window, "Browse...");
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    // A copy, kept to compare the panel's identity with that of the later ones.
    kit::HeadlessDisplay::OpenPanelInfo panel = fDisplay.Panels().front();
    EXPECT_EQ(panel.request.mode, B_OPEN_PANEL);
    EXPECT_EQ(panel.request.nodeFlavors, static_cast<uint32>(B_DIRECTORY_NODE));
    EXPECT_FALSE(panel.request.multipleSelection);
    // Chosen through a link and with a trailing separator: the field gets the folder's own path.
    make_link(fDir / "Lists", fDir / "link");
    ASSERT_EQ(fDisplay.OpenPanelChoose(panel.panel, {fDir / "link/Jazz & Blues/"}), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.Panels().empty(); }));
    // The panel is gone before the field is sure to be set: the window still has to handle the
    // chosen ref, and then the field's own change message.
    fDisplay.WaitIdle(window);
    EXPECT_EQ(FieldText(window), real_path(fDir / "Lists/Jazz & Blues"));

    // A cancel leaves the field; the next Browse shows the same panel, not a new one.
    Press(window, "Browse...");
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    // The window makes its panel on the first Browse and keeps it until it quits, so the identity
    // stays the same while the open count rises to 3.
    EXPECT_EQ(fDisplay.Panels().front().panel, panel.panel);
    ASSERT_EQ(fDisplay.CancelPanel(panel.panel), B_OK);
    fDisplay.WaitIdle(window);
    EXPECT_EQ(FieldText(window), real_path(fDir / "Lists/Jazz & Blues"));

    Press(window, "Browse...");
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    EXPECT_EQ(fDisplay.Panels().front().panel, panel.panel);
    EXPECT_EQ(fDisplay.PanelOpenCount(), 3);
    ASSERT_EQ(fDisplay.OpenPanelChoose(panel.panel, {latin1}), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return d.Panels().empty(); }));
    fDisplay.WaitIdle(window);
    EXPECT_EQ(FieldText(window), real_path(latin1));

    SaveAndWait(window);
    // The path was put in by the panel and not typed, yet it reached the working copy through the
    // same modification message.
    EXPECT_EQ(Read().dir, real_path(latin1));
}

TEST_F(PrefWindowTest, AClosingWindowTakesItsShownPanelWithIt)
{
    int32 window = Open();
    Press(window, "Browse...");
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    // Quitting deletes the panel even while it is shown, so no panel is left to answer to a window
    // that has gone.
    PressToClose(window, "Cancel");
    EXPECT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().empty(); }));
}

TEST_F(PrefWindowTest, AnAnswerWithoutARefLeavesTheField)
{
    Write(false, false, "/srv/lists");
    int32 window = Open();
    BMessenger messenger(window, -1);
    // Two answers FindRef must refuse: one with no refs field at all, and one whose refs field
    // holds a string.
    BMessage empty(B_REFS_RECEIVED);
    ASSERT_EQ(messenger.SendMessage(&empty), B_OK);
    BMessage other(B_REFS_RECEIVED);
    other.AddString("refs", "/not/a/ref");
    ASSERT_EQ(messenger.SendMessage(&other), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(window));
    EXPECT_EQ(FieldText(window), "/srv/lists");
    // Saving shows that the working copy was left alone as well as the visible text.
    SaveAndWait(window);
    EXPECT_EQ(Read().dir, "/srv/lists");
}

TEST_F(PrefWindowTest, TwoWindowsKeepTheirOwnCopiesAndTheLastSaveWins)
{
    int32 first = Open();
    int32 second = Open();
    // Both windows lie exactly on top of each other, so only the tokens tell them apart.
    EXPECT_EQ(fDisplay.Window(second)->frame, fDisplay.Window(first)->frame);
    Press(first, "Close Window After Saving");
    Type(first, "/from/the/first");
    Press(second, "Play Playlist After Saving");
    // The first window's edits are still in its own copies, so the second shows none of them
    // although both share one store.
    EXPECT_EQ(BoxValue(second, "Close Window After Saving"), B_CONTROL_OFF);
    EXPECT_EQ(FieldText(second), fDir / "home/Music/");

    SaveAndWait(first);
    Stored stored = Read();
    EXPECT_TRUE(stored.quitOnSave);
    EXPECT_FALSE(stored.playOnSave);
    EXPECT_EQ(stored.dir, "/from/the/first");

    // The second window writes all three of its copies, taken when it opened, and not just the box
    // that was pressed. So the first window's folder and its switched-on box are overwritten.
    SaveAndWait(second);
    stored = Read();
    EXPECT_FALSE(stored.quitOnSave);
    EXPECT_TRUE(stored.playOnSave);
    EXPECT_EQ(stored.dir, fDir / "home/Music/");
}

TEST_F(PrefWindowTest, SaveReloadsFirstAndPutsBackNoOlderField)
{
    // Another main window moves and closes while this preferences window is open: it stores
    // its frame through a store of its own.
    {
        Preferences mainWindow;
        mainWindow.SetRect("winsize", BRect(0, 0, 450, 250));
        ASSERT_EQ(mainWindow.Save(), B_OK);
    }
    // Makes sure the lent store holds the older frame, the one that must not come back.
    fPrefs->Load();
    int32 window = Open();
    Press(window, "Play Playlist After Saving");
    {
        // Written after the window has loaded, so fPrefs is now out of date. Without the reload in
        // SaveSettings, saving would put the frame of 450 by 250 back.
        Preferences mainWindow;
        mainWindow.SetRect("winsize", BRect(40, 50, 640, 450));
        mainWindow.SetString("added-meanwhile", "kept");
        ASSERT_EQ(mainWindow.Save(), B_OK);
    }
    SaveAndWait(window);
    Stored stored = Read();
    EXPECT_EQ(stored.frame, BRect(40, 50, 640, 450));
    EXPECT_TRUE(stored.playOnSave);
    EXPECT_TRUE(stored.hasQuit && stored.hasDir);
    BString kept;
    EXPECT_EQ(Preferences().FindString("added-meanwhile", &kept), B_OK);
}

TEST_F(PrefWindowTest, ASettingsFileThatCannotBeWrittenStillLetsTheWindowClose)
{
    // Where the file should be stands a folder: it reads as no settings and cannot be written.
    make_folder(SettingsFile());
    int32 window = Open();
    EXPECT_EQ(FieldText(window), fDir / "home/Music/");
    Press(window, "Close Window After Saving");
    // The window posts its quit request whatever Save returns, so a failed write does not keep it
    // open.
    SaveAndWait(window);
    struct stat st;
    ASSERT_EQ(stat(SettingsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The store in memory holds what was saved.
    bool quitOnSave = false;
    // Holds the store for the two lines below and is released at the end of the test body, before
    // TearDown recalls the borrowers.
    PreferencesLocker lock(fPrefs.get());
    EXPECT_EQ(fPrefs->FindBool("quitonsave", &quitOnSave), B_OK);
    EXPECT_TRUE(quitOnSave);
}

TEST_F(PrefWindowTest, RecallingClosesOnlyTheOpenWindowsWithoutWriting)
{
    // One inbox for all four windows, so its count is the sum of the quit requests they got.
    auto inbox = std::make_shared<Inbox>();
    int32 saved = Open(inbox);
    int32 cancelled = Open(inbox);
    int32 open = Open(inbox);
    int32 alsoOpen = Open(inbox);
    // One open window has its panel on the screen and the other an unsaved change, so the recall
    // has to deal with both.
    Press(alsoOpen, "Browse...");
    Press(open, "Close Window After Saving");
    SaveAndWait(saved);
    PressToClose(cancelled, "Cancel");
    // One request was posted by the window after its save, the other came from the Cancel button.
    EXPECT_EQ(inbox->Count(B_QUIT_REQUESTED), 2);
    // Taken after the one real save, so any later difference would come from the recall.
    const std::string before = read_file(SettingsFile());

    fPrefs->RecallBorrowers();
    // Both open windows have ended when the recall returns; the two closed ones were left alone.
    EXPECT_EQ(inbox->Count(B_QUIT_REQUESTED), 4);
    WaitClosed(open);
    WaitClosed(alsoOpen);
    EXPECT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().empty(); }));
    // The box switched on in the open window was never saved, and the recall must not save it.
    EXPECT_EQ(read_file(SettingsFile()), before);
    // A second recall has nobody left to call.
    fPrefs->RecallBorrowers();
    EXPECT_EQ(inbox->Count(B_QUIT_REQUESTED), 4);
}

} // namespace
