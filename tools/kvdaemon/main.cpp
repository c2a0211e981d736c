// kvdaemon: the telephone without windows. It creates the call daemon, registers one console
// client window that prints every daemon message, and runs until SIGINT, SIGTERM, SIGHUP (the
// terminal closed) or a command that asks it to end; its data files and settings are saved
// when it stops.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "daemon/command_line.h"
#include "daemon/kv20_daemon.h"
#include "daemon/settings_values.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/trace_switch.h"
#include "platform/base/atomic_file.h"
#include "platform/base/broken_pipe.h"
#include "platform/base/process_end.h"
#include "tools/common/capi_reach.h"
#include "tools/common/tool_language.h"
#include "tools/kvdaemon/console_window.h"
#include "tools/kvdaemon/phone_commands.h"

namespace {

using namespace korvane;

const char* const kUsage = R"(Usage: kvdaemon [-D] [SWITCH...]

Runs the Korvane telephone without windows: the call daemon with the CAPI engine, the
tables and settings, the single-instance channel, the provider links and the remote
control. Every message the daemon sends to its windows is printed on standard output,
one line each: time, message name, line and texts (the one-second ticks only with
--ticks).

SWITCH are the program's own command-line switches ("-" or "/", in either case: -h is
-H), for example
  -N<number>        dial the number        -H, -h    hang up every call
  -X                end the running telephone        -W  show the main window
  -CFA:<own>;<to>   forward calls to the own number to <to> in the network
  -CFD:<own>        end that forwarding    -CFPB / -CFPN  on busy / on no reply only
  -~multi           start even when another telephone runs
  -~profile<name>   use a settings profile
A second kvdaemon hands its switches to the running one and ends; with -X it ends once
the running telephone has ended (it waits up to 30 s). A switch with blanks is one
argument: kvdaemon '-N+49 (30) 123456'.

Ctrl-C, SIGTERM and SIGHUP (the terminal closed) stop it and save the data files and
settings; each call's journal entry is in "journal.dat" as soon as the call ends.

  -D        (first) write the trace, with the start-up stages and the CAPI messages,
            to "debug.txt" in the data folder (and print the trace lines)
  --ticks   print the daemon's one-second ticks (WM_DAEMON_TICK) too
  --commands  take the telephone window's call buttons from standard input, one
            command a line (dial, accept, hold, park, conference, ...; "help" lists
            them), each answered by lines that begin "kvdaemon: "; the end of the input
            leaves the telephone running
  --help, -? this text

The CAPI library finds the ISDN controller, or the simulator, through ~/.capi20rc
(scripts/sim-demo writes one). Data files, logs and the trace go to
$XDG_DATA_HOME/Korvane 2/, settings to $XDG_CONFIG_HOME/Korvane 2/.

Exit status: 0 stopped cleanly (data and settings saved), or another telephone runs and
takes the switches (start result 2); 1 the start failed (the reason is printed); 2 wrong
arguments; 3 stopped, but the data or the settings could not all be saved (the messages
say what was not).
)";

// The stop could not save every table or the settings.
constexpr int kExitNotSaved = 3;
// How long a start with -X waits for the running telephone to end (its stop saves the data).
constexpr int kEndWaitMs = 30000;

struct Arguments {
    // The program's switches as it was given them (Windows-1252), each one word.
    std::vector<std::string> switches;
    // The call buttons come from standard input.
    bool commands = false;
    // The one-second ticks are printed.
    bool ticks = false;
};

// Ends the loop on SIGINT, SIGTERM or SIGHUP (blocked in every thread, read from a descriptor
// that the loop itself watches: a stop never waits for a thread that may not have started).
std::unique_ptr<platform::DescriptorWatch> stopOnSignal(int signalFd, platform::MessageLoop& loop) {
    return loop.watchDescriptor(signalFd, [signalFd, &loop] {
        signalfd_siginfo info{};
        if (::read(signalFd, &info, sizeof info) > 0) {
            std::printf("%s kvdaemon: signal %u, stopping\n", kvdaemon::timeStamp().c_str(),
                        info.ssi_signo);
            std::fflush(stdout);
        }
        loop.quit(0);
    });
}

// For the crash tests: with KORVANE_HALT_AT_SAVE_STEP set, every step of the saves of the stop
// is printed ("kvdaemon: save step N: written \"...\""), and at step N (1 the first; 0 none) the
// program halts itself after printing "kvdaemon: halted at save step N", so that a test can
// kill it at exactly that moment instead of guessing when the save runs.
void haltAtSaveStepWhenAsked() {
    const char* setting = std::getenv("KORVANE_HALT_AT_SAVE_STEP");
    if (setting == nullptr || setting[0] == 0) {
        return;
    }
    const long haltAt = std::strtol(setting, nullptr, 10);
    // Each save calls a copy of the watcher: the count is shared.
    auto counted = std::make_shared<std::atomic<long>>(0);
    platform::watchEverySave(
        [haltAt, counted](platform::SaveStep step, const std::filesystem::path& target) {
            const long count = ++*counted;
            std::printf("kvdaemon: save step %ld: %s \"%s\"\n", count, platform::saveStepName(step),
                        target.c_str());
            if (count == haltAt) {
                std::printf("kvdaemon: halted at save step %ld\n", count);
                std::fflush(stdout);
                ::raise(SIGSTOP);
            }
            std::fflush(stdout);
        });
}

