// BAlert: the calling thread waits for the display's answer; nothing else is held up.
#include "Alert.h"

#include <memory>

#include "Display.h"
#include "DisplayThread.h"
#include "OneAnswer.h"
#include "Window.h"
#include "WindowRoster.h"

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

BAlert::BAlert(const char* title, const char* text, std::vector<std::string> buttons, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fButtons(std::move(buttons)), fType(type)
{
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
    std::unique_ptr<BAlert> self(this);
    // The display would have to answer while it waits for itself.
    if (kit::refuse_on_display_thread("BAlert::Go"))
        return B_ERROR;
    std::shared_ptr<kit::Display> screen = kit::display();
    if (!screen)
        return B_ERROR;
    // On the screen until answered, even when no window of the program is left to wait for it.
    kit::RosterHold showing = kit::RosterHold::Take();

    auto answer = std::make_shared<kit::OneAnswer<int32>>();

    BWindow* window = BWindow::Current();
    if (window)
        window->AwaitAnswer(true);
    kit::AlertRequest request;
    request.title = fTitle;
    request.text = fText;
    request.buttons = fButtons;
    request.type = fType;
    screen->OpenAlert(window ? window->LooperToken() : 0, request, kit::answer_callback(answer, int32(B_ERROR)));
    screen.reset();
    const int32 chosen = answer->Wait();
    if (window)
        window->AwaitAnswer(false);
    return chosen;
}
