// Save, Play and the about box of the real main window on the Qt display under a real X
// server (Xvfb): Save opens Qt's file dialog in the music folder with ".m3u" in the name
// field and confirming writes the file, Play starts the default M3U player on the temporary
// playlist, and the about box is put on the screen and photographed for a person to look at.
#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "AppDefs.h"
#include "Button.h"
#include "Commands.h"
#include "Display.h"
#include "PlayWindow.h"
#include "PlayerDesktop.h"
#include "QtDisplay.h"
#include "SongListView.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include "VirtualScreen.h"

namespace {

using namespace ts_test;

// A main window of two songs on the Qt display of an X server of the test's own, with a
// home, a music folder, a private runtime folder and a desktop whose M3U player records what
// it was started on.
class PlayOnX : public ::testing::Test {
protected:
    // False when the test ran in a process of its own instead (see use_desktop).
    bool Start()
    {
        make_folder(fDir / "settings");
        make_folder(fDir / "home");
        make_folder(fDir / "home/Music");
        make_folder(fDir / "run");
        chmod((fDir / "run").c_str(), 0700);
        make_folder(fDir / "songs");
        make_file(fDir / "songs/one.mp3", "audio/mpeg");
        make_file(fDir / "songs/two.mp3", "audio/mpeg");
        fEnvironment.Set("XDG_CONFIG_HOME", (fDir / "settings").c_str());
        fEnvironment.Set("HOME", (fDir / "home").c_str());
        fEnvironment.Set("XDG_RUNTIME_DIR", (fDir / "run").c_str());
        fEnvironment.Set("XDG_CACHE_HOME", (fDir / "cache").c_str());
        if (!use_desktop(fDir / "desktop", Player::kRecording, fEnvironment))
            return false;
        fScreen = std::make_unique<VirtualScreen>();
        EXPECT_FALSE(fScreen->Name().empty()) << "Xvfb did not start";
        if (fScreen->Name().empty())
            return false;
        fEnvironment.Set("DISPLAY", fScreen->Name().c_str());
        fEnvironment.Set("QT_QPA_PLATFORM", "xcb");
        fDisplay = std::make_unique<kit::QtDisplay>(fArgc, fArgv);
        kit::set_display(fDisplay.get());

        fWindow = new PlayWindow(BRect(100, 100, 550, 350));
        fWindow->AddSongs(entry_ref(real_path(fDir / "songs")));
        // Qt's thread takes no window's lock: the window is shown from a thread of its own.
        off_display_thread([this] { fWindow->Show(); });
        fToken = fWindow->LooperToken();
        fThread = fWindow->Thread();
        EXPECT_TRUE(pump_until([&] { return fDisplay->WindowWidget(fToken) && fDisplay->WindowWidget(fToken)->isVisible(); }));
        return !HasFailure();
    }
    void TearDown() override
    {
        if (fThread >= 0) {
            BMessenger(fToken, -1).SendMessage(B_QUIT_REQUESTED);
            // The window's thread may wait for the screen: keep it drawing until the end.
            EXPECT_TRUE(pump_until([&] { return fDisplay->WindowWidget(fToken) == nullptr; }));
            wait_for_thread(fThread, nullptr);
        }
        kit::set_display(nullptr);
        fDisplay.reset();
    }
    // Presses one of the window's buttons on the screen.
    void Press(const char* label)
    {
        int32 view = -1;
        off_display_thread([&] {
            fWindow->Lock();
            BView* child = fWindow->ChildAt(0);
            for (int32 i = 0; i < child->CountChildren(); i++) {
                auto* button = dynamic_cast<BButton*>(child->ChildAt(i));
                if (button && std::string(button->Label()) == label)
                    view = button->Token();
            }
            fWindow->Unlock();
        });
        ASSERT_TRUE(pump_until([&] {
            auto* button = qobject_cast<QAbstractButton*>(fDisplay->ViewWidget(fToken, view));
            return button && button->isEnabled();
        })) << label;
        qobject_cast<QAbstractButton*>(fDisplay->ViewWidget(fToken, view))->click();
    }
    // The list's lines, each ended by a line feed; the first only, or all.
    std::string Lines(bool firstOnly)
    {
        std::string lines;
        off_display_thread([&] {
            fWindow->Lock();
            for (int32 i = 0; i < fWindow->SongList()->CountItems() && !(firstOnly && i > 0); i++)
                lines += std::string(static_cast<BStringItem*>(fWindow->SongList()->ItemAt(i))->Text()) + "\n";
            fWindow->Unlock();
        });
        return lines;
    }

