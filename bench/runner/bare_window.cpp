// The yardstick of the start-up figure: a bare Qt Widgets window of the main
// window's fixed client size, with nothing in it. The runner starts it and
// the real program in turn and compares the two.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(633, 434);
    window.show();
    return application.exec();
}
