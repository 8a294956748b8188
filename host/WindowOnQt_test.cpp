// The real main window on the Qt display (offscreen platform): every widget sits at the
// frame the kit computed, at opening and after a resize; the list's hint when empty, its
// tooltip over a cut path, and a name that is not UTF-8 shown readably; closed while its save
// panel is open.
#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include "AppDefs.h"
#include "BusyWatch.h"
#include "Button.h"
#include "Commands.h"
#include "Display.h"
#include "ListView.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "QtDisplay.h"
#include "QtListView.h"
#include "SongFixture.h"
#include "SongListView.h"
#include "SteppedBusyClock.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "View.h"
#include "WalkClockFixture.h"

namespace {

using namespace ts_test;

QRect qt_geometry(BRect frame)
{
    return QRect(int(frame.left), int(frame.top), int(frame.Width()) + 1, int(frame.Height()) + 1);
}

// Where the Qt display puts a view of the kit: the list's widget also covers the scroll
// bar's strip beside it, and the default button is drawn at its frame before the kit
// enlarged it, as the native style draws the default mark itself.
QRect expected_geometry(BView* view, const kit::Metrics& metrics)
{
    BRect frame = view->Frame();
    if (dynamic_cast<BListView*>(view))
        frame.right += metrics.scrollBarWidth;
    if (auto* button = dynamic_cast<BButton*>(view); button && button->IsDefault())
        frame.InsetBy(metrics.defaultButtonMargin, metrics.defaultButtonMargin);
    return qt_geometry(frame);
}

// Where each of the window's views should be on the Qt display, by handler token, from the
// kit's frames read under the window's lock, which only a thread other than Qt's may take.
std::vector<std::pair<int32, QRect>> kit_frames(PlayWindow* window, const kit::Metrics& metrics)
{
    std::vector<std::pair<int32, QRect>> frames;
    std::function<void(BView*)> visit = [&](BView* view) {
        frames.emplace_back(view->Token(), expected_geometry(view, metrics));
        for (int32 i = 0; i < view->CountChildren(); i++)
            visit(view->ChildAt(i));
    };
    off_display_thread([&] {
        window->Lock();
        for (int32 i = 0; i < window->CountChildren(); i++)
            visit(window->ChildAt(i));
        window->Unlock();
    });
    return frames;
}

TEST(WindowOnQt, WidgetsSitWhereTheKitPutsThem)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    QtScreen qt("window-on-qt");
    kit::QtDisplay& display = qt.Display();

    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    off_display_thread([window] { window->Show(); });
    const int32 token = window->LooperToken();
    ASSERT_TRUE(pump_until([&] { return display.WindowWidget(token) && display.WindowWidget(token)->isVisible(); }));

    for (BPoint size : {BPoint(450, 250), BPoint(700, 300)}) {
        if (size.x != 450) {
            off_display_thread([&] {
                window->Lock();
                window->ResizeTo(size.x, size.y);
                window->Unlock();
            });
        }
        // The window moves its bottom row on its own thread and the widgets follow through
        // queued calls: wait until the two agree.
        std::vector<std::pair<int32, QRect>> frames;
        bool agree = pump_until([&] {
            frames = kit_frames(window, display.GetMetrics());
            for (const auto& [view, geometry] : frames) {
                QWidget* widget = display.ViewWidget(token, view);
                if (widget == nullptr || widget->geometry() != geometry)
                    return false;
            }
            return true;
        });
        EXPECT_TRUE(agree) << "at " << size.x << "x" << size.y;
        EXPECT_EQ(frames.size(), 10u) << "background, menu bar, scroll view, list, icon, two texts, three buttons";
        for (const auto& [view, geometry] : frames) {
            QWidget* widget = display.ViewWidget(token, view);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->geometry(), geometry) << "view " << view << " at " << size.x;
        }
    }

    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(pump_until([&] { return display.WindowWidget(token) == nullptr; }));
}

