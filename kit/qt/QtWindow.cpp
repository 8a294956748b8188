// A kit window as Qt widgets: the views' native widgets at the kit's frames, and the window's
// moves, resizes, keys, close box and file drops posted back to the kit.
#include "QtWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "EntryRef.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "PathText.h"
#include "QtInput.h"
#include "ListRows.h"
#include "QtListView.h"
#include "UriList.h"

namespace kit {
namespace {

// ApplyViews sets this property on a view's widget and ViewAt looks for it going up from the
// deepest child, so Qt's inner children, such as a list's viewport, resolve to the view that holds
// them.
const char* const kTokenProperty = "kitToken";

// A view the kit draws itself: its colour and, when it has one, its bitmap tiled from the
// top left, as the kit's views show their view bitmap.
class PlainView : public QWidget {
public:
    // The two tokens are what a press posts with: the window's first, then this view's.
    PlainView(int32 window, int32 token, QWidget* parent) : QWidget(parent), fWindow(window), fToken(token) {}

    // Copies all it needs out of the state, so painting later does not depend on the snapshot
    // still being alive.
    void SetLook(const ViewState& state)
    {
        fHasColour = state.hasViewColor;
        fColour = QColor(state.viewColor.red, state.viewColor.green, state.viewColor.blue, state.viewColor.alpha);
        // Cleared before the test below, so a state with no bitmap, or with fewer pixels than its
        // size claims, draws the colour alone instead of the previous image.
        fImage = QImage();
        const auto& bits = state.bitmap;
        // Widened before multiplying, so large dimensions cannot overflow an int and slip past the
        // size check. Without that check QImage would read beyond the buffer; and as a QImage made
        // on foreign memory does not own it, copy() takes the pixels over.
        qsizetype pixels = static_cast<qsizetype>(state.bitmapWidth) * state.bitmapHeight;
        if (bits && state.bitmapWidth > 0 && state.bitmapHeight > 0 && static_cast<qsizetype>(bits->size()) >= pixels) {
            // 0xAARRGGBB words, row by row, are exactly Qt's ARGB32 layout.
            fImage = QImage(reinterpret_cast<const uchar*>(bits->data()), state.bitmapWidth, state.bitmapHeight,
                state.bitmapWidth * 4, QImage::Format_ARGB32).copy();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour goes down first, so that it shows through transparent parts of the bitmap.
        // With neither set, nothing is painted and the parent shows.
        if (fHasColour)
            painter.fillRect(rect(), fColour);
        if (!fImage.isNull())
            painter.drawTiledPixmap(rect(), QPixmap::fromImage(fImage));
    }
    void mousePressEvent(QMouseEvent* event) override { Press(event, 1); }
    // Qt delivers the second press of a double click as this event instead of a press, so the
    // count of 2 has to come from here.
    void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event, 2); }

private:
    void Press(QMouseEvent* event, int32 clicks) { post_mouse_down(fWindow, fToken, *event, clicks); }

