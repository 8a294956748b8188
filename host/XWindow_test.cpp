// The program on a real X server (Xvfb): `tunestrand FOLDER` shows a window titled
// "Tunestrand" with the program's icon and the songs in it (a missing path beside it named on
// standard error and in an alert over the window), and closing it through the window manager's
// close message ends the program with status 0; two lines selected with the mouse move up on
// Ctrl+Up; Ctrl+P opens preferences windows that stay above the main window, and Ctrl+Q closes
// them with it and ends the program.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "IconImage.h"
#include "TestFiles.h"
#include "TestSupport.h"

// After the test headers: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "VirtualScreen.h"


namespace {

using namespace ts_test;

// The program under test: killed at the end if it is still running, so that a failed check
// never leaves it behind on a screen or in a fixture folder that is gone.
struct Child {
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Every window with that title that is on the screen.
void find_windows(Display* x, Window under, const char* title, std::vector<Window>* found)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, under, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; i++) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(x, children[i], &name) && name != nullptr) {
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(x, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found->push_back(children[i]);
            XFree(name);
        }
        find_windows(x, children[i], title, found);
    }
    if (children)
        XFree(children);
}

// The first of them, or 0.
Window find_window(Display* x, Window under, const char* title)
{
    std::vector<Window> found;
    find_windows(x, under, title, &found);
    return found.empty() ? 0 : found.front();
}

// A screen of its own, settings and runtime folders of its own, and a folder "songs" of
// typed audio files for each test; the program runs on that screen.
class ProgramOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows come and go while the tests look at them (the program's own, Qt's helpers, an
        // alert): asking about one that has just gone is no reason to end the test binary.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ASSERT_FALSE(fScreen.Name().empty()) << "Xvfb did not start";
        make_folder(fDir / "settings");
        make_folder(fDir / "songs");
    }
    // Songs of these names in songs/; their paths, in order.
    std::vector<std::string> AddSongs(const std::vector<const char*>& names)
    {
        std::vector<std::string> paths;
        for (const char* name : names) {
            paths.push_back(fDir / "songs/" + name);
            make_file(paths.back(), "audio/mpeg");
        }
        return paths;
    }
    // Starts the program with these arguments; its standard error goes to errors when given.
    void Start(std::vector<std::string> arguments, const std::string& errors = "")
    {
        fChild.pid = Spawn(std::move(arguments), errors);
    }
    pid_t Spawn(std::vector<std::string> arguments, const std::string& errors = "")
    {
        ChildEnvironment environment({"DISPLAY=" + fScreen.Name(), "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + (fDir / "settings"), "XDG_RUNTIME_DIR=" + fDir.Path()});
        arguments.insert(arguments.begin(), TUNESTRAND_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.Pointers()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Until the program has ended, within the limit; true when it ended with status 0.
    bool EndsWithStatusZero()
    {
        int status = -1;
        if (!eventually([&] { return waitpid(fChild.pid, &status, WNOHANG) == fChild.pid; },
                std::chrono::milliseconds(15000)))
            return false;
        fChild.pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Watchdog fWatchdog{std::chrono::seconds(90)};
    TempDir fDir;
    VirtualScreen fScreen;
    Child fChild;   // ended before the screen goes
};

// The icon the window gives the window manager and the task switcher, at size by size pixels
// (0xAARRGGBB), or nothing when it gives none at that size.
std::vector<uint32_t> window_icon(Display* x, Window window, unsigned long size)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<uint32_t> found;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_ICON", False), 0, 1 << 20, False, AnyPropertyType,
            &type, &format, &count, &after, &data) != Success || data == nullptr)
        return found;
    // Width, height, then the pixels, for each size in turn; 32-bit items come as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count && found.empty();) {
        const unsigned long width = items[at], height = items[at + 1];
        if (width == size && height == size && at + 2 + width * height <= count) {
            for (unsigned long i = 0; i < width * height; i++)
                found.push_back(static_cast<uint32_t>(items[at + 2 + i]));
        }
        at += 2 + width * height;
    }
    XFree(data);
    return found;
}