// Closed by its close box while its save panel is open, with a person's input still coming:
// the panel goes with the window, the window's thread ends, its frame is stored, no playlist
// is written, and what is sent to it afterwards is refused.
TEST(WindowOnQt, ClosedWhileItsSavePanelIsOpen)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    make_folder(dir / "lists");
    make_file(dir / "lists/a.mp3", "audio/mpeg");
    QtScreen qt("window-on-qt");
    kit::QtDisplay& display = qt.Display();

    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    window->AddSongs(entry_ref(dir / "lists/a.mp3"));
    const int32 token = window->LooperToken();
    thread_id thread = -1;
    ASSERT_NE(show_on_qt(display, window, &thread), nullptr);
    auto openPanel = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QFileDialog") && top->isVisible())
                return true;
        }
        return false;
    };
    BMessenger messenger(token, -1);
    BMessage save(kSave);
    ASSERT_EQ(messenger.SendMessage(&save), B_OK);
    ASSERT_TRUE(pump_until(openPanel));

    // Another thread sends commands throughout, as the window closes on Qt's.
    std::atomic<bool> stop{false};
    std::thread program([&] {
        while (!stop) {
            BMessage down(kMoveDown);
            messenger.SendMessage(&down);
            std::this_thread::yield();
        }
    });
    display.WindowWidget(token)->close();
    const bool closed = pump_until([&] { return display.WindowWidget(token) == nullptr && !openPanel(); });
    stop = true;
    program.join();
    ASSERT_TRUE(closed);
    off_display_thread([&] { wait_for_thread(thread, nullptr); });

    EXPECT_FALSE(messenger.IsValid());
    BMessage late(kSave);
    EXPECT_NE(messenger.SendMessage(&late), B_OK);
    pump();
    EXPECT_FALSE(openPanel());
    Preferences file;
    BRect frame;
    EXPECT_EQ(file.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(names_in(dir / "lists"), std::vector<std::string>{"a.mp3"});
}

// Frames a damaged or hand-edited settings file may hold: each opens a window on the screen,
// with nothing undefined on the way from the kit's floats to Qt's pixels.
TEST(WindowOnQt, DamagedStoredFramesOpenOnTheScreen)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    QtScreen qt("window-on-qt");
    kit::QtDisplay& display = qt.Display();
    const QRect screen(0, 0, int(display.ScreenFrame().Width()) + 1, int(display.ScreenFrame().Height()) + 1);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (BRect stored : {BRect(nan, nan, nan, nan), BRect(0, 0, -100, -100), BRect(10, 10, 20, 20),
             BRect(-5000, -5000, -4550, -4750), BRect(0, 0, 20000, 20000)}) {
        {
            Preferences prefs;
            prefs.SetRect("winsize", stored);
            ASSERT_EQ(prefs.Save(), B_OK);
        }
        auto* window = new PlayWindow(BRect(100, 100, 550, 350));
        off_display_thread([window] { window->Show(); });
        const int32 token = window->LooperToken();
        const thread_id thread = window->Thread();
        ASSERT_TRUE(pump_until([&] { return display.WindowWidget(token) && display.WindowWidget(token)->isVisible(); }));
        const QRect opened = display.WindowWidget(token)->geometry();
        EXPECT_TRUE(screen.intersects(opened)) << stored.left << "," << stored.top << "," << stored.right << "," << stored.bottom;
        // The vast one is cut to the screen; the others fit it already.
        EXPECT_LE(opened.width(), screen.width()) << stored.right;
        EXPECT_LE(opened.height(), screen.height()) << stored.bottom;
        window->PostMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(pump_until([&] { return display.WindowWidget(token) == nullptr; }));
        wait_for_thread(thread, nullptr);
    }
}

