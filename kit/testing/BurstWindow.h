// A window for the hand-off's tests on either display: each message it is sent changes two of
// its views, and every message ends in a flush, as a person's input does.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ListView.h"
#include "Message.h"
#include "StringItem.h"
#include "StringView.h"
#include "Window.h"

namespace ts_test {

// Used as any window: built on the test's thread, then driven by messages.
class BurstWindow : public BWindow {
public:
    enum : uint32 { kStep = 'step' };
    static constexpr int32 kRows = 100;

    BurstWindow() : BWindow(BRect(100, 100, 400, 300), "Burst", B_TITLED_WINDOW, 0)
    {
        fLabel = new BStringView(BRect(10, 10, 200, 24), "label", "step -1");
        fList = new BListView(BRect(10, 30, 200, 190), "list");
        for (int32 i = 0; i < kRows; i++)
            fList->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
        AddChild(fLabel);
        AddChild(fList);
    }
    ~BurstWindow() override
    {
        while (BListItem* item = fList->RemoveItem(static_cast<int32>(0)))
            delete item;
    }

    // Posts count steps; step i shows "step i" and selects row i modulo the rows.
    void Burst(int32 count)
    {
        for (int32 i = 0; i < count; i++) {
            BMessage step(kStep);
            step.AddInt32("i", i);
            PostMessage(&step);
        }
    }
    // Until count steps have been handled, without running any display's loop; false after a
    // minute (ten thousand steps take seconds under ThreadSanitizer on a busy machine).
    bool WaitHandled(int32 count) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fHandled.load() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fHandled.load() >= count;
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kStep) {
            BWindow::MessageReceived(message);
            return;
        }
        int32 i = 0;
        message->FindInt32("i", &i);
        fLabel->SetText(("step " + std::to_string(i)).c_str());
        fList->Select(i % kRows);
        fHandled.fetch_add(1);
    }

    int32 LabelToken() const { return fLabel->Token(); }
    int32 ListToken() const { return fList->Token(); }

private:
    BStringView* fLabel;
    BListView* fList;
    std::atomic<int32> fHandled{0};
};

} // namespace ts_test
