// isdnsim: a simulated ISDN network served to the Linux CAPI library's remote-CAPI module.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"
#include "tools/isdnsim/control_channel.h"
#include "tools/isdnsim/control_client.h"
#include "tools/isdnsim/control_commands.h"
#include "tools/isdnsim/event_loop.h"
#include "tools/isdnsim/log_file.h"
#include "tools/isdnsim/network.h"
#include "tools/isdnsim/server.h"

namespace {

// The defaults named in this text (port 2662, 16 megabytes) are set in Options; change both
// together.
const char* const kUsage =
    "Usage: isdnsim [--port N] [--config FILE] [--log FILE] [options]\n"
    "A simulated ISDN network for the Linux CAPI library. Point a client at it with the line\n"
    "  REMOTE rcapi 127.0.0.1 PORT\n"
    "in $HOME/.capi20rc.\n"
    "\n"
    "  --port N          TCP port on 127.0.0.1 (default 2662; 0 picks a free one)\n"
    "  --config FILE     network description (default: the demo network of data/isdnsim)\n"
    "  --log FILE        one line per CAPI message and network event (- for stderr)\n"
    "  --log-limit MB    a log file that reaches MB megabytes (default 16) becomes FILE.1\n"
    "                    and a new one starts\n"
    "  --no-data-log     leave DATA_B3 messages out of the log\n"
    "  --fast            B-channel data as fast as the application takes it\n"
    "  --record-dir DIR  write what each party receives to DIR/call-ID.al (raw A-law)\n"
    "  --control PATH    accept control commands on this Unix socket (mode 0600; only\n"
    "                    the same user is served)\n"
    "  --send COMMAND    with --control: send COMMAND to the simulator that listens there,\n"
    "                    print its reply and exit (0 ok, 1 error, 3 no simulator); may be\n"
    "                    given several times\n"
    "  --stdin           accept control commands on standard input (replies on standard\n"
    "                    output; end of input stops the simulator)\n"
    "  --help            this text\n"
    "\n"
    "On start it prints \"isdnsim listening on 127.0.0.1:PORT\". Control commands and the\n"
    "configuration format are described in tools/isdnsim/README.md; send \"help\" for a list.\n";

// A wrong command line (exit code 2, as every tool of the project uses for it).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Filled by parseOptions, then read by main and run. An empty string means that the option was not
// given: no log, no control socket, the demo network, or the recording folder of the
// configuration.
struct Options {
    unsigned port = 2662;
    std::string config;
    std::string log;
    std::string control;
    std::string recordDir;
    std::vector<std::string> send;
    unsigned long logLimitMb = 16;
    bool stdinControl = false;
    bool fast = false;
    bool dataLog = true;
};

// Returns false only after printing the help, which main turns into exit code 0; a wrong argument
// throws UsageError. Arguments are handled in order, so an error before --help wins. A repeated
// option replaces the earlier value, except --send, which collects its commands.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it as an option.
        // It is taken whatever it looks like: "--log --fast" names a log file "--fast".
        const auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(std::string(name) + " needs a value (see --help)");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return false;
        } else if (arg == "--port") {
            const std::string text = value("--port");
            char* end = nullptr;
            const unsigned long port = std::strtoul(text.c_str(), &end, 10);
            // Text such as "80x" leaves end at the x. A number too large for strtoul comes back as
            // ULONG_MAX, so the range test refuses it too.
            if (*end != '\0' || port > 65535) {
                throw UsageError("--port: \"" + text + "\" is not a port number");
            }
            options.port = static_cast<unsigned>(port);
        } else if (arg == "--config") {
            options.config = value("--config");
        } else if (arg == "--log") {
            options.log = value("--log");
        } else if (arg == "--control") {
            options.control = value("--control");
        } else if (arg == "--send") {
            options.send.push_back(value("--send"));
        } else if (arg == "--log-limit") {
            const std::string text = value("--log-limit");
            char* end = nullptr;
            options.logLimitMb = std::strtoul(text.c_str(), &end, 10);
            // A limit of 0 is refused because LogFile would then find the file full before every
            // line.
            if (text.empty() || *end != '\0' || options.logLimitMb == 0 ||
                options.logLimitMb > 1024 * 1024) {
                throw UsageError("--log-limit: \"" + text +
                                 "\" is not a size in megabytes (1 or more)");
            }
        } else if (arg == "--record-dir") {
            options.recordDir = value("--record-dir");
        } else if (arg == "--stdin") {
            options.stdinControl = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--no-data-log") {
            options.dataLog = false;
        } else {
            throw UsageError("unknown option \"" + arg + "\" (see --help)");
        }
    }
    return true;
}

