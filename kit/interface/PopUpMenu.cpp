// BPopUpMenu: asks the display to show the items and delivers the chosen one's message.
#include "PopUpMenu.h"

#include <memory>

#include "Display.h"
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
    kit::Display* screen = kit::display();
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

    auto answer = std::make_shared<kit::OneAnswer<int32>>();
    screen->OpenPopUp(window ? window->LooperToken() : 0, request, [choices, answer](int32 index) {
        deliver(*choices, index);
        answer->Give(index);
    });
    return ItemAt(answer->Wait());
}
