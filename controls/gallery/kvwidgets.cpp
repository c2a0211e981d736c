// kvwidgets: the gallery of Korvane's controls in each of their styles and states.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "controls/gallery/widget_gallery.h"
#include "controls/xp_speed_button.h"
#include "foundation/trace_switch.h"

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("kvwidgets");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Shows every control of Korvane's windows in each of its styles and states.\n"
        "With --screenshots it writes one PNG per gallery page into the folder and exits;\n"
        "run it with QT_QPA_PLATFORM=offscreen or under xvfb-run where there is no display.");
    parser.addHelpOption();
    QCommandLineOption shots("screenshots",
                             "Write PNG files of every page into <folder>, then exit.", "folder");
    parser.addOption(shots);
    QCommandLineOption pointer(
        "wait-for-pointer",
        "With --screenshots: print \"probe X Y\" (screen coordinates of a button), wait until "
        "the real pointer enters that button (for example moved there by xdotool), then write "
        "the screenshots.");
    parser.addOption(pointer);
    QCommandLineOption phoneBook(
        "phonebook-size",
        "Entries of the generated phone book the phone-book page lists (default 1000).", "entries",
        "1000");
    parser.addOption(phoneBook);
    parser.process(app);
    bool sizeOk = false;
    const int phoneBookSize = parser.value(phoneBook).toInt(&sizeOk);
    if (!sizeOk || phoneBookSize < 0 || phoneBookSize > 10000000) {
        std::fprintf(stderr,
                     "kvwidgets: --phonebook-size wants a number of entries from 0 to "
                     "10000000, not \"%s\"\n",
                     parser.value(phoneBook).toLocal8Bit().constData());
        return 2;
    }

    korvane::gallery::WidgetGallery gallery(nullptr, phoneBookSize);
    gallery.show();
    if (!parser.isSet(shots)) {
        return QApplication::exec();
    }
    int status = 0;
    auto writeScreenshots = [&] {
        const QString folder = parser.value(shots);
        const QStringList files = gallery.SaveScreenshots(folder);
        for (const QString& f : files) {
            std::printf("%s\n", f.toLocal8Bit().constData());
        }
        if (files.size() != gallery.PageCount()) {
            std::fprintf(stderr,
                         "kvwidgets: cannot write the screenshots into \"%s\" (check that "
                         "the folder can be created and written)\n",
                         folder.toLocal8Bit().constData());
            status = 1;
        }
        QApplication::quit();
    };
    if (!parser.isSet(pointer)) {
        // Once the window is on the screen, so that X servers show what users see.
        QTimer::singleShot(0, writeScreenshots);
        QApplication::exec();
        return status;
    }

    korvane::TXPSpeedButton* probe = gallery.HoverProbe();
    probe->OnMouseEnter = [&](korvane::TXPSpeedButton*) {
        std::printf("hovered by the pointer\n");
        std::fflush(stdout);
        probe->OnMouseEnter = nullptr;
        QTimer::singleShot(0, writeScreenshots);
    };
    // Tell where the probe is once the window is exposed.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (gallery.windowHandle() == nullptr || !gallery.windowHandle()->isExposed()) {
            return;
        }
        poll.stop();
        const QPoint centre = probe->mapToGlobal(probe->rect().center());
        std::printf("probe %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    poll.start(20);
    QTimer::singleShot(60000, [&] {
        std::fprintf(stderr,
                     "kvwidgets: the pointer never entered the probe button within a "
                     "minute (move it there, for example with xdotool mousemove)\n");
        status = 1;
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
