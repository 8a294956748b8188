// BScreen: the main screen's frame, from the display.
#include "Screen.h"

#include "Display.h"

BScreen::BScreen(screen_id id) : fValid(id == B_MAIN_SCREEN_ID)
{
}

BRect BScreen::Frame() const
{
    std::shared_ptr<kit::Display> screen = kit::display();
    return screen ? screen->ScreenFrame() : BRect(0, 0, 1023, 767);
}
