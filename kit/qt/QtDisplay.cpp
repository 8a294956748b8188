// The Qt display: every call is copied into a queued call to the main thread, where the
// windows, alerts, pop-up menus and file panels live as Qt widgets.
#include "QtDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTreeView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "BusyWatch.h"
#include "DisplayThread.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "PathText.h"
#include "QtInput.h"
#include "QtWindow.h"
#include "WindowMailbox.h"

namespace kit {
namespace {

// File names are bytes; Qt's own dialog hands back text, turned into bytes the way Qt turned
// the bytes into text.
std::string path_bytes(const QString& path)
{
    QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString path_text(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Where a panel opens: the folder asked for, or the nearest folder above it that exists (a
// playlist folder not made yet), else the home folder.
QString existing_folder(const std::string& folder)
{
    if (folder.empty())
        return QDir::homePath();
    QFileInfo place(path_text(folder));
    while (!place.isDir()) {
        QString parent = place.absolutePath();
        if (parent == place.absoluteFilePath())
            return QDir::homePath();
        place = QFileInfo(parent);
    }
    return place.absoluteFilePath();
}

// An answer callback called at most once, whichever of the ways a dialog can end comes first.
template <typename Answer>
class AnswerOnce {
public:
    explicit AnswerOnce(std::function<void(Answer)> answer) : fAnswer(std::move(answer)) {}
    void operator()(Answer value)
    {
        if (!fAnswer)
            return;
        auto answer = std::move(fAnswer);
        fAnswer = nullptr;
        answer(value);
    }

private:
    std::function<void(Answer)> fAnswer;
};

constexpr int kLargestTabledFont = 96;

// Qt's queue of posted events synchronises inside Qt's own code, which is not built for
// ThreadSanitizer, so a call's hand-off from a window's thread to Qt's is announced to it here:
// released when posted, acquired before anything of it is read on Qt's thread.
#if defined(__SANITIZE_THREAD__)
void announce_released(void* handOff) { __tsan_release(handOff); }
void announce_acquired(void* handOff) { __tsan_acquire(handOff); }
#else
void announce_released(void*) {}
void announce_acquired(void*) {}
#endif

QEvent::Type call_event_type()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A call handed to Qt's thread, posted as an event of its own.
class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(call_event_type()), fCall(std::move(call)) {}
    // Also reached on Qt's thread for a call never run, when the display goes first.
    ~CallEvent() override { announce_acquired(this); }

    std::function<void()> fCall;
};

// Runs the calls posted to it, on Qt's thread, in the order they were posted.
class CallTarget : public QObject {
protected:
    bool event(QEvent* event) override
    {
        announce_acquired(event);
        if (event->type() != call_event_type())
            return QObject::event(event);
        static_cast<CallEvent*>(event)->fCall();
        return true;
    }
};

} // namespace

struct QtDisplay::Impl {
    // Qt's thread is the display's: blocking kit calls are refused on it.
    DisplayThreadMark fMark;
    // QApplication keeps references to its argc and argv: they outlive it here.
    int fArgc = 1;
    char fName[16] = "tunestrand";
    char* fArgv[2] = {fName, nullptr};
    std::unique_ptr<QApplication> fApplication;
    std::unique_ptr<CallTarget> fContext;
    std::atomic<bool> fQuitRequested{false};

    Metrics fMetrics;
    BRect fScreen{0, 0, 1023, 767};
    // The height a button needs at each whole point size, measured when first asked (on the
    // asking window's thread: Qt's fonts may be measured on any thread), since a program uses
    // two or three sizes and measuring one costs a font lookup; 0 for not measured yet.
    std::mutex fButtonHeightsLock;
    std::vector<float> fButtonHeights;
    int fButtonMargins = 0;

    std::unordered_map<int32, QPointer<QtWindow>> fWindows;
    std::unordered_map<int32, QPointer<QFileDialog>> fPanels;

    // The windows' messages, looked at when fLook fires and as each mailbox is taken.
    BusyWatch fWatch;
    BusyWatch::Show fShowBusy = [this](int32 token, bool busy) { ShowBusy(token, busy); };
    QTimer* fLook = nullptr;        // owned by fContext

    void Start(int* argc, char** argv);
    void Measure();
    float ButtonHeight(int size);
    QtWindow* Window(int32 token) const;

    // The steps of show_changes, on the main thread.
    void OpenWindow(const WindowState& state, const std::vector<ViewState>& views);
    void UpdateWindow(const WindowState& state);
    void UpdateViews(int32 token, const std::vector<ViewState>& views);
    void RemoveViews(int32 token, const std::vector<int32>& tokens);
    void CloseWindow(int32 token);
    void OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer);
    void OpenPopUp(int32 window, const PopUpRequest& request, std::function<void(int32)> answer);
    void OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer);
    void ClosePanel(int32 panel);

