// The program on a real X server (Xvfb): `tunestrand FOLDER` shows a window titled
// "Tunestrand" with the songs in it (a missing path beside it only named on standard error),
// and closing it through the window manager's close message ends the program with status 0.
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "TestFiles.h"
#include "TestSupport.h"

// After the test headers: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "VirtualScreen.h"

extern char** environ;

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

Window find_window(Display* x, Window under, const char* title)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; i++) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) && name != nullptr) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
        if (found == 0)
            found = find_window(x, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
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
    Window window = 0;
    XWindowAttributes attributes{};
    EXPECT_TRUE(eventually([&] {
        window = find_window(x, DefaultRootWindow(x), "Tunestrand");
        return window != 0 && XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
    }, std::chrono::milliseconds(30000)));
    ASSERT_NE(window, 0u) << "no window titled Tunestrand";
    EXPECT_EQ(attributes.width, 451);
    EXPECT_EQ(attributes.height, 251);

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

    // The close box: the window manager's delete message.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);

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
