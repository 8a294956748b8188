// The hand-drawn list: rows of a fixed height, the selected ones highlighted, only the rows in
// view converted to text and painted.
#include "QtListView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include "AppDefs.h"
#include "ListRows.h"
#include "Message.h"
#include "PathText.h"
#include "QtInput.h"
#include "UriList.h"

namespace kit {
namespace {

constexpr int kIndent = 4;   // text from the row's edges

} // namespace

QString elided_path(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? path.mid(slash) : path;
    // Room for the start of the path as well: at least its first few characters and the mark.
    const int nameWidth = metrics.horizontalAdvance(name);
    const int headRoom = width - nameWidth;
    if (slash > 0 && headRoom >= metrics.horizontalAdvance(path.left(std::min<qsizetype>(slash, 4)) + QChar(0x2026))) {
        QString head = metrics.elidedText(path.left(slash), Qt::ElideRight, headRoom);
        return head + name;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

QtListView::QtListView(int32 window, int32 token, int rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent), fWindow(window), fToken(token), fRowHeight(rowHeight > 0 ? rowHeight : 16)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The kit opens the context menu on a secondary press; Qt must not open one of its own.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    verticalScrollBar()->setSingleStep(fRowHeight);
}

void QtListView::SetList(const ListState& list)
{
    fRows = list.rows;
    UpdateScrollRange();
    if (list.scrollSerial != fScrollSerial) {
        fScrollSerial = list.scrollSerial;
        ScrollToRow(list.scrollToRow);
    }
    // The kit's answer, shown while the pointer still rests where it asked; a later answer
    // for the same row (its tags read since) replaces the text in place.
    if (list.toolTipSerial != fToolTipSerial) {
        fToolTipSerial = list.toolTipSerial;
        if (fToolTipRow != 0 && list.toolTipRow == fToolTipRow && !list.toolTip.empty())
            QToolTip::showText(fToolTipAt, path_text_of(list.toolTip), viewport());
    }
    viewport()->update();
}

void QtListView::SetListGeometry(const QRect& frame, bool withScrollBar)
{
    setVerticalScrollBarPolicy(withScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    int bar = withScrollBar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    setGeometry(frame.adjusted(0, 0, bar, 0));
}

int QtListView::ScrollOffset() const
{
    return verticalScrollBar()->value();
}

int32 QtListView::CountRows() const
{
    return fRows ? fRows->Count() : 0;
}

void QtListView::UpdateScrollRange()
{
    qint64 content = static_cast<qint64>(CountRows()) * fRowHeight;
    int page = viewport()->height();
    qint64 maximum = content > page ? content - page : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    bar->setPageStep(std::max(page, fRowHeight));
}

void QtListView::ScrollToRow(int32 row)
{
    if (row < 0 || row >= CountRows())
        return;
    qint64 top = static_cast<qint64>(row) * fRowHeight;
    qint64 bottom = top + fRowHeight;
    QScrollBar* bar = verticalScrollBar();
    int page = viewport()->height();
    if (top < bar->value())
        bar->setValue(static_cast<int>(std::min<qint64>(top, INT_MAX)));
    else if (bottom > bar->value() + page)
        bar->setValue(static_cast<int>(std::min<qint64>(bottom - page, INT_MAX)));
}

void QtListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    QRect area = event->rect();
    painter.fillRect(area, colours.base());
    fRowsPainted = 0;
    if (!fRows || fRows->Count() == 0) {
        painter.setPen(colours.placeholderText().color());
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, EmptyHint());
        return;
    }

    int offset = ScrollOffset();
    int width = viewport()->width();
    const int indent = kIndent;
    for_each_visible_row(*fRows, float(area.top() + offset), float(area.height()), float(fRowHeight),
        [&](int32 i, const ListRow& row) {
            QRect line(0, i * fRowHeight - offset, width, fRowHeight);
            if (row.selected)
                painter.fillRect(line, colours.highlight());
            painter.setPen(row.selected ? colours.highlightedText().color() : colours.text().color());
            // Shown as the file managers show it; the kit keeps the bytes.
            QString text = row.text ? path_text_of(std::string(*row.text)) : QString();
            const QRect room = line.adjusted(indent, 0, -indent, 0);
            painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                elided_path(text, painter.fontMetrics(), room.width()));
            fRowsPainted++;
        });
    if (fDropGap >= 0) {
        // Where the dragged rows would go: a line across the list between two rows.
        const int y = fDropGap * fRowHeight - offset;
        painter.fillRect(QRect(0, y - 1, width, 3), colours.highlight());
    }
}

int32 QtListView::RowAt(const QPoint& point) const
{
    if (!fRows || point.y() < 0)
        return -1;
    const qint64 row = (static_cast<qint64>(point.y()) + ScrollOffset()) / fRowHeight;
    return row < CountRows() ? static_cast<int32>(row) : -1;
}