// After -X was handed over: returns once the running telephone has ended, so that what the
// user starts next finds its links (mailslot, provider window, remote-control port) free.
void waitForTheEnd(pid_t telephone) {
    if (telephone <= 0 || telephone == ::getpid()) {
        return;  // not known, or this very process
    }
    std::printf("kvdaemon: waiting for the running telephone (process %d) to end\n",
                static_cast<int>(telephone));
    std::fflush(stdout);
    if (platform::waitForProcessEnd(telephone, kEndWaitMs)) {
        std::printf("kvdaemon: the running telephone has ended\n");
        return;
    }
    std::fprintf(stderr,
                 "kvdaemon: the running telephone (process %d) took -X but has not ended within "
                 "%d s: it may still be saving its data or waiting for an answer in its window; "
                 "see its messages\n",
                 static_cast<int>(telephone), kEndWaitMs / 1000);
}

int run(const Arguments& arguments, int signalFd) {
    TISDNDaemonCommandLine commandLine;
    commandLine.ParseArguments(arguments.switches);
    if (DebugEnabled()) {
        std::printf("kvdaemon: trace in \"%s\"\n", DebugFileName().c_str());
    }
    platform::MessageLoop loop;
    TISDNDmnKV20 daemon(nullptr, {&loop, &steadyClock(), nullptr});
    // The program's own language setting, as the windowed program applies it at start: to
    // the daemon and its engine alike.
    if (tools::parseLanguage(ReadSettingText(daemon.SettingsStore(), "Windows\\Language",
                                             "Default")) == tools::ToolLanguage::English) {
        daemon.applyLanguage(tools::languageModule(tools::ToolLanguage::English), true);
    }
    kvdaemon::ConsoleWindow console(loop, daemon, stdout);
    console.onTerminate = [&loop] { loop.quit(0); };
    console.printTicks = arguments.ticks;
    console.holdStart();
    daemon.RegisterClientWindow(console.handle());

    const TDaemonCommandOptions& command = commandLine.Options();
    const int result = daemon.Start(command.MultiInstance != 0, 0, &command);
    loop.processMessages();  // the posted notices of the start
    if (result == kDaemonHandedOver) {
        // Nothing started here: the first word is that the running telephone has the command.
        const pid_t running = daemon.HandedOverTo();
        std::printf(
            "kvdaemon: another Korvane telephone runs%s and takes this command line; "
            "this start ends (start result 2)\n",
            running > 0 ? (" (process " + std::to_string(running) + ")").c_str() : "");
        std::fflush(stdout);
        console.dropHeldStart();
        if (command.SwitchX != 0) {
            waitForTheEnd(running);
        }
        return 0;
    }
    console.releaseHeldStart();
    if (result != kDaemonStarted) {
        // How to start the simulator only where it mends the failure: not for a data folder
        // that cannot be written, say.
        std::fprintf(
            stderr, "kvdaemon: the telephone could not be started (1): %s\n%s",
            console.lastError().empty() ? "see the messages above" : console.lastError().c_str(),
            daemon.CapiFailedAtStart()
                ? "(without an ISDN controller start the simulator first: scripts/sim-demo)\n"
                : "");
        return 1;
    }
    std::printf("kvdaemon: started (0); data in \"%s\"; stop with Ctrl-C\n",
                cp1252ToUtf8(daemon.DatabaseDir).c_str());
    std::fflush(stdout);
    std::unique_ptr<kvdaemon::PhoneCommands> commands;
    if (arguments.commands) {
        commands = std::make_unique<kvdaemon::PhoneCommands>(loop, daemon, STDIN_FILENO, stdout);
    }
    {
        const auto signals = stopOnSignal(signalFd, loop);
        loop.run();
    }
    commands.reset();
    haltAtSaveStepWhenAsked();
    daemon.Stop();
    loop.processMessages();
    if (!daemon.SavedEverything()) {
        // Never "saved" after a save that failed: every change since the start would be lost
        // without a word.
        std::printf(
            "kvdaemon: stopped, but NOT everything was saved: %s\n",
            console.lastError().empty() ? "see the messages above" : console.lastError().c_str());
        return kExitNotSaved;
    }
    std::printf("kvdaemon: stopped; data and settings saved\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::platform::ignoreBrokenPipe();
    // Blocked before any thread starts, so that only the signal descriptor sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    StartDebugFromArguments(argc, argv);
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (IsHelpRequest(word)) {
            std::cout << kUsage;
            return 0;
        }
        if (word == "--commands") {
            arguments.commands = true;
            continue;
        }
        if (word == "--ticks") {
            arguments.ticks = true;
            continue;
        }
        if (word.size() >= 2 && (word[0] == '-' || word[0] == '/') && word.rfind("--", 0) != 0) {
            arguments.switches.push_back(utf8ToCp1252(word));
        } else {
            std::cerr << "kvdaemon: unknown option or no switch: '" << word
                      << "' (see kvdaemon --help)\n";
            return 2;
        }
    }
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    try {
        const int code = run(arguments, signalFd);
        ::close(signalFd);
        return code;
    } catch (const EConvertError& error) {
        std::cerr << "kvdaemon: " << error.what() << " (see kvdaemon --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "kvdaemon: " << error.what() << "\n";
        return 1;
    }
}