    int32 fWindow;
    int32 fToken;
    bool fHasColour = false;
    QColor fColour;
    QImage fImage;
};

class StringLabel : public QLabel {
public:
    StringLabel(int32 window, int32 token, QWidget* parent) : QLabel(parent), fWindow(window), fToken(token)
    {
        // A label shows its bytes as they are; never as markup.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    // QWidget's default double-click handler calls mousePressEvent, so the second press of a
    // double click on a label is also posted, with a count of 1.
    void mousePressEvent(QMouseEvent* event) override { post_mouse_down(fWindow, fToken, *event, 1); }

private:
    int32 fWindow;
    int32 fToken;
};

// Enter belongs to the kit, which presses the default button itself.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The kit enlarges the default button's frame by a margin all round, where its own look
    // draws a ring; the native button keeps its size inside the margin and marks itself as
    // the default in the style's way.
    void Place(const QRect& frame, bool isDefault, int margin)
    {
        // With a margin of 3, a default button framed at (10, 10), 80 by 30 pixels, is placed at
        // (13, 13), 74 by 24. Any other button takes its frame whole.
        setGeometry(isDefault ? frame.adjusted(margin, margin, -margin, -margin) : frame);
        setDefault(isDefault);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // An ignored key travels up the parents to QtWindow::keyPressEvent, which posts it to
            // the kit. QPushButton's own handling would click a default button right here.
            event->ignore();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// Return commits the text; every other key edits, and what the field does not use goes on to
// the window (Ctrl with a menu's letter, for instance).
class LineEdit : public QLineEdit {
public:
    // commit is called at each Return, so what it captures must stay valid as long as this field
    // does; MakeWidget has it look the view up by token.
    LineEdit(std::function<void()> commit, QWidget* parent) : QLineEdit(parent), fCommit(std::move(commit)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            fCommit();
            // Accepted, so that the Return does not go on to the window and get posted a second
            // time as a plain key.
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> fCommit;
};

int qt_key_of(uint32 shortcut)
{
    switch (shortcut) {
    case B_UP_ARROW: return Qt::Key_Up;
    case B_DOWN_ARROW: return Qt::Key_Down;
    case B_LEFT_ARROW: return Qt::Key_Left;
    case B_RIGHT_ARROW: return Qt::Key_Right;
    default: break;
    }
    // Qt names letter keys by their capitals, so 'o' (0x6F) becomes 'O' (0x4F), which is
    // Qt::Key_O. Other printable ASCII characters already equal their Qt key codes and pass
    // unchanged.
    if (shortcut >= 'a' && shortcut <= 'z')
        return static_cast<int>(shortcut - 'a' + 'A');
    return static_cast<int>(shortcut);
}

// Sizes the kit gives as unlimited (or as no number) are beyond what a screen holds.
int limit_pixels(float kitSize, bool upper)
{
    // Tested first, because comparisons with NaN are false and it would otherwise reach the
    // rounding below. As an upper limit it means no limit, as a lower one nothing.
    if (std::isnan(kitSize))
        return upper ? kScreenPixels : 0;
    // A maximum never falls below one pixel. Past this line the size is positive, and a kit size
    // spans one pixel more than its number: 99.5 gives a minimum of 99 + 1 = 100 and a maximum of
    // 100 + 1 = 101.
    if (kitSize <= 0)
        return upper ? 1 : 0;
    // Rounded outwards, so that every frame the kit allows fits: a fractional frame's pixel
    // width can be either side of its exact width.
    return std::min(clamped_pixels(upper ? std::ceil(kitSize) : std::floor(kitSize)) + 1, kScreenPixels);
}

} // namespace

// Rounds the edges, not the width, so that two frames sharing an edge still share it in pixels.
// The kit's right and bottom edges are the last pixels inside, hence the + 1: left 10 and right 89
// make 80 pixels. A right edge before the left one gives an empty width, never a negative one.
QRect qt_rect(const BRect& frame)
{
    int left = kit_round(frame.left);
    int top = kit_round(frame.top);
    int right = kit_round(frame.right);
    int bottom = kit_round(frame.bottom);
    return QRect(left, top, std::clamp(right - left + 1, 0, kScreenPixels), std::clamp(bottom - top + 1, 0, kScreenPixels));
}

// The application's font with its size set in pixels, so the text does not grow with the screen's
// DPI as a point size would. The size is held at 1 or more because Qt refuses a pixel size of
// zero.
QFont kit_font(float size)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, kit_round(size)));
    return font;
}

// Scales the platform's font by the ratio of the two kit sizes instead of taking the kit's size
// itself: with a 10 point application font, size 18 against a plain 12 gives 15 points.
QFont native_font(float size, float plainSize)
{
    QFont font = QApplication::font();
    // Written as !(size > 0) so that NaN is caught along with zero and negatives; the same test on
    // plainSize keeps the division below from a zero divisor.
    if (!(size > 0) || size == plainSize || !(plainSize > 0))
        return font;
    // A font whose size was set in pixels reports a point size of -1, so that one is scaled in
    // pixels.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * size / plainSize);
    else
        font.setPixelSize(std::max(1, kit_round(float(font.pixelSize()) * size / plainSize)));
    return font;
}

