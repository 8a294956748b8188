// BAlert: a message with up to three buttons; Go waits for the person's answer.
#pragma once

#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "SupportDefs.h"

// Threads: Go is called by one thread, usually a window's, which alone waits; other windows
// keep working. Ownership: created with new; Go deletes the alert when it returns.
class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
        const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
        alert_type type = B_INFO_ALERT);
    // Kit extension: any number of buttons, left to right (the last is the default), where the
    // platform's alert has three.
    BAlert(const char* title, const char* text, std::vector<std::string> buttons, alert_type type = B_INFO_ALERT);
    ~BAlert();
    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

    // Flushes the calling window, asks the display and waits for the index of the pressed
    // button (0 the leftmost). B_ERROR at once without a display or on the display's own
    // thread (refused, DisplayThread.h), and B_ERROR when the alert went without an answer
    // (its display ended). Deletes the alert.
    int32 Go();

    const char* Title() const { return fTitle.c_str(); }
    const char* Text() const { return fText.c_str(); }
    int32 CountButtons() const { return static_cast<int32>(fButtons.size()); }

private:
    std::string fTitle;
    std::string fText;
    std::vector<std::string> fButtons;
    alert_type fType;
};