// The window manager's close box: its delete message.
void close_window(Display* x, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
}

// The program's window once it is mapped, or 0.
Window wait_for_window(Display* x)
{
    Window window = 0;
    XWindowAttributes attributes{};
    eventually([&] {
        window = find_window(x, DefaultRootWindow(x), "Tunestrand");
        return window != 0 && XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
    }, std::chrono::milliseconds(30000));
    return attributes.map_state == IsViewable ? window : 0;
}

void save_screen(const std::string& screen, const std::string& name)
{
    std::string shot = "import -display " + screen + " -window root " + TS_FIXTURE_ROOT + "/" + name;
    EXPECT_EQ(std::system(shot.c_str()), 0);
}

// Twenty programs started at once on one server: each shows its window, or ends with its own
// message and status 1 when Qt cannot connect after the program's own check of the server;
// then the server goes away, and each ends with its own message and status 1, never by Qt's
// abort. (A server that goes away while Qt is still setting up its connection can crash Qt
// itself, so the server goes once every program has its window or has ended.)
TEST_F(ProgramOnX, ProgramsStartedAtOnceEndCleanlyWhenTheServerGoes)
{
    AddSongs({"Alpha.mp3"});
    constexpr int kPrograms = 20;
    Child children[kPrograms];
    for (int i = 0; i < kPrograms; i++)
        children[i].pid = Spawn({fDir / "songs"}, fDir / ("errors-" + std::to_string(i)));
    int status[kPrograms];
    bool ended[kPrograms] = {};
    Display* x = XOpenDisplay(fScreen.Name().c_str());
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(eventually([&] {
        int running = 0;
        for (int i = 0; i < kPrograms; i++) {
            if (!ended[i] && waitpid(children[i].pid, &status[i], WNOHANG) == children[i].pid)
                ended[i] = true;
            running += !ended[i];
        }
        std::vector<Window> found;
        find_windows(x, DefaultRootWindow(x), "Tunestrand", &found);
        return static_cast<int>(found.size()) >= running;
    }, std::chrono::milliseconds(60000)));
    XCloseDisplay(x);
    fScreen.Stop();
    int wentAway = 0;
    for (int i = 0; i < kPrograms; i++) {
        SCOPED_TRACE("program " + std::to_string(i));
        if (!ended[i]) {
            ASSERT_TRUE(eventually([&] { return waitpid(children[i].pid, &status[i], WNOHANG) == children[i].pid; },
                std::chrono::milliseconds(30000)));
        }
        children[i].pid = -1;
        ASSERT_TRUE(WIFEXITED(status[i])) << "ended by signal " << WTERMSIG(status[i]);
        EXPECT_TRUE(WEXITSTATUS(status[i]) == 0 || WEXITSTATUS(status[i]) == 1) << WEXITSTATUS(status[i]);
        if (WEXITSTATUS(status[i]) != 1)
            continue;
        const std::string errors = read_file(fDir / ("errors-" + std::to_string(i)));
        const bool gone = errors.find("tunestrand: the X server went away") != std::string::npos;
        EXPECT_TRUE(gone || errors.find("tunestrand: cannot open the window: no X server answers") != std::string::npos)
            << errors;
        wentAway += gone;
    }
    RecordProperty("went_away", wentAway);
}