QString shortcut_text(uint32 shortcut, uint32 modifiers)
{
    if (shortcut == 0)
        return QString();
    // Ctrl is part of every shortcut shown, whatever the modifiers say: 'o' with B_SHIFT_KEY reads
    // Ctrl+Shift+O where the platform spells keys out.
    int combination = Qt::CTRL | qt_key_of(shortcut);
    if (modifiers & B_SHIFT_KEY)
        combination |= Qt::SHIFT;
    if (modifiers & B_OPTION_KEY)
        combination |= Qt::ALT;
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

// Calls itself for submenus, so the index given to chosen counts within the innermost menu,
// separators included: in a menu of an item, a separator and an item, the last reports 2.
void fill_menu(QMenu* menu, const std::vector<MenuItemState>& items,
    const std::function<void(int32 token, int32 index)>& chosen)
{
    for (size_t i = 0; i < items.size(); i++) {
        const MenuItemState& item = items[i];
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        // An item that has items of its own becomes a submenu and gets no connection, so picking
        // it only opens it; its shortcut is not shown either.
        if (!item.items.empty()) {
            QMenu* submenu = menu->addMenu(label_of(item.label));
            submenu->setEnabled(item.enabled);
            fill_menu(submenu, item.items, chosen);
            continue;
        }
        // The shortcut is only shown (after the tab): the kit decides what a key means, so no
        // Qt shortcut may take the key away from it.
        QString text = label_of(item.label);
        QString keys = shortcut_text(item.shortcut, item.modifiers);
        if (!keys.isEmpty())
            text += QLatin1Char('\t') + keys;
        QAction* action = menu->addAction(text);
        action->setEnabled(item.enabled);
        // Token, index and chosen are copied into the connection, since the items may be gone when
        // the user picks one. What chosen itself captures must outlive the menu.
        int32 token = item.token;
        int32 index = static_cast<int32>(i);
        QObject::connect(action, &QAction::triggered, menu, [chosen, token, index] { chosen(token, index); });
    }
}

// fPosition and fSize start from the kit's own frame, so moveEvent and resizeEvent have something
// to compare Qt's first reports with.
QtWindow::QtWindow(const WindowState& state, const Metrics& metrics)
    : QWidget(nullptr), fToken(state.token), fMetrics(metrics), fPosition(qt_rect(state.frame).topLeft()),
      fSize(qt_rect(state.frame).size())
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    fFlags = ~state.flags;   // differs, so the first Apply sets the flags
    ApplyFlags(state);
    setWindowTitle(text_of(state.title));
    setGeometry(qt_rect(state.frame));
    // Comes after setGeometry, because a window that may not be resized is fixed at whatever size
    // it has at this moment.
    ApplyLimits(state);
    fStateBusy = state.busy;
    ApplyCursor();
}

QtWindow::~QtWindow() = default;

void QtWindow::Withdraw()
{
    // From here on moves, resizes, keys, the close box, control clicks, text, menu choices and
    // drops are no longer posted to the kit. The widget itself stays until its owner deletes it.
    fWithdrawn = true;
}

void QtWindow::SetOwner(QWidget* owner)
{
    fOwner = owner;
    ApplyOwner();
}

// On the native windows, not as a widget parent: the owner's widget does not own this one,
// and a transient parent that goes is simply forgotten.
void QtWindow::ApplyOwner()
{
    if (!fOwner)
        return;
    // windowHandle() is null until a widget has a native window, and winId() makes one; both sides
    // need theirs before they can be linked.
    fOwner->winId();
    winId();
    windowHandle()->setTransientParent(fOwner->windowHandle());
}

