// QtDisplay: the kit's screen drawn by Qt 6 Widgets, on the process's main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Display.h"

class QWidget;

namespace kit {

// Made on the main thread, which then calls Run. Every Display call may come from any window's
// thread: it copies what it needs and hands it to the main thread in a queued call, so it never
// waits for the screen and the screen never waits for, or locks, a looper. Metrics, the screen
// frame and button heights are measured once at construction and handed out as copies.
class QtDisplay final : public Display {
public:
    // Makes the QApplication when there is none yet (argc and argv must outlive the display).
    QtDisplay(int& argc, char** argv);
    // Uses the running QApplication, or makes one with no arguments.
    QtDisplay();
    ~QtDisplay() override;
    QtDisplay(const QtDisplay&) = delete;
    QtDisplay& operator=(const QtDisplay&) = delete;

    // Runs the event loop on the main thread until Quit; returns its exit code.
    int Run();
    // From any thread, also before Run: the loop ends as soon as it gets to it.
    void Quit();
    // On the main thread, before the first window: the icon of every window's title bar and of
    // the task switcher, at each size given (size by size pixels, rows top first, 0xAARRGGBB
    // not premultiplied), and the desktop entry's name that lets a task manager match the
    // windows to it.
    struct IconSquare {
        int32 size = 0;
        std::vector<uint32> pixels;
    };
    void SetProgramIcon(const std::vector<IconSquare>& squares, const std::string& desktopName);

    // From any thread: runs call on the main thread, after everything handed to the display
    // before it (for tests and tools that need a round trip through the loop).
    void Call(std::function<void()> call);

    Metrics GetMetrics() const override;
    BRect ScreenFrame() const override;
    float ButtonHeight(const std::string& label, float fontSize) const override;

    void Wake(std::shared_ptr<WindowMailbox> mailbox) override;

    // A window that is not the kit's (the screenshot scenes, the display's own tests), drawn
    // without a mailbox: each call is queued to the main thread as it is.
    void OpenWindow(const WindowState& window, const std::vector<ViewState>& views);
    void UpdateWindow(const WindowState& window);
    void UpdateViews(int32 window, const std::vector<ViewState>& views);
    void RemoveViews(int32 window, const std::vector<int32>& tokens);
    void CloseWindow(int32 window);

    void OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer) override;
    void OpenPopUp(int32 window, const PopUpRequest& menu, std::function<void(int32)> answer) override;
    void OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer) override;
    void ClosePanel(int32 panel) override;

    // For tests and the screenshot program, on the main thread: the widget that shows a window
    // or one of its views, or null when there is none (yet: the calls above are queued).
    QWidget* WindowWidget(int32 window) const;
    QWidget* ViewWidget(int32 window, int32 view) const;
    QWidget* PanelWidget(int32 panel) const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace kit
