// A stand-in add-on image for the program's window tests: its windows open and close on
// commands read from standard input, one a line, and it reports on standard output:
//   open NAME FROM   the window FROM opens a window NAME from its own thread ("shown NAME")
//   close NAME       NAME is asked to quit, as its close box asks ("gone NAME" once deleted)
//   ping NAME        NAME answers through a round trip of Qt's loop ("pong NAME"), which
//                    shows that the loop still runs
// process_refs opens the window "main", waits for its thread like the real image and then
// reports "returned".
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "Display.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "QtDisplay.h"
#include "Window.h"

namespace {

enum : uint32 { kOpen = 'open', kPing = 'ping' };

void report(const std::string& line)
{
    std::string text = line + "\n";
    // One write a line: the test reads whole lines from a pipe.
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0)
        return;
}

// The windows by name, for the commands.
struct Windows {
    std::mutex mutex;
    std::map<std::string, BMessenger> byName;
};

Windows& windows()
{
    static Windows* all = new Windows;
    return *all;
}

class NamedWindow : public BWindow {
public:
    explicit NamedWindow(const std::string& name)
        : BWindow(BRect(100, 100, 300, 200), name.c_str(), B_TITLED_WINDOW, 0), fName(name)
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        windows().byName[name] = BMessenger(nullptr, this);
    }
    ~NamedWindow() override { report("gone " + fName); }

    void MessageReceived(BMessage* message) override
    {
        const char* name = nullptr;
        switch (message->what) {
        case kOpen:
            if (message->FindString("name", &name) == B_OK) {
                auto* opened = new NamedWindow(name);
                opened->Show();
                report("shown " + std::string(name));
            }
            return;
        case kPing:
            if (auto* screen = dynamic_cast<kit::QtDisplay*>(kit::display().get()))
                screen->Call([name = fName] { report("pong " + name); });
            return;
        default:
            BWindow::MessageReceived(message);
        }
    }

private:
    std::string fName;
};

void send(const std::string& name, BMessage message)
{
    BMessenger target;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        auto it = windows().byName.find(name);
        if (it == windows().byName.end())
            return;
        target = it->second;
    }
    target.SendMessage(&message);
}

// Reads commands until standard input ends; the process may end while it waits.
void read_commands()
{
    char line[256];
    while (std::fgets(line, sizeof(line), stdin)) {
        char verb[32] = {}, name[100] = {}, from[100] = {};
        int fields = std::sscanf(line, "%31s %99s %99s", verb, name, from);
        std::string command = verb;
        if (command == "open" && fields == 3) {
            BMessage open(kOpen);
            open.AddString("name", name);
            send(from, open);
        } else if (command == "close" && fields >= 2) {
            send(name, BMessage(B_QUIT_REQUESTED));
        } else if (command == "ping" && fields >= 2) {
            send(name, BMessage(kPing));
        }
    }
}

} // namespace

extern "C" void process_refs(entry_ref, BMessage*, void*)
{
    // Called while the program may still be starting its display, as the real image is.
    kit::wait_for_display();
    auto* window = new NamedWindow("main");
    window->Lock();
    window->Show();
    const thread_id thread = window->Thread();
    window->Unlock();
    report("shown main");
    spawn_kit_thread(read_commands);
    wait_for_thread(thread, nullptr);
    report("returned");
}

extern "C" status_t write_playlist(const BMessage*, uint32, const char*, left_out_function, void*, int32*, char*, size_t)
{
    return B_ERROR;
}