void QtWindow::ApplyFlags(const WindowState& state)
{
    // Setting flags hides and reshows the window, so a snapshot that changes neither flags nor
    // look must stop here or each update would flicker.
    if (state.flags == fFlags && state.look == fLook)
        return;
    fFlags = state.flags;
    fLook = state.look;
    // CustomizeWindowHint turns off Qt's default decorations, so the window gets just the buttons
    // added below.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (state.look == B_FLOATING_WINDOW_LOOK)
        flags |= Qt::Tool;
    if (!(state.flags & B_NOT_CLOSABLE))
        flags |= Qt::WindowCloseButtonHint;
    if (!(state.flags & B_NOT_MINIMIZABLE))
        flags |= Qt::WindowMinimizeButtonHint;
    if (!(state.flags & B_NOT_ZOOMABLE) && !(state.flags & B_NOT_RESIZABLE))
        flags |= Qt::WindowMaximizeButtonHint;
    // Has to be read before setWindowFlags, which hides the window and would make this false.
    bool shown = isVisible();
    setWindowFlags(flags);   // hides a shown window, and may make a new native window
    // The transient parent belongs to the native window, which may just have been replaced, so it
    // is set again.
    ApplyOwner();
    if (shown)
        show();
}

void QtWindow::ApplyLimits(const WindowState& state)
{
    // Fixing the size makes minimum and maximum equal. If the flag is later dropped, the two calls
    // below replace both limits and the window can be resized again.
    if (state.flags & B_NOT_RESIZABLE) {
        setFixedSize(size());
        return;
    }
    setMinimumSize(limit_pixels(state.minWidth, false), limit_pixels(state.minHeight, false));
    setMaximumSize(limit_pixels(state.maxWidth, true), limit_pixels(state.maxHeight, true));
}

// Runs for each new snapshot. Position and size go through their filters separately, so a snapshot
// about one leaves the other as it is on the screen, and the window is shown last, once title,
// frame and limits are in place.
void QtWindow::Apply(const WindowState& state)
{
    ApplyFlags(state);
    setWindowTitle(text_of(state.title));
    QRect frame = qt_rect(state.frame);
    if (fPosition.Stated(frame.topLeft()))
        setGeometry(QRect(frame.topLeft(), geometry().size()));
    if (fSize.Stated(frame.size())) {
        // Open the limits first, so that Qt never forces a size in between.
        setMinimumSize(minimumSize().boundedTo(frame.size()));
        // Limits are opened side by side: a window fixed at 200 by 100 and going to 300 by 80
        // first gets a minimum of 200 by 80 and a maximum of 300 by 100. ApplyLimits below closes
        // them again around the new size.
        setMaximumSize(maximumSize().expandedTo(frame.size()));
        resize(frame.size());
    }
    ApplyLimits(state);
    fStateBusy = state.busy;
    ApplyCursor();
    if (state.hidden)
        hide();
    else if (!isVisible())
        show();
}

void QtWindow::ShowBusy(bool busy)
{
    fLongMessage = busy;
    ApplyCursor();
}