    // Takes what the window handed off and shows it, the busy cursor included.
    void Show(const std::shared_ptr<WindowMailbox>& mailbox);
    void ShowBusy(int32 token, bool busy);
    void LookAtMessages();
    // The next look no later than due (on the busy clock); none when no window is watched.
    void LookBy(bigtime_t due);

    // Every hand-off to Qt's thread goes through here, so that ThreadSanitizer can follow it.
    void Queue(std::function<void()> call)
    {
        auto* event = new CallEvent(std::move(call));
        announce_released(event);
        QCoreApplication::postEvent(fContext.get(), event);
    }
};

void QtDisplay::Impl::Start(int* argc, char** argv)
{
    if (!QApplication::instance()) {
        if (!argc) {
            argc = &fArgc;
            argv = fArgv;
        }
        fApplication = std::make_unique<QApplication>(*argc, argv);
    }
    // Windows close when the kit says so; the program ends the loop with Quit.
    QApplication::setQuitOnLastWindowClosed(false);
    fContext = std::make_unique<CallTarget>();
    fLook = new QTimer(fContext.get());
    fLook->setSingleShot(true);
    QObject::connect(fLook, &QTimer::timeout, fContext.get(), [this] { LookAtMessages(); });
    Measure();
}

void QtDisplay::Impl::Show(const std::shared_ptr<WindowMailbox>& mailbox)
{
    WindowChanges changes = mailbox->Take();
    const bigtime_t due = fWatch.Took(mailbox, changes, fShowBusy);
    show_changes(changes, *this);
    LookBy(due);
}

void QtDisplay::Impl::ShowBusy(int32 token, bool busy)
{
    if (QtWindow* shown = Window(token))
        shown->ShowBusy(busy);
}

void QtDisplay::Impl::LookAtMessages()
{
    LookBy(fWatch.Look(fShowBusy));
}

// A look set for later than due is brought forward; one set sooner stays, so that mailboxes
// taken often never put a look off.
void QtDisplay::Impl::LookBy(bigtime_t due)
{
    const bigtime_t wait = fWatch.Wait(due);
    if (wait < 0)
        return;
    const int milliseconds = static_cast<int>((wait + 999) / 1000);
    if (!fLook->isActive() || fLook->remainingTime() > milliseconds)
        fLook->start(milliseconds);
}

void QtDisplay::Impl::Measure()
{
    // Heights are the kit's frame heights: one less than the pixels a widget needs.
    QPushButton button(QStringLiteral("Save"));
    QCheckBox box(QStringLiteral("Box"));
    QLineEdit edit;
    QMenuBar bar;
    bar.setNativeMenuBar(false);
    bar.addMenu(QStringLiteral("File"));
    QFont font = QApplication::font();
    QFontMetrics lines(font);
    // The views the kit draws itself (labels) use the kit's plain font, in the kit's points.
    const float plainFontSize = 10;
    QFontMetrics plainLines(kit_font(plainFontSize));

    fMetrics.buttonHeight = float(button.sizeHint().height() - 1);
    fMetrics.checkBoxHeight = float(box.sizeHint().height() - 1);
    fMetrics.textControlHeight = float(edit.sizeHint().height() - 1);
    fMetrics.stringViewHeight = float(plainLines.height() - 1);
    fMetrics.menuBarHeight = float(bar.sizeHint().height() - 1);
    fMetrics.listRowHeight = float(lines.height() + 2);
    fMetrics.scrollBarWidth = float(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    fMetrics.fancyBorder = 2;
    fMetrics.defaultButtonMargin = 3;
    fMetrics.plainFontSize = plainFontSize;

    // A button is its label's line plus the style's margins, whatever the font size.
    fButtonMargins = button.sizeHint().height() - lines.height();
    fButtonHeights.assign(kLargestTabledFont + 1, 0);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        fScreen = BRect(0, 0, float(area.width() - 1), float(area.height() - 1));
    }
}

float QtDisplay::Impl::ButtonHeight(int size)
{
    std::lock_guard<std::mutex> hold(fButtonHeightsLock);
    float& height = fButtonHeights[size];
    if (height == 0)
        height = float(QFontMetrics(native_font(float(size), fMetrics.plainFontSize)).height() + fButtonMargins - 1);
    return height;
}

QtWindow* QtDisplay::Impl::Window(int32 token) const
{
    auto it = fWindows.find(token);
    return it == fWindows.end() ? nullptr : it->second.data();
}

void QtDisplay::Impl::OpenWindow(const WindowState& state, const std::vector<ViewState>& views)
{
    if (Window(state.token))
        CloseWindow(state.token);
    auto* window = new QtWindow(state, fMetrics);
    fWindows[state.token] = window;
    if (QtWindow* owner = Window(state.owner))
        window->SetOwner(owner);
    window->ApplyViews(views);
    if (!state.hidden)
        window->show();
}

void QtDisplay::Impl::UpdateWindow(const WindowState& state)
{
    if (QtWindow* shown = Window(state.token))
        shown->Apply(state);
}

void QtDisplay::Impl::UpdateViews(int32 token, const std::vector<ViewState>& views)
{
    if (QtWindow* shown = Window(token))
        shown->ApplyViews(views);
}

void QtDisplay::Impl::RemoveViews(int32 token, const std::vector<int32>& tokens)
{
    if (QtWindow* shown = Window(token))
        shown->RemoveViews(tokens);
}

void QtDisplay::Impl::CloseWindow(int32 token)
{
    auto it = fWindows.find(token);
    if (it == fWindows.end())
        return;
    QPointer<QtWindow> window = it->second;
    fWindows.erase(it);
    if (!window)
        return;
    window->Withdraw();
    window->hide();
    window->deleteLater();
}

void QtDisplay::Impl::OpenAlert(int32 windowToken, const AlertRequest& alert, std::function<void(int32)> answer)
{
    auto once = std::make_shared<AnswerOnce<int32>>(std::move(answer));
    QtWindow* window = Window(windowToken);
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(text_of(alert.title));
    // The text may hold a file name: it is shown as it stands, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text_of(alert.text));
    switch (alert.type) {
    case B_INFO_ALERT:
    case B_IDEA_ALERT: box->setIcon(QMessageBox::Information); break;
    case B_WARNING_ALERT: box->setIcon(QMessageBox::Warning); break;
    case B_STOP_ALERT: box->setIcon(QMessageBox::Critical); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<QAbstractButton*> buttons;
    for (const std::string& label : alert.buttons) {
        // One role for all, so that they stand in the kit's order, left to right.
        buttons.push_back(box->addButton(label_of(label), QMessageBox::ActionRole));
    }
    if (!buttons.empty())
        box->setDefaultButton(static_cast<QPushButton*>(buttons.back()));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [once, buttons](QAbstractButton* clicked) {
        auto it = std::find(buttons.begin(), buttons.end(), clicked);
        (*once)(it == buttons.end() ? -1 : static_cast<int32>(it - buttons.begin()));
    });
    // However the box goes (its window closing, the display ending), its caller hears once.
    QObject::connect(box, &QObject::destroyed, [once] { (*once)(-1); });
    // Only the alert's own window waits for it; the others keep working.
    box->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    box->show();
}

void QtDisplay::Impl::OpenPopUp(int32 windowToken, const PopUpRequest& request, std::function<void(int32)> answer)
{
    auto once = std::make_shared<AnswerOnce<int32>>(std::move(answer));
    auto* menu = new QMenu(Window(windowToken));
    menu->setFont(native_font(request.fontSize, fMetrics.plainFontSize));
    fill_menu(menu, request.items, [once](int32, int32 index) { (*once)(index); });
    // A chosen action is triggered around the hiding; the dismissal is decided after both.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [once, menu] {
        QTimer::singleShot(0, menu, [once, menu] {
            (*once)(-1);
            menu->deleteLater();
        });
    });
    QObject::connect(menu, &QObject::destroyed, [once] { (*once)(-1); });
    menu->popup(QPoint(kit_round(request.where.x), kit_round(request.where.y)));
}

