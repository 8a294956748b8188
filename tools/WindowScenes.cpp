// Renders the main window to PNG files for people to look at: at its opening size, resized,
// with the list's context menu open, with the about box over it, with a preferences window
// opened over it, and the collecting window of a long first filling. Run on Qt's offscreen
// platform:
//   tunestrand-scenes OUT_DIR SAMPLE_FOLDER [SCENE...]  (scenes: window resized menu about preferences collecting)
#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "Commands.h"
#include "Display.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "Messenger.h"
#include "PlayWindow.h"
#include "QtDisplay.h"
#include "QtTestSupport.h"
#include "SongListView.h"

namespace {

using kit::QtDisplay;

void settle(int milliseconds = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(const QPixmap& picture, const std::string& path)
{
    if (!picture.save(QString::fromLocal8Bit(path.c_str()), "PNG")) {
        std::fprintf(stderr, "tunestrand-scenes: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The window's picture with another top-level window of the program drawn over it where that
// one stands on the screen.
QPixmap drawn_over(QWidget* window, QWidget* top)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(window->mapFromGlobal(top->pos()), top->grab());
    return picture;
}

// A main window on the sample folder, shown and drawn, with the second and fourth songs
// selected so that the selection shows.
PlayWindow* open_window(QtDisplay& display, const std::string& sample)
{
    const BRect screen = display.ScreenFrame();
    const float left = (screen.right - 450) / 2, top = (screen.bottom - 250) / 2;
    auto* window = new PlayWindow(BRect(left, top, left + 450, top + 250));
    window->AddSongs(entry_ref(sample));
    window->SongList()->Select(1);
    window->SongList()->Select(3, true);
    // Qt's thread may not take a window's lock: what a window's thread would do is done on one.
    ts_test::off_display_thread([window] { window->Show(); });
    settle();
    return window;
}

// Without asking the window, so that it stores no frame and every scene opens at the same size.
void close_window(PlayWindow* window)
{
    ts_test::off_display_thread([window] {
        window->Lock();
        window->Quit();
    });
    settle(200);
}

bool scene_window(QtDisplay& display, PlayWindow* window, const std::string& out)
{
    QWidget* widget = display.WindowWidget(window->LooperToken());
    return widget && save(widget->grab(), out + "/tunestrand-window.png");
}

bool scene_resized(QtDisplay& display, PlayWindow* window, const std::string& out)
{
    ts_test::off_display_thread([window] {
        window->Lock();
        window->ResizeTo(700, 300);
        window->Unlock();
    });
    settle();
    QWidget* widget = display.WindowWidget(window->LooperToken());
    return widget && save(widget->grab(), out + "/tunestrand-resized.png");
}

// The context menu opened by a right-button press on the sixth line, drawn over the window
// where it opens.
bool scene_menu(QtDisplay& display, PlayWindow* window, const std::string& out)
{
    const float row = display.GetMetrics().listRowHeight;
    BMessage press(B_MOUSE_DOWN);
    press.AddPoint("where", BPoint(120, row * 5 + row / 2));
    press.AddInt32("buttons", B_SECONDARY_MOUSE_BUTTON);
    press.AddInt32("modifiers", 0);
    press.AddInt32("clicks", 1);
    BMessenger(window->LooperToken(), window->SongList()->Token()).SendMessage(&press);
    settle();

    QWidget* widget = display.WindowWidget(window->LooperToken());
    if (widget == nullptr)
        return false;
    QMenu* menu = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMenu*>(top); candidate && candidate->isVisible())
            menu = candidate;
    }
    if (menu == nullptr) {
        std::fprintf(stderr, "tunestrand-scenes: the context menu did not open\n");
        return false;
    }
    QPixmap picture = drawn_over(widget, menu);
    menu->hide();
    return save(picture, out + "/tunestrand-menu.png");
}

// The about box, drawn over the window where it opens, then dismissed with "Cool".
bool scene_about(QtDisplay& display, PlayWindow* window, const std::string& out)
{
    window->PostMessage(kAbout);
    settle();
    QWidget* widget = display.WindowWidget(window->LooperToken());
    QMessageBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(top); candidate && candidate->isVisible())
            box = candidate;
    }
    if (widget == nullptr || box == nullptr) {
        std::fprintf(stderr, "tunestrand-scenes: the about box did not open\n");
        return false;
    }
    const bool saved = save(drawn_over(widget, box), out + "/tunestrand-about.png");
    box->buttons().front()->click();
    settle(200);
    return saved;
}

