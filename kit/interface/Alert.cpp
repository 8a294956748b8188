// BAlert: the calling thread waits for the display's answer; nothing else is held up.
#include "Alert.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Display.h"
#include "Window.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width /*width*/, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fType(type)
{
    for (const char* label : {button0, button1, button2}) {
        if (!label)
            break;
        fButtons.emplace_back(label);
    }
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
    std::unique_ptr<BAlert> self(this);
    kit::Display* screen = kit::display();
    if (!screen)
        return -1;

    struct Wait {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        int32 button = -1;
    };
    auto wait = std::make_shared<Wait>();

    BWindow* window = BWindow::Current();
    if (window)
        window->Flush();
    kit::AlertRequest request;
    request.title = fTitle;
    request.text = fText;
    request.buttons = fButtons;
    request.type = fType;
    screen->OpenAlert(window ? window->LooperToken() : 0, request, [wait](int32 button) {
        {
            std::lock_guard<std::mutex> lock(wait->mutex);
            wait->done = true;
            wait->button = button;
        }
        wait->answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->answered.wait(lock, [&] { return wait->done; });
    return wait->button;
}