void QtDisplay::Impl::OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer)
{
    // Shown again while open: the kit's request is the newest word on folder and name.
    ClosePanel(panel);
    auto once = std::make_shared<AnswerOnce<const PanelAnswer&>>(std::move(answer));
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog rather than a portal's: it behaves the same on every desktop, and it
    // tells us the folder the user ended in.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setDirectory(existing_folder(request.folder));
    if (!request.filters.empty()) {
        // Qt matches a filter by the patterns in its last parentheses and, with the details
        // hidden, shows what stands before them: the kit's label, exactly as given.
        QStringList filters;
        for (const PanelFilter& filter : request.filters) {
            QStringList patterns;
            for (const std::string& pattern : filter.patterns)
                patterns << QString::fromStdString(pattern);
            filters << QString::fromStdString(filter.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setNameFilters(filters);
    }
    bool save = request.mode == B_SAVE_PANEL;
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(path_text(request.saveText));
    } else if ((request.nodeFlavors & B_DIRECTORY_NODE) && !(request.nodeFlavors & B_FILE_NODE)) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [once, dialog, save](int result) {
        PanelAnswer reply;
        reply.confirmed = result == QDialog::Accepted;
        reply.folder = path_bytes(dialog->directory().absolutePath());
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            reply.name = path_bytes(name->text());
        const QStringList chosen = reply.confirmed ? dialog->selectedFiles() : QStringList();
        for (const QString& path : chosen)
            reply.paths.push_back(path_bytes(path));
        // A name typed with a folder in it ("sub/list.m3u") saves into that folder.
        if (save && !chosen.isEmpty()) {
            QFileInfo target(chosen.front());
            reply.folder = path_bytes(target.absolutePath());
            reply.name = path_bytes(target.fileName());
        }
        (*once)(reply);
    });
    fPanels[panel] = dialog;
    // Wide enough that the name, size, type and date columns read in full.
    QSize wanted(780, 480);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    dialog->resize(wanted);
    if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QFontMetrics text(files->font());
        const int padding = 24;
        files->header()->resizeSection(1, text.horizontalAdvance(QStringLiteral("1023.9 KiB")) + padding);
        files->header()->resizeSection(2, text.horizontalAdvance(QStringLiteral("Media Playlist File")) + padding);
        files->header()->resizeSection(3, text.horizontalAdvance(QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat)) + padding);
    }
    dialog->show();
    // Typing replaces the name but keeps its extension: ".m3u" waits with the cursor before it.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && save) {
        qsizetype dot = name->text().lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name->setSelection(0, static_cast<int>(dot));
        else if (dot == 0)
            name->setCursorPosition(0);
    }
}