TEST_F(ProgramOnX, ShowsTheSongsAndEndsWhenClosed)
{
    AddSongs({"Alpha.mp3", "Bravo.mp3", "Charlie.mp3"});
    // A path that names nothing is reported and the window opens with the rest.
    const std::string missing = fDir / "no-such-song.mp3", errors = fDir / "stderr";
    Start({missing, fDir / "songs"}, errors);

    Display* x = XOpenDisplay(fScreen.Name().c_str());
    ASSERT_NE(x, nullptr);
    // The main window, and the alert that names the missing path on top of it.
    Window window = 0, alert = 0;
    EXPECT_TRUE(eventually([&] {
        std::vector<Window> found;
        find_windows(x, DefaultRootWindow(x), "Tunestrand", &found);
        for (Window w : found) {
            XWindowAttributes a{};
            XGetWindowAttributes(x, w, &a);
            (a.width == 451 && a.height == 251 ? window : alert) = w;
        }
        return window != 0 && alert != 0;
    }, std::chrono::milliseconds(30000)));
    ASSERT_NE(window, 0u) << "no window titled Tunestrand of 451 by 251";
    ASSERT_NE(alert, 0u) << "no alert naming the missing path";

    // The icon in the title bar and the task switcher is the program's own.
    EXPECT_EQ(window_icon(x, window, 32), icon_pixels(32));
    // The other sizes too (their half-transparent edges come back rounded through Qt).
    for (unsigned long size : {16ul, 48ul, 128ul})
        EXPECT_EQ(window_icon(x, window, size).size(), size * size) << size;

    // The list's first rows hold dark text on the light list background.
    int darkPixels = 0;
    EXPECT_TRUE(eventually([&] {
        XImage* image = XGetImage(x, window, 12, 30, 400, 48, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        darkPixels = 0;
        for (int py = 0; py < 48; py++) {
            for (int px = 0; px < 400; px++) {
                unsigned long pixel = XGetPixel(image, px, py);
                int luminance = ((pixel >> 16 & 0xff) + (pixel >> 8 & 0xff) + (pixel & 0xff)) / 3;
                darkPixels += luminance < 100;
            }
        }
        XDestroyImage(image);
        return darkPixels > 100;
    }, std::chrono::milliseconds(10000))) << darkPixels << " dark pixels in the list";

    // Save a picture of the screen beside the fixtures, for a person to look at.
    save_screen(fScreen.Name(), "program-on-x.png");

    // The alert goes first (the window waits for it), then the window by its close box.
    close_window(x, alert);
    EXPECT_TRUE(eventually([&] {
        std::vector<Window> found;
        find_windows(x, DefaultRootWindow(x), "Tunestrand", &found);
        return found.size() == 1;
    }, std::chrono::milliseconds(10000))) << "the alert did not close";
    close_window(x, window);

    EXPECT_TRUE(EndsWithStatusZero()) << "the program did not end well after its window was closed";
    EXPECT_EQ(read_file(errors).rfind("tunestrand: " + missing + ": No such file or directory\n", 0), 0u)
        << read_file(errors);
    XCloseDisplay(x);
}

// The pixels of a band of the window, row by row.
std::vector<unsigned long> pixels(Display* x, Window window, int left, int top, int width, int height)
{
    std::vector<unsigned long> all;
    XImage* image = XGetImage(x, window, left, top, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return all;
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++)
            all.push_back(XGetPixel(image, px, py));
    }
    XDestroyImage(image);
    return all;
}

// The first and last y, in the window, of the column x's highlighted (selection blue) run.
std::pair<int, int> highlighted(Display* x, Window window, int column, int top, int height)
{
    std::vector<unsigned long> line = pixels(x, window, column, top, 1, height);
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(line.size()); i++) {
        const int red = line[i] >> 16 & 0xff, blue = line[i] & 0xff;
        if (blue > red + 60) {
            if (first < 0)
                first = top + i;
            last = top + i;
        }
    }
    return {first, last};
}