QString QtListView::CutText(const QPoint& point) const
{
    const int32 row = RowAt(point);
    const SharedBytes bytes = row >= 0 ? fRows->Text(row) : SharedBytes();
    if (!bytes)
        return QString();
    const QString text = path_text_of(std::string(*bytes));
    const bool cut = viewport()->fontMetrics().horizontalAdvance(text) > viewport()->width() - 2 * kIndent;
    return cut ? text : QString();
}

bool QtListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        fToolTipRow = 0;
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    // A cut path shows whole at once; the kit's answer (the song's tags, say) follows.
    const QString text = CutText(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport());
    const int32 row = RowAt(help->pos());
    fToolTipRow = row >= 0 ? fRows->RowId(row) : 0;
    fToolTipAt = help->globalPos();
    if (row >= 0) {
        BMessage ask(B_TOOL_TIP_INTERNAL);
        ask.AddInt32("row", row);
        ask.AddInt64(kRowsVersionField, RowsVersion());
        post_to_kit(fWindow, fToken, ask);
    }
    return true;
}

void QtListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void QtListView::PostMouseDown(QMouseEvent* event, int32 clicks)
{
    // The kit counts rows from the top of the whole list, so the scrolled-away part is added.
    post_mouse_down(fWindow, fToken, *event, clicks, ScrollOffset(), RowsVersion());
    event->accept();
}

void QtListView::mousePressEvent(QMouseEvent* event)
{
    fPressedId = 0;
    if (event->button() == Qt::LeftButton && fRows) {
        const qint64 row = (static_cast<qint64>(event->position().toPoint().y()) + ScrollOffset()) / fRowHeight;
        if (event->position().y() >= 0 && row < CountRows()) {
            fPressedAt = event->position().toPoint();
            fPressedRow = static_cast<int32>(row);
            fPressedId = fRows->RowId(fPressedRow);
        }
    }
    PostMouseDown(event, 1);
}

void QtListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || fPressedId == 0 || !fRows)
        return;
    if ((event->position().toPoint() - fPressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // The kit decides what the press selected; the drag waits until the row shows selected, so
    // that it carries what the person sees.
    if (fRows->RowId(fPressedRow) != fPressedId || !fRows->IsSelected(fPressedRow))
        return;
    fPressedId = 0;
    auto* drag = new QDrag(this);
    drag->setMimeData(DragData());
    // The drag runs Qt's loop until it ends, and the kit may close the window meanwhile.
    QPointer<QtListView> self(this);
    // Copy only: a file manager given a move would take the user's songs out of their folders.
    drag->exec(Qt::CopyAction);
    if (self)
        ShowDropGap(-1);
}

void QtListView::mouseReleaseEvent(QMouseEvent* event)
{
    fPressedId = 0;
    post_mouse_up(fWindow, fToken, *event, ScrollOffset(), RowsVersion());
    event->accept();
}

QMimeData* QtListView::DragData() const
{
    std::vector<std::string> paths;
    QByteArray own = QByteArray::number(fWindow) + ' ' + QByteArray::number(fToken);
    if (fRows) {
        for (const SelectedRange& range : fRows->SelectedRanges()) {
            for (int32 row = range.begin; row < range.end; row++) {
                own += ' ' + QByteArray::number(static_cast<qulonglong>(fRows->RowId(row)));
                if (const SharedBytes text = fRows->Text(row))
                    paths.emplace_back(*text);
            }
        }
    }
    auto* data = new QMimeData();
    const std::string list = uri_list_of(paths);
    data->setData(QStringLiteral("text/uri-list"), QByteArray(list.data(), static_cast<qsizetype>(list.size())));
    data->setData(RowsFormat(), own);
    return data;
}

std::vector<uint64> QtListView::OwnRows(const QMimeData* data) const
{
    std::vector<uint64> ids;
    if (!data || !data->hasFormat(RowsFormat()))
        return ids;
    const QList<QByteArray> words = data->data(RowsFormat()).split(' ');
    if (words.size() < 3 || words[0].toInt() != fWindow || words[1].toInt() != fToken)
        return ids;
    for (qsizetype i = 2; i < words.size(); i++) {
        bool number = false;
        const qulonglong id = words[i].toULongLong(&number);
        if (number && id != 0)
            ids.push_back(static_cast<uint64>(id));
    }
    return ids;
}

void QtListView::ShowDropGap(int32 gap)
{
    if (gap == fDropGap)
        return;
    fDropGap = gap;
    viewport()->update();
}

void QtListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    PostMouseDown(event, 2);
}

void QtListView::keyPressEvent(QKeyEvent* event)
{
    // The kit moves the selection and scrolls; the keys go on to the window, which posts them.
    event->ignore();
}

} // namespace kit