void QtDisplay::Impl::ClosePanel(int32 panel)
{
    auto it = fPanels.find(panel);
    if (it == fPanels.end())
        return;
    QPointer<QFileDialog> dialog = it->second;
    fPanels.erase(it);
    if (!dialog)
        return;
    // Withdrawn because its owner went: nobody is waiting for an answer.
    QObject::disconnect(dialog, &QFileDialog::finished, nullptr, nullptr);
    dialog->hide();
    dialog->deleteLater();
}

QtDisplay::QtDisplay(int& argc, char** argv) : fImpl(std::make_unique<Impl>())
{
    fImpl->Start(&argc, argv);
}

QtDisplay::QtDisplay() : fImpl(std::make_unique<Impl>())
{
    fImpl->Start(nullptr, nullptr);
}

QtDisplay::~QtDisplay()
{
    for (auto& [token, window] : fImpl->fWindows)
        delete window.data();
    for (auto& [token, dialog] : fImpl->fPanels) {
        if (dialog)
            QObject::disconnect(dialog, &QFileDialog::finished, nullptr, nullptr);
        delete dialog.data();
    }
}

int QtDisplay::Run()
{
    // A Quit that came before the loop started ends it at once.
    if (fImpl->fQuitRequested.exchange(false))
        return 0;
    int result = QApplication::exec();
    fImpl->fQuitRequested.store(false);
    return result;
}