// The visible top-level widget holding a label that begins with text; null while none does.
QWidget* window_showing(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QLabel* label : top->findChildren<QLabel*>()) {
            if (label->text().startsWith(text))
                return top;
        }
    }
    return nullptr;
}

// The start on a selection that takes seconds to walk (the sample folder, selected many
// times over): the collecting window once its count has grown, then its Cancel, which opens
// the main window on what was found.
bool scene_collecting(const std::string& sample, const std::string& out)
{
    BMessage selection(B_REFS_RECEIVED);
    for (int i = 0; i < 100000; i++) {
        entry_ref ref(sample);
        selection.AddRef("refs", &ref);
    }
    std::thread caller([&] { process_refs(entry_ref(sample), &selection, nullptr); });
    const QString collecting = QString::fromUtf8("Collecting songs\xe2\x80\xa6");
    QWidget* progress = nullptr;
    for (int waited = 0; progress == nullptr && waited < 100; waited++) {
        settle(50);
        progress = window_showing(collecting);
    }
    bool saved = false;
    if (progress == nullptr) {
        std::fprintf(stderr, "tunestrand-scenes: the collecting window did not open\n");
    } else {
        settle(600);
        saved = save(progress->grab(), out + "/tunestrand-collecting.png");
        if (auto* cancel = progress->findChild<QPushButton*>())
            cancel->click();
    }
    // The main window, once it is open, is closed by its close box.
    for (int waited = 0; waited < 200; waited++) {
        settle(50);
        if (QWidget* main = window_showing(QStringLiteral("Tunestrand 1.2"))) {
            main->close();
            break;
        }
    }
    for (int waited = 0; waited < 200 && window_showing(QStringLiteral("Tunestrand 1.2")) != nullptr; waited++)
        settle(50);
    caller.join();
    return saved;
}

// The preferences window that "Preferences..." opens, alone and drawn where it stands over the
// main window. It is closed through its close box before the main window goes.
bool scene_preferences(QtDisplay& display, PlayWindow* window, const std::string& out)
{
    window->PostMessage(kOpenPreferences);
    settle();
    QWidget* widget = display.WindowWidget(window->LooperToken());
    QWidget* prefs = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Tunestrand Preferences"))
            prefs = top;
    }
    if (widget == nullptr || prefs == nullptr) {
        std::fprintf(stderr, "tunestrand-scenes: the preferences window did not open\n");
        return false;
    }
    const bool saved = save(prefs->grab(), out + "/tunestrand-preferences.png")
        && save(drawn_over(widget, prefs), out + "/tunestrand-preferences-over.png");
    prefs->close();
    settle(200);
    return saved;
}

struct Scene {
    const char* name;
    std::function<bool(QtDisplay&, PlayWindow*, const std::string&)> render;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tunestrand-scenes OUT_DIR SAMPLE_FOLDER [window|resized|menu|about|preferences|collecting...]\n");
        return 2;
    }
    const std::string out = argv[1], sample = argv[2];
    std::vector<std::string> wanted(argv + 3, argv + argc);
    int qtArgc = 1;
    QtDisplay display(qtArgc, argv);
    kit::set_display(&display);

    const Scene scenes[] = {{"window", scene_window}, {"resized", scene_resized}, {"menu", scene_menu},
        {"about", scene_about}, {"preferences", scene_preferences}};
    int failed = 0;
    for (const Scene& scene : scenes) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end())
            continue;
        PlayWindow* window = open_window(display, sample);
        failed += !scene.render(display, window, out);
        close_window(window);
    }
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), "collecting") != wanted.end())
        failed += !scene_collecting(sample, out);
    kit::set_display(nullptr);
    return failed == 0 ? 0 : 1;
}