// Opens the window on the Qt display, offscreen, for the tests below.
class ListOnQt : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        fScreen = std::make_unique<QtScreen>("window-on-qt");
        fDisplay = &fScreen->Display();
    }
    void TearDown() override
    {
        if (fWindow != nullptr) {
            const thread_id thread = fWindow->Thread();
            fWindow->PostMessage(B_QUIT_REQUESTED);
            EXPECT_TRUE(pump_until([&] { return fDisplay->WindowWidget(fToken) == nullptr; }));
            // No window thread outlives the test.
            off_display_thread([thread] { wait_for_thread(thread, nullptr); });
        }
        fScreen.reset();
    }

    // The window on these songs, shown, and its list's widget once it holds them all.
    kit::QtListView* Open(const std::vector<std::string>& songs)
    {
        fWindow = new PlayWindow(BRect(100, 100, 550, 350));
        for (const std::string& song : songs)
            fWindow->AddSongs(entry_ref(song));
        int32 list = 0;
        // Qt's thread is the display's, which may not take a looper's lock.
        off_display_thread([&] {
            fWindow->Lock();
            list = fWindow->SongList()->Token();
            fWindow->Unlock();
            fWindow->Show();
        });
        fToken = fWindow->LooperToken();
        kit::QtListView* view = nullptr;
        EXPECT_TRUE(pump_until([&] {
            view = dynamic_cast<kit::QtListView*>(fDisplay->ViewWidget(fToken, list));
            return view != nullptr && view->isVisible() && view->CountRows() == int32(songs.size());
        }));
        return view;
    }

    // A picture of the window, with the tooltip when one is open, for a person to look at.
    void Picture(const std::string& name)
    {
        QWidget* window = fDisplay->WindowWidget(fToken);
        QImage image = window->grab().toImage();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible()) {
                QImage tip = top->grab().toImage();
                QImage both(image.width(), image.height() + tip.height() + 8, QImage::Format_ARGB32);
                both.fill(Qt::darkGray);
                QPainter painter(&both);
                painter.drawImage(0, 0, image);
                painter.drawImage(8, image.height() + 8, tip);
                painter.end();
                image = both;
            }
        }
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(TS_FIXTURE_ROOT) + "/" + name)));
    }

    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
    std::unique_ptr<QtScreen> fScreen;
    kit::QtDisplay* fDisplay = nullptr;
    PlayWindow* fWindow = nullptr;
    int32 fToken = 0;
};

TEST_F(ListOnQt, AnEmptyListShowsItsHintInItsMiddle)
{
    kit::QtListView* list = Open({});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->CountRows(), 0) << "the hint is no row";
    QImage image = list->viewport()->grab().toImage();
    const QColor base = list->palette().base().color();
    auto inked = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = 0; x < image.width(); x++)
                count += image.pixelColor(x, y) != base;
        }
        return count;
    };
    const int middle = image.height() / 2;
    EXPECT_GT(inked(middle - 8, middle + 8), 50) << "text across the middle";
    EXPECT_EQ(inked(0, middle - 12), 0) << "nothing above it";
    Picture("window-empty.png");
}

