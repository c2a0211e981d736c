// kvwidgets: the gallery of Korvane's controls in each of their styles and states.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string_view>

#include "controls/gallery/widget_gallery.h"
#include "controls/xp_speed_button.h"
#include "foundation/trace_switch.h"

namespace {

// The gallery's options, described once for the help and for the run.
struct Options {
    QCommandLineOption shots{"screenshots",
                             "Write PNG files of every page into <folder>, then exit.", "folder"};
    QCommandLineOption pointer{
        "wait-for-pointer",
        "With --screenshots: print \"probe X Y\" (screen coordinates of a button), wait until "
        "the real pointer enters that button (for example moved there by xdotool), then write "
        "the screenshots."};
    QCommandLineOption phoneBook{
        "phonebook-size",
        "Entries of the generated phone book the phone-book page lists (default 1000).", "entries",
        "1000"};

    // Both parsers in main are filled here, so the printed help and the accepted options cannot
    // differ.
    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            "Shows every control of Korvane's windows in each of its styles and states.\n"
            "With --screenshots it writes one PNG per gallery page into the folder and exits;\n"
            "run it with QT_QPA_PLATFORM=offscreen or under xvfb-run where there is no "
            "display.");
        parser.addHelpOption();
        parser.addOption(shots);
        parser.addOption(pointer);
        parser.addOption(phoneBook);
    }
};

// Looks at the raw arguments, since no parser has run yet. A help word counts wherever it stands,
// even right after --screenshots, where a folder is expected.
bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "-h" || word == "--help" || word == "-?" || word == "--help-all") {
            return true;
        }
    }
    return false;
}

// Where Qt would have to connect to a display and none is named, it ends the process; this
// says so first, in words a user can act on.
bool noDisplayNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // A platform named on the command line may need no display, so the environment is not
        // consulted then.
        if (word == "-platform" || word == "--platform") {
            return false;
        }
    }
    // A variable that is set but empty counts as not set.
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    QCoreApplication::setApplicationName("kvwidgets");
    const Options options;
    if (asksForHelp(argc, argv)) {
        // Without the application object: the help needs no display.
        QCommandLineParser parser;
        options.AddTo(parser);
        // Without the application object the parser does not know the program's name.
        const QString help = parser.helpText().replace("<executable_name>", "kvwidgets");
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (noDisplayNamed(argc, argv)) {
        std::fprintf(stderr,
                     "kvwidgets: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it "
                     "on a desktop, under xvfb-run, or with QT_QPA_PLATFORM=offscreen together "
                     "with --screenshots\n");
        return 1;
    }
    // Takes Qt's own arguments, such as -platform, out of the list, so the parser below does not
    // meet them as unknown options. It is declared before the gallery and so outlives it, as
    // widgets need.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    options.AddTo(parser);
    // Ends the process itself on an unknown option or a missing value.
    parser.process(app);
    bool sizeOk = false;
    // toInt leaves sizeOk false for text that is no number and for one too large for an int, so
    // both are refused along with values out of range. The default of 1000 takes the same way.
    const int phoneBookSize = parser.value(options.phoneBook).toInt(&sizeOk);
    if (!sizeOk || phoneBookSize < 0 || phoneBookSize > 10000000) {
        std::fprintf(stderr,
                     "kvwidgets: --phonebook-size wants a number of entries from 0 to "
                     "10000000, not \"%s\"\n",
                     parser.value(options.phoneBook).toLocal8Bit().constData());
        return 2;
    }

    // Lives on the stack without a parent; the lambdas below hold references to it and to the
    // other locals of main, which stay valid because exec returns before main does.
    korvane::gallery::WidgetGallery gallery(nullptr, phoneBookSize);
    gallery.show();
    // --wait-for-pointer given alone changes nothing, as the run becomes an ordinary interactive
    // one here.
    if (!parser.isSet(options.shots)) {
        return QApplication::exec();
    }
    int status = 0;
    // Must run inside the event loop: quit has no effect before exec has started. That is why it
    // is started through a timer of zero milliseconds rather than called directly. The result
    // reaches the exit code through status.
    auto writeScreenshots = [&] {
        const QString folder = parser.value(options.shots);
        const QStringList files = gallery.SaveScreenshots(folder);
        // The paths go to standard output and complaints to standard error, so a script can read
        // the list by itself.
        for (const QString& f : files) {
            std::printf("%s\n", f.toLocal8Bit().constData());
        }
        // One file is expected for each page; a shorter list means that at least one was not
        // written, and the exit code becomes 1 although the names of the others have been printed.
        if (files.size() != gallery.PageCount()) {
            std::fprintf(stderr,
                         "kvwidgets: cannot write the screenshots into \"%s\" (check that "
                         "the folder can be created and written)\n",
                         folder.toLocal8Bit().constData());
            status = 1;
        }
        QApplication::quit();
    };
    if (!parser.isSet(options.pointer)) {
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
    // Until the native window exists the handle is null, and before exposure the position may
    // still change, so the coordinates are worked out only after both tests pass.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (gallery.windowHandle() == nullptr || !gallery.windowHandle()->isExposed()) {
            return;
        }
        // Stopped first, so the probe line is printed once.
        poll.stop();
        const QPoint centre = probe->mapToGlobal(probe->rect().center());
        std::printf("probe %d %d\n", centre.x(), centre.y());
        // Output to a pipe is held back in a buffer. Without the flush a script would wait for the
        // coordinates while this program waits for the pointer.
        std::fflush(stdout);
    });
    poll.start(20);
    // The minute counts from here, not from the printed probe line, so the time the window takes
    // to appear is part of it.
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
