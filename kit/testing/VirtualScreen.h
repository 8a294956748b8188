// A virtual X screen (Xvfb) for the tests that need a real X server and window manager
// protocol: started on a free display number, stopped when the object goes.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last among a test's headers: Xlib's macros (None, Bool, Status) clash with others.
#include <X11/Xlib.h>

namespace ts_test {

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
    // Ends the server now, as a crash or a logout would for its clients.
    void Stop()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }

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

    pid_t fPid = -1;
    std::string fName;
};

} // namespace ts_test