void QtDisplay::SetProgramIcon(const std::vector<IconSquare>& squares, const std::string& desktopName)
{
    QIcon icon;
    for (const IconSquare& square : squares) {
        if (square.size <= 0 || square.pixels.size() != size_t(square.size) * size_t(square.size))
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(square.pixels.data()), square.size,
            square.size, QImage::Format_ARGB32).copy()));
    }
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopName));
}

void QtDisplay::Call(std::function<void()> call)
{
    fImpl->Queue(std::move(call));
}

void QtDisplay::Quit()
{
    fImpl->fQuitRequested.store(true);
    fImpl->Queue([] { QCoreApplication::exit(0); });
}

Metrics QtDisplay::GetMetrics() const
{
    return fImpl->fMetrics;
}

BRect QtDisplay::ScreenFrame() const
{
    return fImpl->fScreen;
}

float QtDisplay::ButtonHeight(const std::string&, float fontSize) const
{
    // One line of text whatever the label says; the font decides.
    if (!(fontSize > 0))
        return fImpl->fMetrics.buttonHeight;
    if (fontSize <= kLargestTabledFont)
        return fImpl->ButtonHeight(static_cast<int>(std::ceil(fontSize)));
    float largest = fImpl->ButtonHeight(kLargestTabledFont);
    return std::ceil(largest * fontSize / kLargestTabledFont);
}

// One queued call per filling of the mailbox: however many changes the window makes while the
// main thread is busy, the call takes the newest of them all.
void QtDisplay::Wake(std::shared_ptr<WindowMailbox> mailbox)
{
    fImpl->Queue([impl = fImpl.get(), mailbox = std::move(mailbox)] { impl->Show(mailbox); });
}

void QtDisplay::OpenWindow(const WindowState& window, const std::vector<ViewState>& views)
{
    fImpl->Queue([impl = fImpl.get(), window, views] { impl->OpenWindow(window, views); });
}

void QtDisplay::UpdateWindow(const WindowState& window)
{
    fImpl->Queue([impl = fImpl.get(), window] { impl->UpdateWindow(window); });
}

void QtDisplay::UpdateViews(int32 window, const std::vector<ViewState>& views)
{
    fImpl->Queue([impl = fImpl.get(), window, views] { impl->UpdateViews(window, views); });
}

void QtDisplay::RemoveViews(int32 window, const std::vector<int32>& tokens)
{
    fImpl->Queue([impl = fImpl.get(), window, tokens] { impl->RemoveViews(window, tokens); });
}

void QtDisplay::CloseWindow(int32 window)
{
    fImpl->Queue([impl = fImpl.get(), window] { impl->CloseWindow(window); });
}

void QtDisplay::OpenAlert(int32 window, const AlertRequest& alert, std::function<void(int32)> answer)
{
    fImpl->Queue([impl = fImpl.get(), window, alert, answer = std::move(answer)]() mutable {
        impl->OpenAlert(window, alert, std::move(answer));
    });
}

void QtDisplay::OpenPopUp(int32 window, const PopUpRequest& menu, std::function<void(int32)> answer)
{
    fImpl->Queue([impl = fImpl.get(), window, menu, answer = std::move(answer)]() mutable {
        impl->OpenPopUp(window, menu, std::move(answer));
    });
}

void QtDisplay::OpenPanel(int32 panel, const PanelRequest& request, std::function<void(const PanelAnswer&)> answer)
{
    fImpl->Queue([impl = fImpl.get(), panel, request, answer = std::move(answer)]() mutable {
        impl->OpenPanel(panel, request, std::move(answer));
    });
}

void QtDisplay::ClosePanel(int32 panel)
{
    fImpl->Queue([impl = fImpl.get(), panel] { impl->ClosePanel(panel); });
}

QWidget* QtDisplay::WindowWidget(int32 window) const
{
    return fImpl->Window(window);
}

QWidget* QtDisplay::ViewWidget(int32 window, int32 view) const
{
    QtWindow* shown = fImpl->Window(window);
    return shown ? shown->ViewWidget(view) : nullptr;
}

QWidget* QtDisplay::PanelWidget(int32 panel) const
{
    auto it = fImpl->fPanels.find(panel);
    return it == fImpl->fPanels.end() ? nullptr : it->second.data();
}

} // namespace kit
