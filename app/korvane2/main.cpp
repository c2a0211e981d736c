// korvane2: the windowed telephone. It creates the daemon, the language object and the
// hidden main form, which starts everything else; the core's message loop runs inside Qt's.
#include <QGuiApplication>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/frm_korvane.h"
#include "app/modal_windows.h"
#include "app/session_end.h"
#include "app/startup.h"
#include "controls/help_log.h"
#include "controls/message_bridge.h"
#include "daemon/command_line.h"
#include "daemon/kv20_daemon.h"
#include "daemon/settings_texts.h"
#include "foundation/end_at_exit.h"
#include "foundation/folders.h"
#include "foundation/localize.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"

namespace {

const char* const kUsage = R"(Usage: korvane2 [-D] [SWITCH...]

Starts the Korvane telephone with its windows: a splash screen while the call daemon
starts, then the telephone window and an icon in the tray.

SWITCH are the program's own command-line switches ("-" or "/", in either case: -h is
-H), for example
  -N<number>        dial the number        -H, -h    hang up every call
  -X                end the running telephone        -W  show the main window
  -M                start minimised        -Q        no splash screen
  -~multi           start even when another telephone runs
A second korvane2 hands its switches to the running one and ends.

SIGTERM, SIGHUP and Ctrl-C end the telephone as the end of the desktop session does:
without asking, keeping the window's place and the settings.

  -D        (first) write the trace, with the start-up stages, to "debug.txt" in the
            data folder; holding Shift or Ctrl while the program starts does the same
  -debug    the help layer logs to "HHDebug.txt" in the data folder (when that cannot be
            written, to a file of its own in the temp folder, which the start names)
  --help, -? this text

Without an ISDN controller start the simulated network first (scripts/run does).

Exit status: 0 ended, everything saved (or another telephone took the switches); 1 the
start failed, or the display went away; 2 wrong arguments; 3 ended, but the settings or
the data could not all be saved (the last message says what and what to do).
)";

// The end could not save everything.
constexpr int kExitNotSaved = 3;

// Says once, at the very end, what the end could not save; true when it said something.
bool sayWhatWasNotSaved(const korvane::TISDNDaemon& daemon) {
    if (daemon.SavedEverything()) {
        return false;
    }
    std::cerr << "korvane2: "
              << korvane::cp1252ToUtf8(korvane::NotEverythingSavedText(
                     daemon.EnglishTexts(), daemon.SettingsFailureAtEnd()))
              << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    platform::ignoreBrokenPipe();
    StartDebugFromArguments(argc, argv);
    // Each switch as it came: one with blanks ("-N+49 (30) 123456") stays one switch.
    std::vector<std::string> switches;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (IsHelpRequest(word)) {
            std::cout << kUsage;
            return 0;
        }
        if (word.size() < 2 || (word[0] != '-' && word[0] != '/') || word.rfind("--", 0) == 0) {
            std::cerr << "korvane2: unknown option or no switch: '" << word
                      << "' (see korvane2 --help)\n";
            return 2;
        }
        switches.push_back(utf8ToCp1252(word));
    }
    // The window is drawn through the X connection itself, not through shared memory that
    // the X server hands over as a descriptor: with no descriptor left, the toolkit waited
    // for good for a segment it could not receive, and the window (with every call it
    // carries) hung. The telephone's window is small; the copy costs nothing to see.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    TKorvaneApplication application(argc, argv);
    application.setApplicationName("Korvane");
    application.setQuitOnLastWindowClosed(false);
    if (!DebugEnabled() && TraceKeysHeld(QGuiApplication::queryKeyboardModifiers())) {
        StartDebug();
    }
    // The help layer's log ("-debug" or "debug.debug" switch it on) and its viewer.
    THelpLogSettings helpLog;
    helpLog.Args.assign(argv, argv + argc);
    StartHelpLog(helpLog);
    if (const TDLogFile* log = HelpLog();
        log != nullptr && log->Enabled() && log->FileName().rfind(userDataDir() + "/", 0) != 0) {
        std::cerr << "korvane2: the data folder cannot be written; the help log goes to \""
                  << log->FileName() << "\"\n";
    }
    try {
        platform::MessageLoop loop;
        QtMessageBridge bridge(loop);
        // An exception out of a daemon message is traced and shown like one out of a
        // window or a timer, and the telephone goes on running.
        bridge.setErrorHandler(
            [&application](std::exception_ptr error) { application.Exceptions().Handle(error); });
        TLocalize localize;
        std::vector<std::string> languages{kEnglishLanguageLine};
        localize.SetLanguageList(&languages);
        SetGlobalLocalize(&localize);
        DebugWrite("App:Init");
        DebugWrite("App:KV");  // the exception handler is in place (the application's)
        int result = 0;
        bool notSaved = false;
        {
            std::optional<TISDNDmnKV20> daemon(
                std::in_place, nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
            std::optional<TfrmKorvane> hidden(std::in_place, loop, *daemon, localize,
                                              TfrmKorvane::Options{switches, true});
            // The end of the desktop session, SIGTERM, SIGHUP or Ctrl-C end the telephone
            // without asking, saving what it saves at every end.
            std::optional<TSessionEnd> session(
                std::in_place, [&hidden] { hidden->QueryEndSession(); },
                [&hidden](int) { hidden->EndSession(); });
            result = hidden->FormCreate();
            DebugWrite("App:Main");
            if (result == kDaemonStarted) {
                // One line for scripts and the start-up benchmark: the window is up.
                std::cout << "korvane2: started; the telephone window is shown" << std::endl;
                // When the display goes away (the X server ends), Qt ends the process
                // through exit() from inside its loop. The telephone then ends as on a quit
                // (window place and settings saved, the daemon's threads stopped) before
                // exit() destroys the statics. A question or menu whose loop was running
                // stays on a stack that exit() never unwinds: it is not its parent's to
                // delete.
                TEndAtExit displayLost([&] {
                    LeaveModalWindowsToTheProcessEnd();
                    session.reset();
                    hidden.reset();
                    sayWhatWasNotSaved(*daemon);
                    daemon.reset();
                });
                application.exec();
            } else if (result == kDaemonHandedOver) {
                std::cout << "korvane2: another Korvane telephone runs; it took this command "
                             "line\n";
            } else {
                // How to start the simulator only where it mends the failure.
                std::cerr << "korvane2: the telephone could not be started"
                          << (hidden->LastError().empty()
                                  ? std::string()
                                  : ": " + cp1252ToUtf8(hidden->LastError()))
                          << "\n"
                          << (daemon->CapiFailedAtStart()
                                  ? "(without an ISDN controller start the simulator first: "
                                    "scripts/run does)\n"
                                  : "");
            }
            // The end: the windows go and the daemon stops, saving what it keeps.
            session.reset();
            hidden.reset();
            notSaved = sayWhatWasNotSaved(*daemon);
        }
        SetGlobalLocalize(nullptr);
        StopHelpLog();
        if (result == kDaemonFailed) {
            return 1;
        }
        return notSaved ? kExitNotSaved : 0;
    } catch (const std::exception& error) {
        std::cerr << "korvane2: " << error.what() << "\n";
        return 1;
    }
}
