// A stand-in drop target for the tests on a real X server: a window titled "Drop Target" at the
// screen's top left that writes the text/uri-list bytes of each drop, exactly as they arrive, to
// the file its one argument names (a new file, renamed in once written).
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWidget>

namespace {

class Target : public QWidget {
public:
    explicit Target(QString record) : fRecord(std::move(record))
    {
        setWindowTitle(QStringLiteral("Drop Target"));
        setAcceptDrops(true);
        setGeometry(0, 0, 200, 200);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QByteArray bytes = event->mimeData()->data(QStringLiteral("text/uri-list"));
        QFile file(fRecord + QStringLiteral(".part"));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
            file.close();
            QFile::rename(fRecord + QStringLiteral(".part"), fRecord);
        }
        event->acceptProposedAction();
    }

private:
    QString fRecord;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    Target target(QString::fromLocal8Bit(argv[1]));
    target.show();
    return application.exec();
}