// Input as a person gives it, through the XTest extension: the pointer to a point of the
// window, a press of the primary button, keys by their symbols.
class Hands {
public:
    Hands(Display* x, Window window) : fX(x), fWindow(window) {}
    void Click(int windowX, int windowY, bool withControl = false)
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(fX, fWindow, DefaultRootWindow(fX), windowX, windowY, &rootX, &rootY, &child);
        XTestFakeMotionEvent(fX, DefaultScreen(fX), rootX, rootY, 0);
        if (withControl)
            Key(XK_Control_L, true);
        XTestFakeButtonEvent(fX, 1, True, 0);
        XTestFakeButtonEvent(fX, 1, False, 0);
        if (withControl)
            Key(XK_Control_L, false);
        XFlush(fX);
    }
    void Key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(fX, XKeysymToKeycode(fX, symbol), down ? True : False, 0);
        XFlush(fX);
    }
    // A key typed with the modifiers held (XK_Control_L, XK_Shift_L ...).
    void Type(KeySym symbol, std::initializer_list<KeySym> held = {})
    {
        for (KeySym modifier : held)
            Key(modifier, true);
        Key(symbol, true);
        Key(symbol, false);
        for (KeySym modifier : held)
            Key(modifier, false);
    }
    // The primary button pressed at a point of the window, the pointer moved in small steps to a
    // point of the screen (as a hand moves, so that the toolkit sees a drag), picture taken
    // there when asked, and the button let go.
    void Drag(int windowX, int windowY, int rootToX, int rootToY, const std::function<void()>& beforeRelease = {})
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(fX, fWindow, DefaultRootWindow(fX), windowX, windowY, &rootX, &rootY, &child);
        XTestFakeMotionEvent(fX, DefaultScreen(fX), rootX, rootY, 0);
        XTestFakeButtonEvent(fX, 1, True, 0);
        XFlush(fX);
        constexpr int kSteps = 30;
        for (int step = 1; step <= kSteps; step++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XTestFakeMotionEvent(fX, DefaultScreen(fX), rootX + (rootToX - rootX) * step / kSteps,
                rootY + (rootToY - rootY) * step / kSteps, 0);
            XFlush(fX);
        }
        // The toolkit answers the last move before the button comes up.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (beforeRelease)
            beforeRelease();
        XTestFakeButtonEvent(fX, 1, False, 0);
        XFlush(fX);
    }
    // The point of the screen a point of the window is at.
    std::pair<int, int> OnScreen(int windowX, int windowY) const
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(fX, fWindow, DefaultRootWindow(fX), windowX, windowY, &rootX, &rootY, &child);
        return {rootX, rootY};
    }

private:
    Display* fX;
    Window fWindow;
};

// The window's list as the tests on it read it: the lines' band from a click on the first, the
// pixels of lines, and waits until exactly the lines first..last show selected (none: -1, -1).
class ShownList {
public:
    ShownList(Display* x, Window window, Hands& hands) : fX(x), fWindow(window), fHands(hands) {}
    bool Measure()
    {
        std::pair<int, int> band;
        const bool found = eventually([&] {
            fHands.Click(kColumn, 32);
            band = highlighted(fX, fWindow, kColumn, kScanTop, kScanHeight);
            return band.first >= 0;
        }, std::chrono::milliseconds(10000));
        fTop = band.first;
        fLine = band.second - band.first + 1;
        return found && fLine > 8;
    }
    int Middle(int line) const { return fTop + line * fLine + fLine / 2; }
    int Top(int line) const { return fTop + line * fLine; }
    std::vector<unsigned long> Lines(int first, int count) const
    {
        return pixels(fX, fWindow, 12, fTop + first * fLine, 400, count * fLine);
    }
    bool ShownAs(int first, int last) const
    {
        const std::pair<int, int> expected = first < 0 ? std::pair<int, int>(-1, -1)
                                                       : std::pair<int, int>(fTop + first * fLine, fTop + (last + 1) * fLine - 1);
        return eventually([&] { return highlighted(fX, fWindow, kColumn, kScanTop, kScanHeight) == expected; },
            std::chrono::milliseconds(10000));
    }

    static constexpr int kColumn = 380, kScanTop = 18, kScanHeight = 150;

private:
    Display* fX;
    Window fWindow;
    Hands& fHands;
    int fTop = 0, fLine = 0;
};

