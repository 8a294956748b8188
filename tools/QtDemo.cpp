// tunestrand-qt-demo: renders demonstration windows of the Qt display to PNG files, so that a
// person can look at what the display draws. Usage: tunestrand-qt-demo OUT_DIR [SCENE...];
// with no scene named, every scene is rendered. Run it on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Palette.h"
#include "QtDisplay.h"

using namespace kit;

namespace {

// Lets the queued display calls and the resulting paints happen.
void settle()
{
    // There is no signal that a window has finished drawing, so this simply gives the event loop
    // twenty turns. The sleeps alone make that at least 100 ms (20 times 5), and one turn may
    // handle events that an earlier one caused. The scenes look for widgets and grab them only
    // after a call to this.
    for (int i = 0; i < 20; i++) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The image format follows from the path's suffix, and the folder must exist already, which main
// sees to. Paths written go to standard output and errors to standard error, so the output is a
// plain list of the pictures made.
bool save(const QPixmap& picture, const QString& path)
{
    if (!picture.save(path)) {
        std::fprintf(stderr, "tunestrand-qt-demo: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}

// A menu is a window of its own: it is drawn over the window's picture where it opened.
bool save_with_menu(QWidget* window, QMenu* menu, QPoint at, const QString& path)
{
    QPixmap picture = window->grab();
    {
        // The painter lives in a block of its own so that it has ended before the picture is
        // saved.
        QPainter painter(&picture);
        painter.drawPixmap(at, menu->grab());
    }
    // Hidden only after it has been grabbed, and whether or not the save succeeds, so that no
    // popup stays open into the next scene.
    menu->hide();
    return save(picture, path);
}

// The frame is in the parent's coordinates. A parent of 0 is what the views placed directly in the
// window use. Fields not set here keep the defaults of ViewState.
ViewState view(int32 token, int32 parent, ViewKind kind, BRect frame, std::string label = {})
{
    ViewState state;
    state.token = token;
    state.parent = parent;
    state.kind = kind;
    state.frame = frame;
    state.label = std::move(label);
    return state;
}

MenuItemState item(int32 token, std::string label, uint32 shortcut = 0, uint32 modifiers = 0)
{
    MenuItemState state;
    state.token = token;
    state.label = std::move(label);
    state.shortcut = shortcut;
    state.modifiers = modifiers;
    return state;
}

MenuItemState separator()
{
    MenuItemState state;
    state.separator = true;
    return state;
}

// A 32 by 32 picture in the kit's palette: a page with a note, grey all around.
std::shared_ptr<const std::vector<uint32>> icon_pixels()
{
    // Packs a palette colour as 0xAARRGGBB: alpha 255, red 1, green 2, blue 3 gives 0xFF010203.
    // The casts come before the shifts because an 8-bit value would otherwise be shifted as a
    // signed int, which 255 << 24 does not fit.
    auto argb = [](uint8 index) {
        rgb_color c = cmap8_color(index);
        return (uint32(c.alpha) << 24) | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
    };
    std::vector<uint32> pixels(32 * 32, argb(27));
    // The page covers columns 6 to 25 and rows 3 to 28, with a border one pixel wide. Pixels are
    // stored row by row, so column 6 of row 3 is element 3 * 32 + 6 = 102.
    for (int y = 3; y < 29; y++) {
        for (int x = 6; x < 26; x++)
            pixels[y * 32 + x] = (x == 6 || x == 25 || y == 3 || y == 28) ? argb(255) : argb(31);
    }
    // The note is painted over the page, so it has to come after it: first the stem in column 18,
    // then the flag to its right along row 9, then the head as a block of 6 by 5 pixels at the
    // stem's lower left.
    for (int y = 9; y < 22; y++)
        pixels[y * 32 + 18] = argb(253);
    for (int x = 18; x < 22; x++)
        pixels[9 * 32 + x] = argb(253);
    for (int y = 19; y < 24; y++) {
        for (int x = 12; x < 18; x++)
            pixels[y * 32 + x] = argb(253);
    }
    return std::make_shared<const std::vector<uint32>>(std::move(pixels));
}

// Every view kind in one window, laid out the way the kit lays out the main window.
constexpr int32 kWindow = 1001;
// These tokens tie the views together: a child names its parent by one, and the scenes find the
// menu bar and the list again by theirs.
constexpr int32 kBackground = 2, kMenuBar = 3, kScroll = 4, kList = 5, kIcon = 6, kTitle = 7, kSubtitle = 8,
                kPlay = 9, kCancel = 10, kSave = 11, kCheck = 12, kText = 13;

// Builds the whole window as plain state, hands it to the display in one call and waits for it to
// appear. Four of the scenes start from it, all under the same window token, so main closes the
// window between scenes.
void open_views_window(QtDisplay& display)
{
    Metrics m = display.GetMetrics();
    // The background starts 18 below the window's top and is as high as the window, so its last 18
    // units hang below the edge. b, here 292, is therefore the lowest visible position in the
    // background's own coordinates, and the controls are placed upwards from it.
    const float W = 450, H = 310, b = H - 18;
    WindowState window;
    window.token = kWindow;
    window.title = "Tunestrand";
    window.frame = BRect(40.5f, 40.5f, 40.5f + W, 40.5f + H);
    window.flags = B_NOT_ZOOMABLE;

    std::vector<ViewState> views;
    ViewState background = view(kBackground, 0, ViewKind::Plain, BRect(0, 18, W, H + 18));
    background.viewColor = ui_color(B_PANEL_BACKGROUND_COLOR);
    background.hasViewColor = true;
    views.push_back(background);

    ViewState bar = view(kMenuBar, 0, ViewKind::MenuBar, BRect(0, 0, W, m.menuBarHeight));
    MenuItemState file = item(100, "File");
    file.items = {item(101, "About Tunestrand"), item(102, "Preferences...", 'P'), separator(), item(103, "Quit", 'Q')};
    MenuItemState playlist = item(110, "Playlist");
    playlist.items = {item(111, "Move Up", B_UP_ARROW), item(112, "Move Down", B_DOWN_ARROW), item(113, "Remove"),
        item(114, "Clear All", 'L'), separator(), item(115, "Sort By Path", 'T'),
        item(116, "Sort By Title", 'T', B_SHIFT_KEY), item(117, "Randomize", 'R'), separator(),
        item(118, "Play Selected", 'Y')};
    bar.menus = {file, playlist};

    BRect list(10, 10, W - 24, b - 90);
    float edge = m.fancyBorder;
    // The scroll view is the list's frame grown by the border on every side and by the scroll bar
    // on the right only. The list is (10, 10, 426, 202); a border of 2 and a bar of 14 would give
    // (8, 8, 442, 204).
    ViewState scroll = view(kScroll, kBackground, ViewKind::ScrollView,
        BRect(list.left - edge, list.top - edge, list.right + m.scrollBarWidth + edge, list.bottom + edge));
    views.push_back(scroll);
    // The same list rectangle, moved so that it starts just inside the border, because its frame
    // is now relative to the scroll view.
    ViewState rows = view(kList, kScroll, ViewKind::ListView, list.OffsetToCopy(edge, edge));
    std::vector<ListRow> lines;
    // One path holds a two-byte UTF-8 letter and another holds bytes that are not valid UTF-8, so
    // the picture shows how the list draws both. The space after each escape matters: a hex escape
    // takes in every hex digit that follows it.
    const char* paths[] = {"/home/ann/Music/Blue Train/01 Blue Train.flac", "/home/ann/Music/Blue Train/02 Moment's Notice.flac",
        "/home/ann/Music/Blue Train/03 Locomotion.flac", "/home/ann/Music/Caf\xc3\xa9 Tacuba/Eres.ogg",
        "/home/ann/Music/old/\xff\xfe latin-1 name.mp3", "/home/ann/Music/Kind of Blue/So What.mp3",
        "/home/ann/Music/Kind of Blue/Freddie Freeloader.mp3", "/home/ann/Music/Kind of Blue/Blue in Green.mp3",
        "/home/ann/Music/Kind of Blue/All Blues.mp3", "/home/ann/Music/Kind of Blue/Flamenco Sketches.mp3"};
    for (size_t i = 0; i < std::size(paths); i++)
        lines.push_back(ListRow{std::make_shared<const std::string>(paths[i]), i == 1 || i == 2});
    rows.list.rows = ListStore::Make(lines);
    rows.focused = true;
    views.push_back(rows);

    ViewState check = view(kCheck, kBackground, ViewKind::CheckBox, BRect(10, b - 80, 200, b - 80 + m.checkBoxHeight),
        "Close Window After Saving");
    check.value = 1;
    views.push_back(check);
    ViewState text = view(kText, kBackground, ViewKind::TextControl, BRect(210, b - 80, W - 10, b - 80 + m.textControlHeight));
    text.text = "/home/ann/Music/Playlists/";
    views.push_back(text);

    // Rectangles include their last pixel, so 10 to 41 is 32 pixels, the width of the bitmap.
    ViewState icon = view(kIcon, kBackground, ViewKind::Plain, BRect(10, b - 38, 41, b - 7));
    icon.bitmap = icon_pixels();
    icon.bitmapWidth = 32;
    icon.bitmapHeight = 32;
    views.push_back(icon);
    ViewState title = view(kTitle, kBackground, ViewKind::StringView, BRect(45, b - 40, W - 250, b - 15), "Tunestrand 1.2");
    title.fontSize = 20;
    views.push_back(title);
    views.push_back(view(kSubtitle, kBackground, ViewKind::StringView, BRect(45, b - 15, W - 250, b - 5),
        "Automatic Playlist Generator"));

    // Buttons grow down to the height their label needs; the default one by its margin all round.
    float bh = display.ButtonHeight("Play", 0);
    ViewState play = view(kPlay, kBackground, ViewKind::Button, BRect(W - 250, b - 33, W - 180, b - 33 + bh), "Play");
    play.enabled = false;
    views.push_back(play);
    views.push_back(view(kCancel, kBackground, ViewKind::Button, BRect(W - 160, b - 33, W - 90, b - 33 + bh), "Cancel"));
    float d = m.defaultButtonMargin;
    // The default button's frame is larger by the margin on each side, which keeps its body in
    // line with the other buttons. With a margin of 3 it runs from 367 to 443 around a body from
    // 370 to 440.
    ViewState saveButton = view(kSave, kBackground, ViewKind::Button, BRect(W - 80 - d, b - 33 - d, W - 10 + d, b - 33 + bh + d), "Save");
    saveButton.isDefault = true;
    views.push_back(saveButton);

    views.push_back(bar);
    display.OpenWindow(window, views);
    settle();
}

bool scene_views(QtDisplay& display, const QString& folder)
{
    open_views_window(display);
    QWidget* window = display.WindowWidget(kWindow);
    return window && save(window->grab(), folder + "/views.png");
}

// The window with its Playlist menu pulled down, the menu drawn over the window where it opens.
bool scene_menu(QtDisplay& display, const QString& folder)
{
    open_views_window(display);
    QWidget* window = display.WindowWidget(kWindow);
    auto* bar = qobject_cast<QMenuBar*>(display.ViewWidget(kWindow, kMenuBar));
    // The Playlist menu is the second title in the bar, so two must exist before the one at index
    // 1 is taken.
    if (!window || !bar || bar->actions().size() < 2)
        return false;
    QAction* title = bar->actions().at(1);
    QMenu* menu = title->menu();
    // One point serves twice: in window coordinates it is where the menu is painted into the
    // picture, and mapped to the screen it is where the menu opens. popup() returns at once, so
    // the scene can go on to grab the menu.
    QPoint at = bar->mapTo(window, bar->actionGeometry(title).bottomLeft());
    menu->popup(window->mapToGlobal(at));
    settle();
    return save_with_menu(window, menu, at, folder + "/views-menu.png");
}

bool scene_alert(QtDisplay& display, const QString& folder)
{
    open_views_window(display);
    AlertRequest alert;
    alert.title = "About Tunestrand";
    alert.text = "Tunestrand 1.2\nAutomatic Playlist Generator";
    alert.buttons = {"Cancel", "OK"};
    alert.type = B_INFO_ALERT;
    display.OpenAlert(kWindow, alert, [](int32) {});
    settle();
    // The alert is looked for among the application's top-level widgets: the first visible message
    // box is taken, and the scene fails if there is none.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
            bool written = save(box->grab(), folder + "/alert.png");
            // Closes the box once it has been grabbed, even if saving failed. The box is not
            // touched after this.
            box->done(0);
            return written;
        }
    }
    return false;
}

// The list's context menu, opened where a secondary click on the third row would open it.
bool scene_popup(QtDisplay& display, const QString& folder)
{
    open_views_window(display);
    QWidget* window = display.WindowWidget(kWindow);
    QWidget* list = display.ViewWidget(kWindow, kList);
    if (!window || !list)
        return false;
    PopUpRequest request;
    // The point is in the list's own coordinates. It is mapped to the window for painting and from
    // there to the screen, which is what the request is given.
    QPoint at = list->mapTo(window, QPoint(120, 40));
    QPoint global = window->mapToGlobal(at);
    request.where = BPoint(float(global.x()), float(global.y()));
    request.items = {item(201, "Move Up"), item(202, "Move Down"), item(203, "Remove"), item(204, "Play")};
    request.fontSize = 10;
    display.OpenPopUp(kWindow, request, [](int32) {});
    settle();
    // Null when no popup is open or when it is not a menu, and the scene then fails without
    // writing a picture.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && save_with_menu(window, menu, at, folder + "/popup.png");
}

// The save panel as it opens for a new playlist.
bool scene_panel(QtDisplay& display, const QString& folder)
{
    // The folder and its files are deleted when this goes out of scope, so the panel is closed
    // before the function returns.
    QTemporaryDir playlists;
    for (const char* name : {"Evening.m3u", "Road trip.m3u", "Sunday morning.m3u"}) {
        QFile file(playlists.filePath(QString::fromUtf8(name)));
        // Opening for writing is enough to create the file; the panel needs only the names, so the
        // files stay empty.
        file.open(QIODevice::WriteOnly);
    }
    PanelRequest request;
    request.mode = B_SAVE_PANEL;
    request.folder = playlists.path().toStdString();
    request.saveText = ".m3u";
    display.OpenPanel(1, request, [](const PanelAnswer&) {});
    settle();
    QWidget* panel = display.PanelWidget(1);
    bool written = panel && save(panel->grab(), folder + "/panel.png");
    display.ClosePanel(1);
    return written;
}

// A scene's render function returns false both when an expected widget is missing and when the
// picture cannot be written.
struct Scene {
    const char* name;
    std::function<bool(QtDisplay&, const QString&)> render;
};

// The order here is the order of rendering, whatever order the command line names the scenes in.
const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = {
        {"views", scene_views},
        {"menu", scene_menu},
        {"alert", scene_alert},
        {"popup", scene_popup},
        {"panel", scene_panel},
    };
    return all;
}

} // namespace

// Returns 2 when no folder is given, 1 when a scene is unknown or fails, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tunestrand-qt-demo OUT_DIR [SCENE...]\n");
        return 2;
    }
    QtDisplay display(argc, argv);
    QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // With only the folder given this range is empty, which below means every scene.
    std::vector<std::string> wanted(argv + 2, argv + argc);
    int failures = 0;
    // An unknown name is counted but stops nothing: "views foo" still writes views.png, and the
    // program then returns 1.
    for (const std::string& name : wanted) {
        if (std::none_of(scenes().begin(), scenes().end(), [&](const Scene& s) { return name == s.name; })) {
            std::fprintf(stderr, "tunestrand-qt-demo: no scene %s\n", name.c_str());
            failures++;
        }
    }
    for (const Scene& scene : scenes()) {
        // The loop goes over the known scenes and not over the names, so a scene named twice is
        // rendered once.
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end())
            continue;
        if (!scene.render(display, folder)) {
            std::fprintf(stderr, "tunestrand-qt-demo: scene %s failed\n", scene.name);
            failures++;
        }
        // The next scene may open a window under the same token, so this one is closed first and
        // the closing is given time to take effect, also after a failure.
        display.CloseWindow(kWindow);
        settle();
    }
    return failures == 0 ? 0 : 1;
}
