// An empty Qt window, started as korvane2 is: the floor under korvane2's start-up to its
// first visible window (bench_korvane2_startup).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