// The program's window from a connection of the test's own, closed with it whatever the
// outcome: hands to work the window, and its list, measured.
struct ShownWindow {
    explicit ShownWindow(const std::string& screen) : x(XOpenDisplay(screen.c_str())) {}
    ~ShownWindow()
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }
    // Empty once the window is up and a click shows its first line selected, else what failed.
    std::string Open()
    {
        if (x == nullptr)
            return "cannot connect to the screen";
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(x, &event, &error, &major, &minor))
            return "Xvfb without XTest";
        window = wait_for_window(x);
        if (window == 0)
            return "no window titled Tunestrand";
        hands.emplace(x, window);
        list.emplace(x, window, *hands);
        return list->Measure() ? "" : "a click on the list selects nothing";
    }

    Display* x;
    Window window = 0;
    std::optional<Hands> hands;
    std::optional<ShownList> list;
};

TEST_F(ProgramOnX, CtrlUpMovesTwoSelectedLinesUp)
{
    AddSongs({"Alpha.mp3", "Bravo.mp3", "Charlie.mp3", "Delta.mp3"});
    Start({fDir / "songs"});
    ShownWindow shown(fScreen.Name());
    ASSERT_EQ(shown.Open(), "");
    Hands& hands = *shown.hands;
    ShownList& list = *shown.list;

    // The second and third lines selected.
    hands.Click(ShownList::kColumn, list.Middle(1));
    hands.Click(ShownList::kColumn, list.Middle(2), true);
    ASSERT_TRUE(list.ShownAs(1, 2)) << "the mouse did not select the second and third lines";
    const std::vector<unsigned long> first = list.Lines(0, 1), second = list.Lines(1, 1), third = list.Lines(2, 1),
                                     fourth = list.Lines(3, 1);
    save_screen(fScreen.Name(), "move-up-before.png");

    hands.Key(XK_Control_L, true);
    hands.Key(XK_Up, true);
    hands.Key(XK_Up, false);
    hands.Key(XK_Control_L, false);
    ASSERT_TRUE(list.ShownAs(0, 1)) << "the selection did not move up";
    save_screen(fScreen.Name(), "move-up-after.png");
    // The selected lines, each drawn as before, now stand first; the line above them follows.
    EXPECT_TRUE(list.Lines(0, 1) == second);
    EXPECT_TRUE(list.Lines(1, 1) == third);
    EXPECT_TRUE(list.Lines(2, 1) == first);
    EXPECT_TRUE(list.Lines(3, 1) == fourth);
}