void QtWindow::ApplyCursor()
{
    // Two independent reasons to wait, the kit's stated one and a long message; the end of one
    // must not clear the cursor while the other lasts.
    if (fStateBusy || fLongMessage)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

QWidget* QtWindow::ParentWidget(int32 parent) const
{
    // Parent 0, an unknown token and a parent whose widget is gone all fall back to the window
    // itself, so a view always has somewhere to live.
    auto it = fViews.find(parent);
    if (parent == 0 || it == fViews.end() || !it->second.widget)
        return const_cast<QtWindow*>(this);
    return it->second.widget;
}

// Only builds the widget and its connections; texts, frames and state come from ApplyView. The
// callbacks capture the token and not the View, since the entry may be erased or remade in the
// meantime.
QWidget* QtWindow::MakeWidget(const ViewState& state, QWidget* parent)
{
    int32 token = state.token;
    switch (state.kind) {
    case ViewKind::Plain:
        return new PlainView(fToken, token, parent);
    case ViewKind::StringView:
        return new StringLabel(fToken, token, parent);
    case ViewKind::Button:
    case ViewKind::CheckBox: {
        QAbstractButton* control = state.kind == ViewKind::Button ? static_cast<QAbstractButton*>(new PushButton(parent))
                                                                  : new QCheckBox(parent);
        // Clicking a control leaves the keyboard focus where the kit put it.
        control->setFocusPolicy(Qt::TabFocus);
        // clicked comes from a user's click and not from setChecked, so the value ApplyView puts
        // into a check box is not posted back.
        connect(control, &QAbstractButton::clicked, this, [this, token] {
            if (!fWithdrawn)
                post_to_kit(fToken, token, BMessage(B_CONTROL_INVOKED));
        });
        return control;
    }
    case ViewKind::TextControl: {
        auto* edit = new LineEdit(
            [this, token] {
                // Looked up when Return is pressed: the field may have been replaced by then, and
                // its pointer did not yet exist when this callback was made.
                auto it = fViews.find(token);
                if (fWithdrawn || it == fViews.end() || !it->second.widget)
                    return;
                BMessage message(B_CONTROL_INVOKED);
                std::string text = bytes_from_text(static_cast<QLineEdit*>(it->second.widget.data())->text());
                message.AddString("text", text.c_str());
                post_to_kit(fToken, token, message);
            },
            parent);
        // Files dropped on the field go to the kit like any other drop, not into the text.
        edit->setAcceptDrops(false);
        // textEdited is emitted for the user's edits and not for setText, so text set by the kit
        // does not come back as a change.
        connect(edit, &QLineEdit::textEdited, this, [this, token](const QString& text) {
            auto it = fViews.find(token);
            std::string bytes = bytes_from_text(text);
            // The filter is asked last, so a withdrawn window or a removed view does not touch it.
            if (fWithdrawn || it == fViews.end() || !it->second.text.Reported(bytes))
                return;
            BMessage message(B_TEXT_CHANGED_INTERNAL);
            message.AddString("text", bytes.c_str());
            post_to_kit(fToken, token, message);
        });
        return edit;
    }
    case ViewKind::ListView:
        return new QtListView(fToken, token, kit_round(fMetrics.listRowHeight), parent);
    case ViewKind::ScrollView: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(std::max(1, kit_round(fMetrics.fancyBorder)));
        return frame;
    }
    case ViewKind::MenuBar: {
        auto* bar = new QMenuBar(parent);
        // The bar stays in the window, at the kit's frame, even under a desktop with a global menu.
        bar->setNativeMenuBar(false);
        return bar;
    }
    }
    // A kind without a case above still gets a widget, because ApplyViews uses the result without
    // testing for null.
    return new QWidget(parent);
}

// Creates or updates the views listed and leaves others alone; RemoveViews takes them away. A
// parent must come before its children: a child met first is put in the window, and as its parent
// token is already recorded, it is not moved when the parent appears later.
void QtWindow::ApplyViews(const std::vector<ViewState>& views)
{
    for (const ViewState& state : views) {
        auto it = fViews.find(state.token);
        // The widget is null when Qt deleted it along with its parent. A changed kind needs
        // another widget class, so the old one is deleted and remade; its child widgets go with
        // it, and those listed later in views are rebuilt by this same test.
        if (it != fViews.end() && (!it->second.widget || it->second.kind != state.kind)) {
            delete it->second.widget.data();
            fViews.erase(it);
            it = fViews.end();
        }
        if (it == fViews.end()) {
            View view;
            view.kind = state.kind;
            view.parent = state.parent;
            view.widget = MakeWidget(state, ParentWidget(state.parent));
            view.widget->setProperty(kTokenProperty, state.token);
            // Filter and field start from the same text, so ApplyView has no need to set it again
            // right after creation.
            view.text = EchoFilter<std::string>(state.text);
            if (state.kind == ViewKind::TextControl)
                static_cast<QLineEdit*>(view.widget.data())->setText(text_from_bytes(state.text));
            it = fViews.emplace(state.token, std::move(view)).first;
        } else if (it->second.parent != state.parent) {
            // setParent hides the widget; the setVisible call in ApplyView brings it back.
            it->second.parent = state.parent;
            it->second.widget->setParent(ParentWidget(state.parent));
        }
        ApplyView(it->second, state);
    }
}

