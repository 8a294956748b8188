// The start-up benchmark's baseline: a minimal Qt Widgets program showing one window with
// one button.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(450, 250);
    QPushButton button(QStringLiteral("Save"), &window);
    button.move(360, 210);
    window.show();
    return application.exec();
}
