// QtWindow: one kit window on the screen, a top-level widget holding a native widget for each
// of the window's views, placed at the kit's frames. Display thread only; QtDisplay owns it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Display.h"
#include "EchoFilter.h"

class QFont;
class QMenu;
class QMimeData;

namespace kit {

class QtListView;

// The pixels a kit rectangle covers: left..right and top..bottom inclusive.
QRect qt_rect(const BRect& frame);
// Fills a Qt menu from the kit's items; chosen(token, index) is called when the user picks one,
// with the item's token and its index among the items it stands in.
void fill_menu(QMenu* menu, const std::vector<MenuItemState>& items,
    const std::function<void(int32 token, int32 index)>& chosen);
// Fonts. The labels the kit lays out itself take its sizes as pixels, as its layouts were made
// for (a title of 20 fills the 26 pixels its frame gives it; the plain font of 10 fits the
// 11-pixel lines). Native controls are measured by the display, so they keep the desktop's
// font, the kit's plain size standing for it and other sizes scaling it.
QFont kit_font(float size);
QFont native_font(float size, float plainSize);
// The text a menu shows for a kit shortcut, such as "Ctrl+Shift+T"; empty for none.
QString shortcut_text(uint32 shortcut, uint32 modifiers);

class QtWindow : public QWidget {
public:
    QtWindow(const WindowState& state, const Metrics& metrics);
    ~QtWindow() override;

    void Apply(const WindowState& state);
    // The busy cursor because the window's thread is in a long message (BusyWatch.h), beside
    // the busy that the window's state says.
    void ShowBusy(bool busy);
    void ApplyViews(const std::vector<ViewState>& views);
    void RemoveViews(const std::vector<int32>& tokens);
    // The window is going: from now on it reports nothing.
    void Withdraw();
    // Keeps the window above its owner, as the owner's transient.
    void SetOwner(QWidget* owner);

    QWidget* ViewWidget(int32 token) const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QtListView* OwnRowsListAt(const QPoint& at, const QMimeData* data, BPoint* where, std::vector<uint64>* ids) const;
    // The drop line of a drag of a list's own rows, on that list only; null hides it.
    void ShowDropLine(QtListView* list, float y);

    struct View {
        ViewKind kind = ViewKind::Plain;
        int32 parent = 0;
        QPointer<QWidget> widget;
        EchoFilter<std::string> text;
        std::vector<MenuItemState> menus;
    };

    QWidget* MakeWidget(const ViewState& state, QWidget* parent);
    void ApplyView(View& view, const ViewState& state);
    QWidget* ParentWidget(int32 parent) const;
    void ApplyFlags(const WindowState& state);
    void ApplyLimits(const WindowState& state);
    void ApplyOwner();
    void ApplyCursor();
    // The view under a point of the window, and the point in that view's coordinates.
    int32 ViewAt(const QPoint& at, BPoint* where) const;

    int32 fToken;
    Metrics fMetrics;
    uint32 fFlags = 0;
    uint32 fLook = 0;
    bool fWithdrawn = false;
    bool fStateBusy = false;
    bool fLongMessage = false;
    QPointer<QtListView> fDropLine;   // the list showing a drop line
    QPointer<QWidget> fOwner;
    EchoFilter<QPoint> fPosition;
    EchoFilter<QSize> fSize;
    std::unordered_map<int32, View> fViews;
};

} // namespace kit
