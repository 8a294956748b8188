// The "Collecting songs…" window: a count that grows and a Cancel button.
#include "CollectingWindow.h"

#include <string>

#include "Button.h"
#include "Commands.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "StringView.h"

namespace {

constexpr float kWidth = 280;
constexpr float kHeight = 80;

} // namespace

CollectingWindow::CollectingWindow(BRect screen)
    : BWindow(BRect(0, 0, kWidth, kHeight), "Tunestrand", B_TITLED_WINDOW,
          B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE)
{
    // In the middle of the screen, where the main window will open.
    const float left = (screen.right - kWidth) / 2;
    const float top = (screen.bottom - kHeight) / 2;
    MoveTo(left, top);

    BView* background = new BView(Bounds(), nullptr, B_FOLLOW_ALL, 0);
    background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    background->SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(background);

    background->AddChild(new BStringView(BRect(10, 10, kWidth - 10, 24), nullptr, "Collecting songs\xe2\x80\xa6"));
    fCountView = new BStringView(BRect(10, 28, kWidth - 10, 42), nullptr, "0 found");
    background->AddChild(fCountView);
    BButton* cancel = new BButton(BRect(kWidth - 80, kHeight - 30, kWidth - 10, kHeight - 20), nullptr, "Cancel",
        new BMessage(kCancel), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    background->AddChild(cancel);
    SetDefaultButton(cancel);
}

void CollectingWindow::MessageReceived(BMessage* message)
{
    if (message->what != kCancel) {
        BWindow::MessageReceived(message);
        return;
    }
    fCancelled.store(true);
}

bool CollectingWindow::QuitRequested()
{
    // The close box cancels too; the filling thread quits the window when it has stopped.
    fCancelled.store(true);
    return false;
}

void CollectingWindow::SetCount(int32 songs)
{
    if (!Lock())
        return;
    fCountView->SetText((std::to_string(songs) + " found").c_str());
    Unlock();
}