TEST_F(ListOnQt, ACutPathShowsWholeInATooltipAndANameThatIsNotUtf8Readably)
{
    make_folder(fDir / "songs");
    const std::string deep = fDir / "songs/A Rather Long Folder Name For An Album Of Many Songs";
    make_folder(deep);
    const std::string cut = deep + "/01 The First Song Of The Album With A Long Title.flac";
    const std::string oddName = fDir / "songs/caf\xe9.ogg";
    make_file(cut, "audio/flac");
    make_file(oddName, "audio/ogg");
    // A path short enough to fit, typed by its name (tmpfs may keep no extended attributes).
    char shortFolder[] = "/dev/shm/ts-XXXXXX";
    ASSERT_NE(mkdtemp(shortFolder), nullptr);
    const std::string fits = std::string(shortFolder) + "/a.mp3";
    make_file(fits, nullptr);
    kit::QtListView* list = Open({cut, oddName, fits});
    unlink(fits.c_str());
    rmdir(shortFolder);
    ASSERT_NE(list, nullptr);

    auto row = [&](int i) { return QPoint(20, i * list->RowHeight() + list->RowHeight() / 2); };
    EXPECT_EQ(list->CutText(row(0)), QString::fromStdString(real_path(cut)));
    EXPECT_EQ(list->CutText(row(2)), QString()) << "a path that fits needs no tooltip";
    EXPECT_EQ(list->CutText(row(3)), QString()) << "below the rows";
    // Shown as the file managers show it, whole in the tooltip as the fixture's folder is long.
    EXPECT_EQ(list->CutText(row(1)), QString::fromStdString(real_path(fDir / "songs") + "/caf") + QChar(0xFFFD)
        + ".ogg (invalid encoding)");
    QHelpEvent help(QEvent::ToolTip, row(0), list->viewport()->mapToGlobal(row(0)));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(pump_until([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(real_path(cut)));
    // Drawn with the start of its path and its file name, the folders between cut.
    const int room = list->viewport()->width() - 8;
    const QString drawn = kit::elided_path(QString::fromStdString(real_path(cut)), list->viewport()->fontMetrics(), room);
    EXPECT_TRUE(drawn.endsWith("/01 The First Song Of The Album With A Long Title.flac")) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(QString::fromStdString(real_path(cut)).left(4))) << drawn.toStdString();
    Picture("window-tooltip.png");
    // The bytes the list keeps are the file's own.
    std::string kept;
    off_display_thread([&] {
        fWindow->Lock();
        const auto* item = dynamic_cast<BStringItem*>(fWindow->SongList()->ItemAt(1));
        kept = item ? std::string(item->Text()) : std::string();
        fWindow->Unlock();
    });
    EXPECT_EQ(kept, real_path(oddName));
}

// A song's tooltip: its path at once, and what its tags say once the list has read them.
TEST_F(ListOnQt, ASongsTooltipShowsItsTags)
{
    make_folder(fDir / "songs");
    const std::string song = fDir / "songs/one.flac";
    make_song(song, 3.0);
    set_tags(song, {{"TITLE", "Caf\xc3\xa9 Song"}, {"ARTIST", "Band"}});
    kit::QtListView* list = Open({song});
    ASSERT_NE(list, nullptr);
    const QPoint row(20, list->RowHeight() / 2);
    QHelpEvent help(QEvent::ToolTip, row, list->viewport()->mapToGlobal(row));
    QCoreApplication::sendEvent(list->viewport(), &help);
    const QString shown = QString::fromStdString(real_path(song)) + QStringLiteral("\nBand \u2013 Caf\u00e9 Song (0:03)");
    EXPECT_TRUE(pump_until([&] { return QToolTip::isVisible() && QToolTip::text() == shown; })) << QToolTip::text().toStdString();
    Picture("window-tags-tooltip.png");
}

// A long drop on the real window: the busy cursor while the walk goes on, then every song and
// the usual cursor again. The walk is held part way (past its pacer's 500th look on the stepped
// clock, one look every 16 entries) while the busy clock is put past a quarter second and the
// test looks.
TEST_F(ListOnQt, ALongDropShowsTheBusyCursorUntilItIsDone)
{
    make_folder(fDir / "album");
    for (int i = 0; i < 100; i++)
        make_file(fDir / ("album/" + std::to_string(i) + ".mp3"), "audio/mpeg");
    ASSERT_NE(Open({}), nullptr);

    BMessage drop(B_SIMPLE_DATA);
    const std::string album = real_path(fDir / "album");
    for (int i = 0; i < 600; i++) {
        entry_ref ref(album);
        drop.AddRef("refs", &ref);
    }
    int32 list = 0;
    off_display_thread([&] {
        fWindow->Lock();
        list = fWindow->SongList()->Token();
        fWindow->Unlock();
    });
    SteppedWalkClock clock;
    SteppedBusyClock busyClock;
    clock.HoldAt(600);
    BMessenger(fToken, list).SendMessage(&drop);
    auto busy = [&] { return fDisplay->WindowWidget(fToken)->cursor().shape() == Qt::WaitCursor; };
    ASSERT_TRUE(pump_until([&] { return clock.Holding(); }, 20000));
    busyClock.Advance(kit::kBusyAfter);
    EXPECT_TRUE(pump_until(busy, 20000));
    clock.Release();
    EXPECT_TRUE(pump_until([&] { return !busy(); }, 40000));
    int32 songs = 0;
    off_display_thread([&] {
        fWindow->Lock();
        songs = fWindow->SongList()->CountItems();
        fWindow->Unlock();
    });
    EXPECT_EQ(songs, 60000);
}

} // namespace