// Select All, Delete, Undo and Redo by their keys: every line and the selection come back, and
// go again.
TEST_F(ProgramOnX, CtrlADeleteThenUndoAndRedoByKeys)
{
    Start(AddSongs({"Alpha.mp3", "Bravo.mp3", "Charlie.mp3", "Delta.mp3"}));
    ShownWindow shown(fScreen.Name());
    ASSERT_EQ(shown.Open(), "");
    Hands& hands = *shown.hands;
    ShownList& list = *shown.list;

    hands.Type(XK_a, {XK_Control_L});
    ASSERT_TRUE(list.ShownAs(0, 3)) << "Ctrl+A did not select every line";
    const std::vector<unsigned long> all = list.Lines(0, 4);
    save_screen(fScreen.Name(), "undo-1-all-selected.png");
    hands.Type(XK_Delete);
    ASSERT_TRUE(list.ShownAs(-1, -1)) << "Delete left lines selected";
    EXPECT_TRUE(eventually([&] { return list.Lines(0, 4) != all; }, std::chrono::milliseconds(10000)));
    save_screen(fScreen.Name(), "undo-2-deleted.png");
    hands.Type(XK_z, {XK_Control_L});
    ASSERT_TRUE(list.ShownAs(0, 3)) << "Ctrl+Z did not bring the lines back selected";
    EXPECT_TRUE(eventually([&] { return list.Lines(0, 4) == all; }, std::chrono::milliseconds(10000)))
        << "the lines came back otherwise";
    save_screen(fScreen.Name(), "undo-3-undone.png");
    hands.Type(XK_z, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(list.ShownAs(-1, -1)) << "Ctrl+Shift+Z did not empty the list again";
    EXPECT_TRUE(eventually([&] { return list.Lines(0, 4) != all; }, std::chrono::milliseconds(10000)));
    save_screen(fScreen.Name(), "undo-4-redone.png");
}

// Two lines dragged from the top and let go below the fifth move there, still selected; a line
// shows where they will land while they are dragged.
TEST_F(ProgramOnX, TwoLinesDraggedFromTheTopBelowTheFifth)
{
    Start(AddSongs({"Alpha.mp3", "Bravo.mp3", "Charlie.mp3", "Delta.mp3", "Echo.mp3", "Foxtrot.mp3"}));
    ShownWindow shown(fScreen.Name());
    ASSERT_EQ(shown.Open(), "");
    Hands& hands = *shown.hands;
    ShownList& list = *shown.list;
    hands.Click(ShownList::kColumn, list.Middle(1), true);
    ASSERT_TRUE(list.ShownAs(0, 1));
    std::vector<std::vector<unsigned long>> before;
    for (int line = 0; line < 6; line++)
        before.push_back(list.Lines(line, 1));

    const auto [toX, toY] = hands.OnScreen(ShownList::kColumn, list.Top(5) + 2);
    hands.Drag(ShownList::kColumn, list.Middle(0), toX, toY, [&] { save_screen(fScreen.Name(), "drag-line.png"); });
    ASSERT_TRUE(list.ShownAs(3, 4)) << "the two lines are not selected below the fifth";
    save_screen(fScreen.Name(), "drag-moved.png");
    // Each line drawn as before, in the new order.
    const int order[] = {2, 3, 4, 0, 1, 5};
    for (int line = 0; line < 6; line++)
        EXPECT_TRUE(list.Lines(line, 1) == before[static_cast<size_t>(order[line])]) << "line " << line;
}

// "tr" typed selects the first song whose file name begins with "Tr".
TEST_F(ProgramOnX, TypingTrSelectsTheFirstTrSong)
{
    Start(AddSongs({"Alpha.mp3", "Tango.mp3", "Bravo.mp3", "Trio.mp3", "Tremolo.mp3"}));
    ShownWindow shown(fScreen.Name());
    ASSERT_EQ(shown.Open(), "");
    Hands& hands = *shown.hands;
    ShownList& list = *shown.list;
    // Nothing selected: a click below the lines.
    hands.Click(ShownList::kColumn, list.Middle(8));
    ASSERT_TRUE(list.ShownAs(-1, -1));
    hands.Type(XK_t);
    hands.Type(XK_r);
    EXPECT_TRUE(list.ShownAs(3, 3)) << "\"tr\" did not select Trio";
    save_screen(fScreen.Name(), "typed-tr.png");
}

// Percent-encoded as a file manager reads it: every byte but letters, digits, "-._~" and "/".
std::string file_uri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// The selected songs dragged out of the window onto another program's window arrive there as
// text/uri-list, byte for byte, odd names and all.
TEST_F(ProgramOnX, SongsDraggedOutArriveAsTheirUrisByteForByte)
{
    const std::vector<std::string> names = {"odd name #1 100%.mp3", "caf\xe9 \xff.mp3", "plain.mp3"};
    std::vector<std::string> songs;
    for (const std::string& name : names) {
        make_file(fDir / "songs/" + name, "audio/mpeg");
        songs.push_back(fDir / "songs/" + name);
    }
    Start(songs);
    // The drop target, at the screen's top left, clear of the window in the middle.
    const std::string record = fDir / "dropped";
    Child target;
    {
        ChildEnvironment environment({"DISPLAY=" + fScreen.Name(), "QT_QPA_PLATFORM=xcb"});
        std::string program = DROP_TARGET, file = record;
        char* argv[] = {program.data(), file.data(), nullptr};
        ASSERT_EQ(posix_spawn(&target.pid, argv[0], nullptr, nullptr, argv, environment.Pointers()), 0);
    }
    ShownWindow shown(fScreen.Name());
    ASSERT_EQ(shown.Open(), "");
    Hands& hands = *shown.hands;
    ShownList& list = *shown.list;
    ASSERT_TRUE(eventually([&] { return find_window(shown.x, DefaultRootWindow(shown.x), "Drop Target") != 0; },
        std::chrono::milliseconds(30000))) << "the drop target did not show";
    hands.Click(ShownList::kColumn, list.Middle(1), true);
    ASSERT_TRUE(list.ShownAs(0, 1));

    hands.Drag(ShownList::kColumn, list.Middle(0), 100, 100, [&] { save_screen(fScreen.Name(), "drag-out.png"); });
    ASSERT_TRUE(eventually([&] { return access(record.c_str(), F_OK) == 0; }, std::chrono::milliseconds(15000)))
        << "nothing was dropped on the target";
    EXPECT_EQ(read_file(record), file_uri(real_path(songs[0])) + "\r\n" + file_uri(real_path(songs[1])) + "\r\n");
    // A copy: the songs stay where they are, and in the list.
    EXPECT_EQ(access(songs[0].c_str(), F_OK), 0);
    EXPECT_TRUE(list.ShownAs(0, 1));
}

std::vector<Window> preferences_windows(Display* x)
{
    std::vector<Window> found;
    find_windows(x, DefaultRootWindow(x), "Tunestrand Preferences", &found);
    return found;
}

// The atoms of a window's ATOM-list property.
std::vector<Atom> atoms_of(Display* x, Window window, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 64, False, XA_ATOM, &type, &format, &count,
            &after, &data) == Success && data != nullptr) {
        atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    }
    if (data)
        XFree(data);
    return atoms;
}