int run(const Options& options) {
    using namespace isdnsim;
    // The configuration is loaded first so that the command line can override it. --fast can only
    // switch fast mode on; leaving it out keeps what the file says.
    SimConfig config = loadConfig(
        options.config.empty() ? std::string(ISDNSIM_DATA_DIR) + "/demo.conf" : options.config);
    if (options.fast) {
        config.network.fast = true;
    }
    if (!options.recordDir.empty()) {
        config.network.recordDir = options.recordDir;
    }
    // A recording folder that cannot take files is an error now, not a silent loss later.
    if (const std::string& dir = config.network.recordDir;
        !dir.empty() &&
        (!std::filesystem::is_directory(dir) || ::access(dir.c_str(), W_OK | X_OK) != 0)) {
        throw std::runtime_error("cannot write recordings into \"" + dir + "\": " +
                                 (std::filesystem::exists(dir) ? "no permission to write there"
                                                               : "the folder does not exist"));
    }
    // The hook set below refers to this variable, so it is declared before log and is destroyed
    // after it.
    std::unique_ptr<LogFile> logFile;
    std::ostream* logStream = nullptr;
    if (options.log == "-") {
        logStream = &std::cerr;
    } else if (!options.log.empty()) {
        // The shift turns megabytes into bytes: 16 becomes 16777216.
        logFile = std::make_unique<LogFile>(options.log, options.logLimitMb << 20);
        logStream = &logFile->stream();
    }
    // With "-" std::cerr is already the log stream, so it is not passed a second time.
    SimLog log(logStream, options.log == "-" ? nullptr : &std::cerr);
    if (logFile) {
        // Rotation closes and reopens the same stream object, so the pointer given to log stays
        // valid.
        log.setBeforeLine([&logFile] { logFile->rotateIfFull(); });
    }
    log.setLogData(options.dataLog);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The signals must be blocked for signalfd to deliver them; otherwise their default action
    // would end the process before the loop could stop.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    korvane::platform::ignoreBrokenPipe();
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    // The loop comes first because the objects below hold on to it or its timers; they are
    // destroyed in reverse order, before it.
    EventLoop loop;
    // The configuration is moved away here, so changes to it have to be made above this line.
    Network network(std::move(config), loop.timers(), log);
    Server server(loop, network, log, static_cast<std::uint16_t>(options.port));
    ControlCommands commands(network);
    ControlChannel control(loop, commands, [&loop] { loop.stop(); });
    if (options.stdinControl) {
        control.addStdio(STDIN_FILENO, STDOUT_FILENO);
    }
    if (!options.control.empty()) {
        control.listenUnix(options.control);
    }
    // SIGINT or SIGTERM makes the descriptor readable; run then returns normally and the
    // destructors do their work. The signal is not read, since the loop ends at once.
    loop.watch(signalFd, POLLIN, [&loop](short) { loop.stop(); });
    log.event("listening on 127.0.0.1:" + std::to_string(server.port()));
    std::printf("isdnsim listening on 127.0.0.1:%u\n", server.port());
    // Standard output to a pipe is buffered in full, so without the flush a program that started
    // this one would wait for the line. With --port 0 it tells which port was picked.
    std::fflush(stdout);
    loop.run();
    log.event("stopped");
    ::close(signalFd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    try {
        Options options;
        if (!parseOptions(argc, argv, options)) {
            return 0;
        }
        // With --send the process is only a client: --control then names the socket to connect to
        // instead of the one to listen on, no network is started, and the result of
        // sendControlLines becomes the exit code.
        if (!options.send.empty()) {
            if (options.control.empty()) {
                throw UsageError("--send needs --control PATH, the simulator's socket");
            }
            return isdnsim::sendControlLines(options.control, options.send, std::cout, std::cerr);
        }
        return run(options);
    } catch (const UsageError& e) {
        // This handler has to stand before the one for std::exception, from which UsageError
        // derives; in the other order a wrong command line would exit with 1 instead of 2.
        std::fprintf(stderr, "isdnsim: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "isdnsim: %s\n", e.what());
        return 1;
    }
}
