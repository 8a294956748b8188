// BPopUpMenu: asks the display to show the items and delivers the chosen one's message.
#include "PopUpMenu.h"

#include <memory>

#include "Display.h"
#include "DisplayThread.h"
#include "OneAnswer.h"
#include "MenuItem.h"
#include "Message.h"
#include "Window.h"

namespace {

// What a choice sends, copied when the menu opens: the answer may come after the menu, its
// items or their targets are gone.
struct PopUpChoice {
    BMessenger target;
    std::unique_ptr<BMessage> message;
};

void deliver(const std::vector<PopUpChoice>& choices, int32 index)
{
    if (index < 0 || index >= static_cast<int32>(choices.size()) || !choices[index].message)
        return;
    choices[index].target.SendMessage(choices[index].message.get());
}

} // namespace

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool autoRename, menu_layout layout)
    : BMenu(name, layout), fRadioMode(radioMode), fAutoRename(autoRename)
{
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool /*openAnyway*/, bool async)
{
    // Waiting for the choice on the thread that would show the menu could never end.
    if (!async && kit::refuse_on_display_thread("a synchronous BPopUpMenu::Go"))
        return nullptr;
    std::shared_ptr<kit::Display> screen = kit::display();
    if (!screen)
        return nullptr;
    BWindow* window = BWindow::Current();
    BMessenger windowMessenger = window ? BMessenger(nullptr, window) : BMessenger();

    kit::PopUpRequest request;
    request.where = where;
    request.items = ItemStates();
    BFont font;
    GetFont(&font);
    request.fontSize = font.Size();

    auto choices = std::make_shared<std::vector<PopUpChoice>>();
    for (int32 i = 0; i < CountItems(); i++) {
        BMenuItem* item = ItemAt(i);
        PopUpChoice choice;
        choice.target = item->Messenger();
        if (choice.target.LooperToken() < 0)
            choice.target = windowMessenger;
        if (deliversMessage && item->Message() && item->IsEnabled() && !item->IsSeparator())
            choice.message = std::make_unique<BMessage>(*item->Message());
        choices->push_back(std::move(choice));
    }
    if (window)
        window->Flush();

    if (async) {
        screen->OpenPopUp(window ? window->LooperToken() : 0, request,
            [choices](int32 index) { deliver(*choices, index); });
        return nullptr;
    }

    if (window)
        window->AwaitAnswer(true);
    auto answer = std::make_shared<kit::OneAnswer<int32>>();
    std::function<void(int32)> given = kit::answer_callback(answer, int32(-1));
    screen->OpenPopUp(window ? window->LooperToken() : 0, request, [choices, given](int32 index) {
        deliver(*choices, index);
        given(index);
    });
    screen.reset();
    const int32 chosen = answer->Wait();
    if (window)
        window->AwaitAnswer(false);
    return ItemAt(chosen);
}
