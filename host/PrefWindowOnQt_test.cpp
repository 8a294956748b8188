// The preferences window on the Qt display (offscreen platform), opened from the real main
// window by Ctrl+P: a transient of the main window with no taskbar entry, its controls at the
// toolkit's heights without overlapping, and closed with the main window.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "AppDefs.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "QtDisplay.h"
#include "QtTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// Scans the application's top-level widgets afresh on each call, so pump_until can poll it while
// windows come and go. Hidden widgets are skipped: a window counts as closed once it is no longer
// visible, even if its widget still exists.
std::vector<QWidget*> preferences_windows()
{
    std::vector<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Tunestrand Preferences"))
            found.push_back(top);
    }
    return found;
}

// Searches children at every depth and returns the first whose text equals the label exactly, or
// null when there is none. A changed caption, even by a mnemonic "&", would no longer match.
template <typename Widget>
Widget* child_labelled(QWidget* window, const QString& text)
{
    for (Widget* widget : window->findChildren<Widget*>()) {
        if (widget->text() == text)
            return widget;
    }
    return nullptr;
}

TEST(PrefWindowOnQt, CtrlPOpensTransientWindowsThatCloseWithTheMainWindow)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_folder(dir / "settings");
    ScopedEnvironment environment;
    // Set before the display and the window are made, so that both start with the temporary
    // folders.
    environment.Set("XDG_CONFIG_HOME", (dir / "settings").c_str());
    environment.Set("HOME", dir.Path().c_str());
    QtScreen qt("prefwindow-on-qt");
    kit::QtDisplay& display = qt.Display();

    auto* window = new PlayWindow(BRect(100, 100, 550, 350));
    // Kept because the window object is gone after it quits; the token can still be looked up
    // then.
    const int32 token = window->LooperToken();
    thread_id thread = -1;
    QWidget* main = show_on_qt(display, window, &thread);
    ASSERT_NE(main, nullptr);

    QTest::keyClick(main, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(pump_until([] { return preferences_windows().size() == 1; }));
    // A second Ctrl+P must add another window, not raise the first. Waiting for one before asking
    // for two keeps the key presses apart.
    QTest::keyClick(main, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(pump_until([] { return preferences_windows().size() == 2; }));

    for (QWidget* prefs : preferences_windows()) {
        EXPECT_TRUE(prefs->windowFlags().testFlag(Qt::Tool)) << "a utility window gets no taskbar entry";
        ASSERT_NE(prefs->windowHandle(), nullptr);
        EXPECT_EQ(prefs->windowHandle()->transientParent(), main->windowHandle());
        EXPECT_EQ(prefs->minimumSize(), prefs->maximumSize()) << "not resizable";
        EXPECT_EQ(prefs->width(), 301);
        EXPECT_GE(prefs->height(), 146);

        // Each control at least as high as the toolkit wants it, inside the window, apart.
        std::vector<QWidget*> controls;
        // The search also goes into nested containers, which is why positions are mapped to the
        // window below.
        for (QWidget* child : prefs->findChildren<QWidget*>()) {
            if (qobject_cast<QCheckBox*>(child) || qobject_cast<QPushButton*>(child) || qobject_cast<QLineEdit*>(child)
                || child->inherits("QLabel"))
                controls.push_back(child);
        }
        // Also keeps the loops below from passing on an empty list. A control added to the window
        // changes this number.
        ASSERT_EQ(controls.size(), 7u);
        for (size_t i = 0; i < controls.size(); i++) {
            QRect a(controls[i]->mapTo(prefs, QPoint(0, 0)), controls[i]->size());
            EXPECT_TRUE(prefs->rect().contains(a)) << controls[i]->metaObject()->className();
            if (!controls[i]->inherits("QLabel")) {
                EXPECT_GE(a.height(), controls[i]->sizeHint().height()) << controls[i]->metaObject()->className();
            }
            // Starting at i + 1 checks each pair once: 21 pairs for seven controls. Controls that
            // merely touch pass, since a rectangle with top 10 and height 20 ends at row 29 and
            // one starting at 30 does not intersect it.
            for (size_t k = i + 1; k < controls.size(); k++) {
                QRect b(controls[k]->mapTo(prefs, QPoint(0, 0)), controls[k]->size());
                EXPECT_FALSE(a.intersects(b)) << controls[i]->metaObject()->className() << " and "
                                              << controls[k]->metaObject()->className();
            }
        }
    }

    // The newer one saves with its box switched on; the older one is left open.
    QWidget* saving = preferences_windows().back();
    QWidget* left = preferences_windows().front();
    if (saving == left)
        std::swap(saving, left);
    QTest::mouseClick(child_labelled<QCheckBox>(saving, QStringLiteral("Play Playlist After Saving")), Qt::LeftButton);
    QTest::mouseClick(child_labelled<QPushButton>(saving, QStringLiteral("Save")), Qt::LeftButton);
    ASSERT_TRUE(pump_until([] { return preferences_windows().size() == 1; }));
    // A new Preferences object on each poll looks at the settings again; a missing entry counts as
    // not saved yet.
    ASSERT_TRUE(pump_until([] {
        Preferences file;
        bool play = false;
        return file.FindBool("playonsave", &play) == B_OK && play;
    }));

    // Ctrl+Q on the main window closes it and the preferences window still open.
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(pump_until([&] { return display.WindowWidget(token) == nullptr && preferences_windows().empty(); }));
    status_t ended = B_ERROR;
    // Waited for away from the display thread, which the ending window may still need. Starting
    // from B_ERROR, the check passes only if the wait itself returned B_OK.
    off_display_thread([&] { ended = wait_for_thread(thread, nullptr); });
    EXPECT_EQ(ended, B_OK);
}

} // namespace