TEST_F(ProgramOnX, CtrlPOpensPreferencesWindowsAboveTheMainWindowAndCtrlQEndsItAll)
{
    AddSongs({"Alpha.mp3"});
    Start({fDir / "songs"});
    Display* x = XOpenDisplay(fScreen.Name().c_str());
    ASSERT_NE(x, nullptr);
    const Window window = wait_for_window(x);
    ASSERT_NE(window, 0u) << "no window titled Tunestrand";
    Hands hands(x, window);
    // Keys go where the pointer is: on the main window's icon, clear of where the preferences
    // windows open.
    hands.Click(20, 240);
    auto press = [&](KeySym key) {
        hands.Key(XK_Control_L, true);
        hands.Key(key, true);
        hands.Key(key, false);
        hands.Key(XK_Control_L, false);
    };

    press(XK_p);
    ASSERT_TRUE(eventually([&] { return preferences_windows(x).size() == 1; }, std::chrono::milliseconds(10000)))
        << "Ctrl+P opened no preferences window";
    press(XK_p);
    ASSERT_TRUE(eventually([&] { return preferences_windows(x).size() == 2; }, std::chrono::milliseconds(10000)))
        << "a second Ctrl+P opened no second window";

    const Atom utility = XInternAtom(x, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    for (Window prefs : preferences_windows(x)) {
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(x, prefs, &owner));
        EXPECT_EQ(owner, window) << "not kept above the main window";
        std::vector<Atom> types = atoms_of(x, prefs, "_NET_WM_WINDOW_TYPE");
        EXPECT_NE(std::find(types.begin(), types.end(), utility), types.end()) << "not a utility window";
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x, prefs, &attributes));
        EXPECT_EQ(attributes.width, 301);
        EXPECT_GE(attributes.height, 146);
    }
    save_screen(fScreen.Name(), "preferences-on-x.png");

    press(XK_q);
    EXPECT_TRUE(EndsWithStatusZero()) << "the program did not end well after Ctrl+Q";
    EXPECT_TRUE(preferences_windows(x).empty());
    XCloseDisplay(x);
}

} // namespace