void QtWindow::ApplyView(View& view, const ViewState& state)
{
    QWidget* widget = view.widget;
    QRect frame = qt_rect(state.frame);
    if (state.kind == ViewKind::ListView) {
        // A list inside a scroll view is told to make room for a scroll bar; the list draws that
        // itself, while the scroll view here is just a frame.
        auto parent = fViews.find(view.parent);
        bool inScrollView = parent != fViews.end() && parent->second.kind == ViewKind::ScrollView;
        static_cast<QtListView*>(widget)->SetListGeometry(frame, inScrollView);
    } else if (state.kind == ViewKind::Button) {
        static_cast<PushButton*>(widget)->Place(frame, state.isDefault, kit_round(fMetrics.defaultButtonMargin));
    } else {
        widget->setGeometry(frame);
    }
    widget->setEnabled(state.enabled);
    // Labels take the kit's size in pixels; the other widgets keep the platform's font, scaled.
    if (state.kind == ViewKind::StringView)
        widget->setFont(kit_font(state.fontSize > 0 ? state.fontSize : fMetrics.plainFontSize));
    else
        widget->setFont(native_font(state.fontSize, fMetrics.plainFontSize));

    switch (state.kind) {
    case ViewKind::Plain:
        static_cast<PlainView*>(widget)->SetLook(state);
        break;
    case ViewKind::StringView: {
        auto* label = static_cast<QLabel*>(widget);
        label->setText(text_of(state.label));
        if (state.hasViewColor) {
            // The palette colour alone would not show, since a label does not fill its background
            // until autoFillBackground is on.
            QPalette colours = label->palette();
            colours.setColor(QPalette::Window, QColor(state.viewColor.red, state.viewColor.green, state.viewColor.blue));
            label->setPalette(colours);
            label->setAutoFillBackground(true);
        }
        break;
    }
    case ViewKind::Button: {
        auto* button = static_cast<QPushButton*>(widget);
        button->setText(label_of(state.label));
        break;
    }
    case ViewKind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(label_of(state.label));
        box->setChecked(state.value != 0);
        break;
    }
    case ViewKind::TextControl: {
        auto* edit = static_cast<QLineEdit*>(widget);
        // setText moves the cursor to the end and drops the selection and undo history, so it is
        // skipped when the field already holds these bytes.
        if (view.text.Stated(state.text) && bytes_from_text(edit->text()) != state.text)
            edit->setText(text_from_bytes(state.text));
        break;
    }
    case ViewKind::ListView:
        static_cast<QtListView*>(widget)->SetList(state.list);
        break;
    case ViewKind::ScrollView:
        break;
    case ViewKind::MenuBar: {
        // Rebuilding clears the bar, which would disturb a menu the user has open, so equal menus
        // are left untouched.
        if (view.menus == state.menus)
            break;
        view.menus = state.menus;
        auto* bar = static_cast<QMenuBar*>(widget);
        bar->clear();
        int32 window = fToken;
        // The item's token identifies it, so the index is ignored. The message goes out with -1 in
        // place of a view's token, as the window's moves, resizes and close requests do.
        auto chosen = [this, window](int32 token, int32) {
            if (fWithdrawn)
                return;
            BMessage message(B_MENU_INVOKED_INTERNAL);
            message.AddInt32("item", token);
            post_to_kit(window, -1, message);
        };
        for (const MenuItemState& menu : state.menus) {
            QMenu* qmenu = bar->addMenu(label_of(menu.label));
            qmenu->setEnabled(menu.enabled);
            fill_menu(qmenu, menu.items, chosen);
        }
        break;
    }
    }

    // Made visible before the focus is given, since a hidden widget cannot take the keyboard focus
    // at once.
    widget->setVisible(!state.hidden);
    if (state.focused)
        widget->setFocus(Qt::OtherFocusReason);
}

