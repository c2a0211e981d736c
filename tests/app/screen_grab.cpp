// Writes the whole X screen into a PNG file: the real-window test's camera, as Xvfb has no
// screenshot tool of its own. Usage: screen_grab FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab FILE.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    if (picture.isNull() || !picture.save(argv[1], "PNG")) {
        std::fprintf(stderr, "screen_grab: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