    Watchdog fWatchdog{std::chrono::seconds(90)};
    TempDir fDir;
    ScopedEnvironment fEnvironment;
    std::unique_ptr<VirtualScreen> fScreen;
    int fArgc = 1;
    char fName[16] = "play-on-x";
    char* fArgv[2] = {fName, nullptr};
    std::unique_ptr<kit::QtDisplay> fDisplay;
    PlayWindow* fWindow = nullptr;
    int32 fToken = -1;
    thread_id fThread = -1;
};

TEST_F(PlayOnX, SaveOpensQtsDialogInTheMusicFolderAndConfirmingWritesTheFile)
{
    if (!Start())
        return;
    Press("Save");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = shown_top_level<QFileDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), fDir / "home/Music");
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), ".m3u");

    name->setText(QStringLiteral("evening.m3u"));
    static_cast<QDialog*>(dialog)->accept();   // QFileDialog makes its override protected
    const std::string saved = fDir / "home/Music/evening.m3u";
    EXPECT_TRUE(pump_until([&] { return access(saved.c_str(), F_OK) == 0 && !read_file(saved).empty(); }));
    const std::string lines = Lines(false);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_EQ(read_file(saved), lines);
    EXPECT_EQ(mime_type_of(saved), "text/x-playlist");
}

// Qt's dialog asks whether to replace the file a link in the music folder leads to; after
// yes, the song it leads to is still refused, and the user is told why.
TEST_F(PlayOnX, SaveThroughQtsDialogOntoALinkToASongIsRefused)
{
    if (!Start())
        return;
    make_file(fDir / "victim.mp3", "audio/mpeg", "ID3 the user's song");
    make_link(fDir / "victim.mp3", fDir / "home/Music/link.m3u");
    Press("Save");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = shown_top_level<QFileDialog>()) != nullptr; }));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("link.m3u"));
    // The dialog's own question comes up inside accept(): answered yes as it shows.
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box != nullptr && box->isVisible() && box->button(QMessageBox::Yes) != nullptr) {
                asked = true;
                box->button(QMessageBox::Yes)->click();
            }
        }
    });
    answer.start(20);
    static_cast<QDialog*>(dialog)->accept();
    answer.stop();
    EXPECT_TRUE(asked) << "Qt's dialog asked whether to replace the file";
    QMessageBox* told = nullptr;
    ASSERT_TRUE(pump_until([&] { return (told = shown_top_level<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(told->text().toStdString(), "The playlist was not saved: \"" + (fDir / "home/Music/link.m3u")
        + "\" is a song (audio/mpeg), not a playlist. Nothing was written; choose another name.");
    pump_until([] { return false; }, 500);
    // A picture of the screen beside the fixtures, for a person to look at.
    const std::string shot = "import -display " + fScreen->Name() + " -window root " + TS_FIXTURE_ROOT + "/refused-on-x.png";
    EXPECT_EQ(std::system(shot.c_str()), 0);
    told->buttons().front()->click();
    EXPECT_TRUE(pump_until([] { return shown_top_level<QMessageBox>() == nullptr; }));
    EXPECT_EQ(read_file(fDir / "victim.mp3"), "ID3 the user's song");
    struct stat st;
    ASSERT_EQ(lstat((fDir / "home/Music/link.m3u").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(names_in(fDir / "home/Music"), std::vector<std::string>{"link.m3u"});
}

TEST_F(PlayOnX, PlayStartsTheM3uPlayerOnTheTemporaryPlaylist)
{
    if (!Start())
        return;
    off_display_thread([this] {
        fWindow->Lock();
        fWindow->SongList()->Select(0);
        fWindow->Unlock();
    });
    Press("Play");
    std::optional<std::vector<std::string>> played;
    EXPECT_TRUE(pump_until([&] { return (played = player_arguments(fDir / "desktop", std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_EQ(played, (std::vector<std::string>{"--player", fDir / "run/tmplaylist-1.m3u"}));
    EXPECT_EQ(read_file(fDir / "run/tmplaylist-1.m3u"), Lines(true));
}

TEST_F(PlayOnX, TheAboutBoxOnTheScreen)
{
    if (!Start())
        return;
    BMessenger(fToken, -1).SendMessage(kAbout);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pump_until([&] { return (box = shown_top_level<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->windowTitle().toStdString(), "about");
    EXPECT_EQ(box->text().toStdString(), "Tunestrand\n\nWritten by the Tunestrand authors.\n"
                                         "To get in touch, see the README that comes with Tunestrand.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text().toStdString(), "Cool");
    pump_until([] { return false; }, 500);
    // A picture of the screen beside the fixtures, for a person to look at.
    const std::string shot = "import -display " + fScreen->Name() + " -window root " + TS_FIXTURE_ROOT + "/about-on-x.png";
    EXPECT_EQ(std::system(shot.c_str()), 0);
    box->buttons().front()->click();
    EXPECT_TRUE(pump_until([] { return shown_top_level<QMessageBox>() == nullptr; }));
}

} // namespace