void QtWindow::RemoveViews(const std::vector<int32>& tokens)
{
    // Tokens may come in any order: if a parent goes first, its child's entry is still there with
    // a null widget, and deleting null does nothing. Unknown tokens are skipped.
    for (int32 token : tokens) {
        auto it = fViews.find(token);
        if (it == fViews.end())
            continue;
        delete it->second.widget.data();
        fViews.erase(it);
    }
    // The children of a removed view went with it.
    std::erase_if(fViews, [](const auto& entry) { return !entry.second.widget; });
}

QWidget* QtWindow::ViewWidget(int32 token) const
{
    auto it = fViews.find(token);
    return it == fViews.end() ? nullptr : it->second.widget.data();
}

void QtWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // geometry() leaves out the window manager's frame, as setGeometry does, so this is comparable
    // with the corner the kit states. Moves made by Apply arrive here too, and fPosition decides
    // whether they are posted.
    QPoint where = geometry().topLeft();
    if (fWithdrawn || !fPosition.Reported(where))
        return;
    BMessage message(B_WINDOW_MOVED);
    message.AddPoint("where", BPoint(float(where.x()), float(where.y())));
    post_to_kit(fToken, -1, message);
}

void QtWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QSize size = geometry().size();
    if (fWithdrawn || !fSize.Reported(size))
        return;
    // The kit's bounds end at the last pixel: width and height are one less than Qt's.
    BMessage message(B_WINDOW_RESIZED);
    // A client area of 400 by 300 pixels is sent as 399 by 299, which qt_rect turns back into 400
    // by 300.
    message.AddFloat("width", float(size.width() - 1));
    message.AddFloat("height", float(size.height() - 1));
    post_to_kit(fToken, -1, message);
}

void QtWindow::closeEvent(QCloseEvent* event)
{
    // The kit asks the window whether it may close, and closes it with CloseWindow.
    event->ignore();
    if (!fWithdrawn)
        post_to_kit(fToken, -1, BMessage(B_QUIT_REQUESTED));
}

// Gets the keys that the focused child did not use and that came up through its parents, including
// the Enter a PushButton ignores.
void QtWindow::keyPressEvent(QKeyEvent* event)
{
    if (!fWithdrawn)
        post_key_down(fToken, *event);
    event->accept();
}

int32 QtWindow::ViewAt(const QPoint& at, BPoint* where) const
{
    // Starts at the deepest child and climbs to the nearest widget with a token. The bare window
    // gives 0 and leaves where unset, so callers must test the result before using the point.
    for (QWidget* widget = childAt(at); widget && widget != this; widget = widget->parentWidget()) {
        QVariant token = widget->property(kTokenProperty);
        if (!token.isValid())
            continue;
        if (auto* list = dynamic_cast<QtListView*>(widget)) {
            // For a list the point is in its whole content, not in the visible part: 30 pixels
            // below the viewport's top with 200 scrolled away gives y = 230.
            QPoint inside = list->viewport()->mapFrom(this, at);
            *where = BPoint(float(inside.x()), float(inside.y() + list->ScrollOffset()));
        } else {
            QPoint inside = widget->mapFrom(this, at);
            *where = BPoint(float(inside.x()), float(inside.y()));
        }
        return token.toInt();
    }
    return 0;
}

namespace {

std::vector<std::string> dropped_paths(const QMimeData* data)
{
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return {};
    QByteArray raw = data->data(QStringLiteral("text/uri-list"));
    return paths_from_uri_list(std::string(raw.constData(), static_cast<size_t>(raw.size())));
}

} // namespace

