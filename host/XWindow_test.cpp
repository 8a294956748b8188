// The program on a real X server (Xvfb): `tunestrand FOLDER` shows a window titled
// "Tunestrand" with the songs in it (a missing path beside it named on standard error and in an
// alert over the window), and closing it through the window manager's close message ends the
// program with status 0.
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
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace ts_test;

// Starts Xvfb and stops it at the end. Xvfb's own choice of a free display (-displayfd) races
// when several start at once, so the number is chosen here, away from the usual ones, and the
// next one is tried while the server does not come up or its lock is taken.
class VirtualScreen {
public:
    VirtualScreen()
    {
        for (int attempt = 0; attempt < 20 && fName.empty(); attempt++) {
            int number = 100 + (getpid() * 7 + attempt * 13) % 800;
            if (Start(number))
                fName = ":" + std::to_string(number);
        }
    }
    ~VirtualScreen() { Stop(); }
    const std::string& Name() const { return fName; }

private:
    bool Start(int number)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        fPid = fork();
        if (fPid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number once it accepts connections, or closes the pipe by dying.
        char buffer[32] = {};
        ssize_t length = fPid > 0 ? read(fds[0], buffer, sizeof(buffer) - 1) : -1;
        close(fds[0]);
        if (length > 0 && std::atoi(buffer) == number) {
            std::string name = ":" + std::to_string(number);
            if (Display* x = XOpenDisplay(name.c_str())) {
                XCloseDisplay(x);
                return true;
            }
        }
        Stop();
        return false;
    }
    void Stop()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }

    pid_t fPid = -1;
    std::string fName;
};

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

TEST(ProgramOnX, ShowsTheSongsAndEndsWhenClosed)
{
    Watchdog watchdog(std::chrono::seconds(90));
    TempDir dir;
    make_folder(dir / "settings");
    make_folder(dir / "songs");
    for (const char* name : {"Alpha.mp3", "Bravo.mp3", "Charlie.mp3"})
        make_file(dir / "songs/" + name, "audio/mpeg");

    VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";

    std::vector<std::string> environment = {"DISPLAY=" + screen.Name(), "QT_QPA_PLATFORM=xcb",
        "XDG_CONFIG_HOME=" + (dir / "settings"), "XDG_RUNTIME_DIR=" + dir.Path()};
    for (char** e = environ; *e; e++) {
        std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0
            && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A path that names nothing is reported and the window opens with the rest.
    std::string program = TUNESTRAND_PROGRAM, folder = dir / "songs", missing = dir / "no-such-song.mp3";
    char* argv[] = {program.data(), missing.data(), folder.data(), nullptr};
    const std::string errors = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Child child;
    ASSERT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    Display* x = XOpenDisplay(screen.Name().c_str());
    ASSERT_NE(x, nullptr);
    // The main window, and the alert that names the missing path on top of it.
    Window window = 0, alert = 0;
    XWindowAttributes attributes{};
    EXPECT_TRUE(eventually([&] {
        std::vector<Window> found;
        find_windows(x, DefaultRootWindow(x), "Tunestrand", &found);
        for (Window w : found) {
            XWindowAttributes a{};
            XGetWindowAttributes(x, w, &a);
            if (a.width == 451 && a.height == 251) {
                window = w;
                attributes = a;
            } else {
                alert = w;
            }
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
    std::string shot = "import -display " + screen.Name() + " -window root " + TS_FIXTURE_ROOT + "/program-on-x.png";
    EXPECT_EQ(std::system(shot.c_str()), 0);

    // The alert goes first (the window waits for it), then the window.
    close_window(x, alert);
    EXPECT_TRUE(eventually([&] {
        std::vector<Window> found;
        find_windows(x, DefaultRootWindow(x), "Tunestrand", &found);
        return found.size() == 1;
    }, std::chrono::milliseconds(10000))) << "the alert did not close";
    close_window(x, window);

    int status = -1;
    EXPECT_TRUE(eventually([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; },
        std::chrono::milliseconds(15000)))
        << "the program did not end after its window was closed";
    child.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(errors).rfind("tunestrand: " + missing + ": No such file or directory\n", 0), 0u)
        << read_file(errors);
    XCloseDisplay(x);
}

} // namespace
