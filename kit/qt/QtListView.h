// QtListView: the kit's list drawn by hand, so that a row's place on the screen is exactly the
// place the kit computes from its row height. Display thread only; owned by its parent widget.
#pragma once

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <vector>

#include "Display.h"

class QMimeData;

namespace kit {

// A path as wide as width at most: whole when it fits, else cut in its folders, so that its
// start and its file name both show ("/home/me/Mu…/Song.flac"); a file name too wide itself is
// cut in its middle too.
QString elided_path(const QString& path, const QFontMetrics& metrics, int width);

class QtListView : public QAbstractScrollArea {
public:
    QtListView(int32 window, int32 token, int rowHeight, QWidget* parent);

    // A new snapshot of the rows; repaints, and honours a scroll request not seen before.
    void SetList(const ListState& list);
    // The list's own frame in its parent, in pixels; the scroll bar goes to its right.
    void SetListGeometry(const QRect& frame, bool withScrollBar);

    int RowHeight() const { return fRowHeight; }
    int ScrollOffset() const;
    int32 CountRows() const;
    // The version of the rows shown, which input naming a row carries; -1 before any.
    int64 RowsVersion() const { return fRows ? static_cast<int64>(fRows->Version()) : -1; }
    // How many rows the last paint drew (what the tests look at).
    int32 RowsPaintedLast() const { return fRowsPainted; }

    // The line a drag of the list's own rows shows where they would go: before row gap
    // (0..rows), or none (-1).
    void ShowDropGap(int32 gap);
    int32 DropGap() const { return fDropGap; }
    // A drag of the list's rows carries them as files (text/uri-list) for other programs, and
    // as this format for the list itself: the window's and the list's tokens and the rows' ids.
    static QString RowsFormat() { return QStringLiteral("application/x-tunestrand-rows"); }
    // The ids of the rows a drag carries when it is this list's own drag; empty otherwise.
    std::vector<uint64> OwnRows(const QMimeData* data) const;
    // The drag of the selected rows, as a press and a move of the pointer far enough start it.
    QMimeData* DragData() const;

    // What an empty list shows in its middle: it is drawn, not a row, so it never reaches
    // the kit's items. Files and folders dropped anywhere on the list add songs.
    static QString EmptyHint() { return QStringLiteral("Drop songs or folders here"); }
    // The whole text of the row under a point of the viewport, when the row is too narrow to
    // show it; empty otherwise. What the tooltip shows until the kit answers.
    QString CutText(const QPoint& point) const;
    // The row under a point of the viewport, or -1.
    int32 RowAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollRange();
    void ScrollToRow(int32 row);
    void PostMouseDown(QMouseEvent* event, int32 clicks);

    int32 fWindow;
    int32 fToken;
    int fRowHeight;
    std::shared_ptr<const ListStore> fRows;
    uint32 fScrollSerial = 0;
    int32 fRowsPainted = 0;
    // A press of the primary button on a row, which a move of the pointer may turn into a drag
    // once the kit shows that row selected.
    QPoint fPressedAt;
    uint64 fPressedId = 0;
    int32 fPressedRow = -1;
    int32 fDropGap = -1;
    // The tooltip asked of the kit: for the row of this id (0: none, or the pointer has left),
    // to be shown at this place of the screen; and the kit's last answer seen.
    uint64 fToolTipRow = 0;
    QPoint fToolTipAt;
    uint32 fToolTipSerial = 0;
};

} // namespace kit