// The list under a point of the window that a drag of its own rows is over, or null.
QtListView* QtWindow::OwnRowsListAt(const QPoint& at, const QMimeData* data, BPoint* where, std::vector<uint64>* ids) const
{
    // where is filled for whatever view is found, even if the result is null. A point on no view
    // gives 0, which has no widget, and the cast of null stays null.
    const int32 view = ViewAt(at, where);
    auto* list = dynamic_cast<QtListView*>(ViewWidget(view));
    if (!list)
        return nullptr;
    *ids = list->OwnRows(data);
    return ids->empty() ? nullptr : list;
}

void QtWindow::ShowDropLine(QtListView* list, float y)
{
    // The previous list's line is erased when the pointer reaches another list or leaves lists
    // altogether, so one line at most is showing.
    if (fDropLine && fDropLine != list)
        fDropLine->ShowDropGap(-1);
    fDropLine = list;
    // y must include the scroll offset, as ViewAt returns it, since the gap is counted over all
    // the rows and not just the visible ones.
    if (list)
        list->ShowDropGap(drop_gap(y, float(list->RowHeight()), list->CountRows()));
}

void QtWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no moves for a drag refused here, so this looks at the data alone and leaves the
    // place to dragMoveEvent. A drag of a list's own rows passes as well, because it carries its
    // files as text/uri-list.
    if (!fWithdrawn && !dropped_paths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void QtWindow::dragMoveEvent(QDragMoveEvent* event)
{
    BPoint where;
    std::vector<uint64> ids;
    QtListView* own = OwnRowsListAt(event->position().toPoint(), event->mimeData(), &where, &ids);
    // When own is null the line is removed and where.y is not used.
    ShowDropLine(own, where.y);
    if (own || ViewAt(event->position().toPoint(), &where) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void QtWindow::dragLeaveEvent(QDragLeaveEvent* event)
{
    ShowDropLine(nullptr, 0);
    event->accept();
}

void QtWindow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the line has to be erased here, before any of the
    // returns below.
    ShowDropLine(nullptr, 0);
    BPoint where;
    std::vector<uint64> ids;
    // The list's own rows dropped on it: moved, as the kit decides, never added again.
    if (QtListView* own = OwnRowsListAt(event->position().toPoint(), event->mimeData(), &where, &ids); own && !fWithdrawn) {
        BMessage message(kRowsDropped);
        message.AddPoint("where", where);
        // The point means a row only together with the rows that were on the screen, so their
        // version goes with it.
        message.AddInt64(kRowsVersionField, own->RowsVersion());
        // The ids are added under one name, which makes them an array in the message, in the
        // drag's order; the cast to int64 keeps all their bits.
        for (uint64 id : ids)
            message.AddInt64(kDraggedRowsField, static_cast<int64>(id));
        post_to_kit(fToken, own->property(kTokenProperty).toInt(), message);
        event->acceptProposedAction();
        return;
    }
    std::vector<std::string> paths = dropped_paths(event->mimeData());
    int32 view = ViewAt(event->position().toPoint(), &where);
    // A withdrawn window whose own rows were dropped also comes down to this test and is refused
    // here.
    if (fWithdrawn || paths.empty() || view == 0) {
        event->ignore();
        return;
    }
    BMessage message(B_SIMPLE_DATA);
    for (std::string& path : paths) {
        // The path is moved out, so paths holds no usable text after this loop. The refs gather
        // under one name, in the order they were dropped.
        entry_ref ref(std::move(path));
        message.AddRef("refs", &ref);
    }
    message.AddPoint("where", where);
    // Files dropped on a list land at a row too, so they carry the version of the rows shown, as
    // the list's own rows do above.
    if (auto* list = dynamic_cast<QtListView*>(ViewWidget(view)))
        message.AddInt64(kRowsVersionField, list->RowsVersion());
    post_to_kit(fToken, view, message);
    event->acceptProposedAction();
}

} // namespace kit
