// kvlinkd: runs the program's outside links on a message loop without the daemon and prints
// every command record, remote command and provider request it receives. For the tests and
// for trying the links by hand (socat, a second kvlinkd).

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "daemon/command_line.h"
#include "daemon/links/ipc.h"
#include "daemon/links/line_status_record.h"
#include "daemon/links/mailslot.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_client.h"
#include "daemon/links/tsp_records.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"
#include "platform/base/thread_start.h"
#include "platform/localipc/copy_data.h"
#include "platform/msg/message_loop.h"
#include "tools/kvlinkd/describe_command.h"

namespace {

using namespace korvane;

constexpr int kExitUsage = 2;
// Lets a script tell a start whose switches went to a running instance from a normal end, which
// gives 0.
constexpr int kExitHandedOver = 3;

constexpr const char* kUsage = R"(Usage: kvlinkd [OPTIONS] [SWITCHES...]

Runs Korvane's outside links without the telephone and prints what reaches them: the
single-instance channel, UDP remote control and line-state monitor, the TSP client window
and the provider mailslot. SWITCHES are the program's command-line switches (-h, -n0301234,
-cfa:123;456, ...); like the program, a second start hands them to the running one and
exits (with 3).

Options:
  --ipc-name NAME          single-instance channel (default "IPCKorvane 2Dravenholt Software")
  --no-ipc                 no single-instance channel
  --listen-port PORT       remote-control port (default 51115; 0 lets the system choose)
  --dest-ip ADDRESS        monitor destination (default 127.0.0.1)
  --dest-port PORT         monitor port (default 51116)
  --no-server              do not listen for remote commands
  --no-broadcast           do not send line states
  --keep-alive             send keep-alive messages with acknowledgement request
  --no-tsp                 no TSP client window
  --tsp-client-class NAME  the client window's class (default KorvaneTSPClient)
  --tsp-server-class NAME  the provider's server window class (default KorvaneTSPServer)
  --mailslot ID            provider mailslot (default "Korvane\TspMailslot_144")
  --no-mailslot            no provider mailslot
  --timeout MS             single-instance waits (default 5000)
  --trace                  switch the trace on ($XDG_DATA_HOME/Korvane 2/debug.txt) and print
                           its lines and those of the TSP client
  --help                   show this text

Standard input takes commands, one a line:
  linestate LINE|STATE|STATETEXT|NAME|NUMBER|MSNNAME|MSNNUMBER   send a LINESTATE message
  send TEXT                send TEXT to the monitor peer (sendack: with acknowledgement)
  callstate STATE          report a TAPI call state to the provider
  quit                     end (so do SIGINT and SIGTERM)

Output lines: "ready ...", "command <source> <switches>", "tsp ...", "mailslot ...",
"log ...", "trace ...". Channels live in $XDG_RUNTIME_DIR/korvane/.

Datagrams (UDP text, Windows-1252):
  remote control, to --listen-port: "korvane2" (any case) and the program's switches,
      for example "korvane2 -n0301234"; the whole text is one command line
  line states, to --dest-ip:--dest-port:
      "kv2msg|LINESTATE|{Line=1;CallState=3;CallStateAsString=...;CallIdName=...;
      CallIdNumber=...;MSNName=...;MSNNumber=...}"
  either may begin with "#A#ACKREQ#Z#": the receiver answers "#A#ACK#Z#" and the text
  Try it: echo -n "korvane2 -n0301234" | socat - UDP:127.0.0.1:51115

Exit status: 0 ended, 1 failure (also when the remote-control port cannot be bound, or
the mailslot or the TSP client window is another program's), 2 bad arguments, 3 the start
was handed over to a running instance.
)";

// The initial values are those of a run without arguments. Harness keeps a reference to this
// record, so it has to outlive the harness.
struct Options {
    std::string ipcName = "IPCKorvane 2Dravenholt Software";
    bool ipc = true;
    std::uint16_t listenPort = 51115;
    std::string destIp = "127.0.0.1";
    std::uint16_t destPort = 51116;
    bool server = true;
    bool broadcast = true;
    bool keepAlive = false;
    bool tsp = true;
    std::string tspClientClass = "KorvaneTSPClient";
    std::string tspServerClass = "KorvaneTSPServer";
    bool mailslot = true;
    std::string mailslotId = kTspMailslotId;
    Millis timeoutMs = TIPC::kDefaultTimeoutMs;
    bool trace = false;
    std::string commandLine;  // Windows-1252
};

// Thrown for text that was typed wrongly. From the arguments it reaches main and ends the program
// with 2; from standard input Harness::command turns it into a log line and the run goes on.
struct UsageError {
    std::string what;
};

// std::endl flushes each line, so a test reading through a pipe gets it at once and not when a
// buffer fills up.
void say(const std::string& line) {
    std::cout << line << std::endl;
}

// A whole number from `low` to `high`; `what` names it in the error.
long number(const std::string& text, const std::string& what, long low, long high) {
    char* end = nullptr;
    // strtol reports an overflow through errno but does not reset it on success, so an old error
    // would otherwise make a good number fail.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // *end catches trailing text such as "12a". An empty text needs its own test, because nothing
    // is left over there and the value would be 0.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        throw UsageError{what + " wants a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    }
    return value;
}

std::uint16_t portArgument(const std::string& text) {
    try {
        const unsigned long port = std::stoul(text);
        // stoul alone is too lenient: it skips leading blanks and accepts a sign and trailing
        // text. "80x" converts to 80 and is refused only by the digit check. Empty text and
        // numbers too large for it throw, and end in the same error below.
        if (port <= 65535 && text.find_first_not_of("0123456789") == std::string::npos) {
            return static_cast<std::uint16_t>(port);
        }
    } catch (const std::exception&) {
    }
    throw UsageError{"\"" + text + "\" is no port number (0..65535)"};
}

// Words with two dashes are the harness's own options. All others are kept in their order as the
// program's switches and joined with blanks into one command line, which run() hands to the
// command-line parser.
Options parseArguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> switches;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value, so that the loop does not meet it again as a switch. The value
        // is taken whatever it looks like: "--ipc-name --trace" names the channel "--trace".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            return argv[++i];
        };
        if (arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--ipc-name") {
            options.ipcName = utf8ToCp1252(value());
        } else if (arg == "--no-ipc") {
            options.ipc = false;
        } else if (arg == "--listen-port") {
            options.listenPort = portArgument(value());
        } else if (arg == "--dest-ip") {
            options.destIp = value();
        } else if (arg == "--dest-port") {
            options.destPort = portArgument(value());
        } else if (arg == "--no-server") {
            options.server = false;
        } else if (arg == "--no-broadcast") {
            options.broadcast = false;
        } else if (arg == "--keep-alive") {
            options.keepAlive = true;
        } else if (arg == "--no-tsp") {
            options.tsp = false;
        } else if (arg == "--tsp-client-class") {
            options.tspClientClass = value();
        } else if (arg == "--tsp-server-class") {
            options.tspServerClass = value();
        } else if (arg == "--mailslot") {
            options.mailslotId = utf8ToCp1252(value());
        } else if (arg == "--no-mailslot") {
            options.mailslot = false;
        } else if (arg == "--timeout") {
            // The upper limit is ten minutes, and with no negative values allowed the cast loses
            // nothing.
            options.timeoutMs = static_cast<unsigned>(number(value(), "--timeout", 0, 600000));
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg.starts_with("--")) {
            // A mistyped option stops here instead of slipping through to the program's switches.
            // With a single dash, -h is such a switch and does not show the help.
            throw UsageError{"unknown option " + arg};
        } else {
            // A word with a blank is quoted, so that the splitter keeps it whole.
            const std::string word = utf8ToCp1252(arg);
            switches.push_back(word.find(' ') == std::string::npos ? word : "\"" + word + "\"");
        }
    }
    for (const auto& word : switches) {
        options.commandLine += (options.commandLine.empty() ? "" : " ") + word;
    }
    return options;
}

// Splits "a|b|c" into its fields.
std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto bar = text.find('|', start);
        // Without a further bar the length is npos and substr takes the rest. The result has at
        // least one field: an empty text gives one empty field, and "a|" gives "a" and an empty
        // one.
        parts.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

// Owns the links and turns what they report into output lines. The order of calls matters:
// joinChannel first, then start, then the two problem checks and readyLine; command comes after
// that, through the loop. The options and the loop are held by reference and must live longer than
// the harness.
class Harness {
  public:
    Harness(const Options& options, platform::MessageLoop& loop)
        : options_(options),
          loop_(loop),
          remote_(loop),
          tsp_(nullptr, loop),
          mailslot_(nullptr, loop) {}

    // Joins the single-instance channel; an exit code when this start ends here.
    std::optional<int> joinChannel(const TDaemonCommandOptions& command) {
        if (!options_.ipc) {
            return std::nullopt;
        }
        // Created only when the channel is wanted, so a null ipc_ means there is none; readyLine
        // depends on that.
        ipc_ = std::make_unique<TIPC>(nullptr, loop_);
        ipc_->IPCName = options_.ipcName;
        ipc_->TimeoutMs = options_.timeoutMs;
        if (!ipc_->Connect()) {
            std::cerr << "kvlinkd: cannot join the single-instance channel \""
                      << cp1252ToUtf8(options_.ipcName)
                      << "\": two instances use it already, or the running one does not answer"
                      << std::endl;
            return 1;
        }
        // A count of one means this start is alone and stays as the receiver. Otherwise an
        // instance is there already, so the command is encoded, sent to it, and this start ends
        // with an exit code.
        if (ipc_->GetUserCount() != 1) {
            const auto message = encodeHandOver(&command);
            std::int32_t result = 0;
            if (!ipc_->Send(message.data(), static_cast<std::uint32_t>(message.size()), result)) {
                std::cerr << "kvlinkd: the running instance did not take the command" << std::endl;
                return 1;
            }
            say("handed over to the running instance, result " + std::to_string(result));
            return kExitHandedOver;
        }
        // Set only in the instance that stays. The result becomes 1 just for a command that could
        // be decoded; another kind of message is reported and leaves it as it was. A damaged
        // record throws, and is caught here so that one bad sender costs a line of output and not
        // the run.
        ipc_->OnIPCData = [](const std::uint8_t* data, std::uint32_t size, std::int32_t& result) {
            try {
                const auto command = decodeHandOver({data, size});
                if (command) {
                    say("command ipc " + tools::describeCommand(*command));
                    result = 1;
                } else {
                    say("ipc message of " + std::to_string(size) + " bytes ignored");
                }
            } catch (const ERecordError& e) {
                say(std::string("ipc ") + e.what());
            }
        };
        return std::nullopt;
    }

    // Each link gets its settings and callbacks before it is started, so that what it reports
    // while starting is already printed. The remote control is restarted in any case, with flags
    // for the parts that are wanted, while the TSP client and the mailslot are left alone when
    // switched off.
    void start() {
        remote_.DestIP = options_.destIp;
        remote_.ListenPort = options_.listenPort;
        remote_.DestPort = options_.destPort;
        remote_.OnCommand = [](const TDaemonCommandOptions& command) {
            say("command remote " + tools::describeCommand(command));
        };
        // Besides printing the text, this keeps it, because remoteControlProblem quotes the last
        // one as the likely cause of a failed bind.
        remote_.OnLog = [this](const std::string& text) {
            lastLog_ = cp1252ToUtf8(text);
            say("log " + lastLog_);
        };
        remote_.Restart(options_.server, options_.broadcast, options_.keepAlive);

        if (options_.tsp) {
            tsp_.TspClientClass = options_.tspClientClass;
            tsp_.TspServerClass = options_.tspServerClass;
            tsp_.OnConnectChange = [](bool connected, bool active) {
                say(std::string("tsp connected=") + (connected ? "1" : "0") +
                    " call=" + (active ? "1" : "0"));
            };
            // Makes one handler for each kind of request. The inner lambda copies the pointer
            // what, which refers to a string literal, so the handler stays valid after start() has
            // returned. Requests are answered with no error, since printing them is all that
            // happens here.
            auto text = [](const char* what) {
                return [what](const std::string& text, std::int32_t& result) {
                    say(std::string("tsp ") + what + " " + cp1252ToUtf8(text));
                    result = TSPERR_NOERROR;
                };
            };
            tsp_.OnMakeCall = text("make-call");
            tsp_.OnDropCall = text("drop-call");
            tsp_.OnMakeCallComplete = text("make-call-complete");
            tsp_.OnMakeCallSpecial = text("make-call-special");
            tsp_.OnDropCallSpecial = text("drop-call-special");
            tsp_.OnStateChange = [](std::uint32_t state, std::int32_t&) {
                say("tsp state " + std::to_string(state));
            };
            // Without --trace the callback stays unset and the client's trace lines are not
            // printed.
            if (options_.trace) {
                tsp_.OnTrace = [](TComponent*, const std::string& text) {
                    say("trace tsp: " + cp1252ToUtf8(text));
                };
            }
            // The result is not judged here. tspProblem goes by whether the window exists and uses
            // this value only for its text.
            tspStart_ = tsp_.Start();
        }

        if (options_.mailslot) {
            mailslot_.SetMailSlotId(options_.mailslotId);
            mailslot_.SetInterval(250);
            // As with the single-instance channel, a message that cannot be decoded is reported
            // and the reader carries on.
            mailslot_.OnMailSlotMessage = [](const std::uint8_t* data, std::uint32_t length) {
                try {
                    const auto message = TSPMailslotMessage::decode({data, length});
                    say("mailslot command=" + std::to_string(message.Command) + " param=" +
                        std::to_string(message.Param) + " text=" + cp1252ToUtf8(message.Text));
                } catch (const ERecordError& e) {
                    say(std::string("mailslot ") + e.what());
                }
            };
            mailslot_.OnLog = [](const std::string& text) {
                say("log mailslot: " + cp1252ToUtf8(text));
            };
            mailslot_.Start();
        }
    }

    // Empty when remote control listens as asked; else what went wrong and what to do.
    std::string remoteControlProblem() const {
        if (!options_.server) {
            return {};
        }
        const TiComClient* client = remote_.Client();
        // Looks at the port really bound, not at the one asked for: with --listen-port 0 any port
        // the system chose passes, and 0 means that nothing was bound. Client and Udp can each be
        // null, so they are tested first.
        if (client != nullptr && client->Udp() != nullptr &&
            client->Udp()->UdpSocket().LocalPort() != 0) {
            return {};
        }
        return "cannot listen for remote control on UDP port " +
               std::to_string(options_.listenPort) +
               (lastLog_.empty() ? "" : " (" + lastLog_ + ")") +
               ": another program uses it, or a second kvlinkd runs without the single-instance "
               "channel; choose another port with --listen-port (0: any free one) or run "
               "without remote control (--no-server)";
    }

    // Empty when the TSP client window exists as asked; else what went wrong and what to do.
    // A provider that finds no window, or another program's, cannot reach this harness.
    std::string tspProblem() const {
        // An empty window name is the sign that the client has no window.
        if (!options_.tsp || !tsp_.GetWindow().empty()) {
            return {};
        }
        const std::string window = "the TSP client window \"" + options_.tspClientClass + "\"";
        // This client has no window at this point, so a window found under its class must be
        // somebody else's. That separates a class already taken from a start that failed for
        // another reason, where the result code is more use.
        if (platform::findCopyDataWindow(options_.tspClientClass)) {
            return window +
                   " belongs to another program (a telephone that is still ending, or a second "
                   "kvlinkd); end it first, choose another class with --tsp-client-class or run "
                   "without the window (--no-tsp)";
        }
        return "cannot create " + window + " (" + TspResultName(tspStart_) +
               "; --trace says why); choose another class with --tsp-client-class or run "
               "without the window (--no-tsp)";
    }

    // Builds the line a caller waits for before it uses the links. The udp field holds the port
    // really bound, so a script that passed --listen-port 0 learns its port here. The mailslot is
    // named only when it is open.
    std::string readyLine() const {
        std::string line = "ready";
        if (ipc_) {
            line += " ipc=" + cp1252ToUtf8(options_.ipcName);
        }
        if (remote_.Client() != nullptr && remote_.Client()->Udp() != nullptr) {
            line += " udp=" + std::to_string(remote_.Client()->Udp()->UdpSocket().LocalPort());
        }
        if (options_.tsp) {
            line += " tsp=" + tsp_.GetWindow();
        }
        if (mailslot_.IsOpen()) {
            line += " mailslot=" + cp1252ToUtf8(options_.mailslotId);
        }
        return line;
    }

    // One command of standard input; false for "quit".
    bool command(const std::string& line) {
        // Only the first blank separates, so the rest keeps its own: "send a b" gives "send" and
        // "a b". Without a blank, substr takes the whole line as the verb.
        const auto blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        try {
            if (verb == "quit") {
                return false;
            } else if (verb == "linestate") {
                const auto parts = fields(utf8ToCp1252(rest));
                // Fields left out at the end read as empty, so "linestate 1|3" is enough and sends
                // five empty texts. LINE and STATE cannot be left out, because number() refuses an
                // empty text.
                auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : ""; };
                TLineStatusRecord record;
                record.Active = 1;
                record.Line = static_cast<std::uint32_t>(number(part(0), "LINE", 0, 0xFFFF));
                // The limits of LINE and STATE keep both within 32 bits, so the casts change no
                // value. STATE may be negative.
                record.CallState =
                    static_cast<std::int32_t>(number(part(1), "STATE", -0x7FFFFFFF, 0x7FFFFFFF));
                record.CallStateText = part(2);
                record.PartyName = part(3);
                record.PartyNumber = part(4);
                record.MsnName = part(5);
                record.MsnNumber = part(6);
                remote_.SendLineState(record);
                // Prints what the link recorded as sent, not the typed fields, so that the message
                // format can be compared with what the other side receives.
                say("sent " + cp1252ToUtf8(remote_.LastSent()));
            } else if (verb == "send" || verb == "sendack") {
                // Client() can be null, so it is tested before use.
                if (remote_.Client() != nullptr) {
                    remote_.Client()->SendMessage(utf8ToCp1252(rest), verb == "sendack");
                }
            } else if (verb == "callstate") {
                const auto result = tsp_.SetCallState(
                    static_cast<std::uint32_t>(number(rest, "STATE", 0, 0x7FFFFFFF)));
                say("tsp callstate result " + TspResultName(result));
            } else if (!verb.empty()) {
                say("log unknown command " + verb);
            }
        } catch (const UsageError& e) {
            // A typing error on standard input must not end the run, because the links under test
            // would go down with it. The line names the verb and shows the expected form.
            say("log " + verb + ": " + e.what + " (linestate LINE|STATE|STATETEXT|NAME|NUMBER|" +
                "MSNNAME|MSNNUMBER, callstate STATE)");
        } catch (const std::exception& e) {
            // Other failures, for instance while sending, are treated alike: a log line, and the
            // next command can follow.
            say(std::string("log ") + verb + " failed: " + e.what());
        }
        return true;
    }

  private:
    const Options& options_;
    platform::MessageLoop& loop_;
    std::unique_ptr<TIPC> ipc_;
    TISDNDaemonRemoteControlAndTransmitter remote_;
    TTspClient tsp_;
    TMailSlotReader mailslot_;
    std::string lastLog_;  // the remote control's last log line, for a failed bind
    // The result of tsp_.Start(), quoted by tspProblem; it stays at no error when the client is
    // not started.
    std::int32_t tspStart_ = TSPERR_NOERROR;
};

// Reads standard input and the termination signals; hands each line to the loop.
void readInput(std::stop_token stop, int signalFd, platform::MessageLoop& loop, Harness& harness) {
    // Holds bytes that have not yet formed a line. One read may bring half a line or several at
    // once, so lines are cut off at the front and the remainder waits for the next read. A last
    // line needs its newline to be run.
    std::string pending;
    bool inputOpen = true;
    while (!stop.stop_requested()) {
        // After the end of input the descriptor becomes -1, which poll skips. Left at 0, it would
        // report the ended input on each round and the loop would spin. The signals are still
        // watched, so the harness keeps running without input.
        pollfd fds[2] = {{inputOpen ? 0 : -1, POLLIN, 0}, {signalFd, POLLIN, 0}};
        // A stop request does not wake poll, so the wait is limited to 200 ms to look at the token
        // again. A timeout and an interrupted call both simply start the next round.
        if (::poll(fds, 2, 200) <= 0) {
            continue;
        }
        // Checked before the input, so that SIGINT or SIGTERM ends the run even when lines are
        // waiting. The signal itself need not be read from the descriptor, because this thread
        // returns.
        if ((fds[1].revents & POLLIN) != 0) {
            loop.quit(0);
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        // End of input and a read error both close only the input side.
        if (got <= 0) {
            inputOpen = false;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Accepts lines that end in CR LF; the CR would otherwise become part of the last
            // field.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            bool goOn = true;
            // The harness is reached through the loop because this function runs on a thread of
            // its own while the links belong to the loop. The lambda borrows line and goOn from
            // this stack frame, and goOn is read right after, so invoke must not return while the
            // lambda can still run.
            loop.invoke([&] { goOn = harness.command(line); }, stop);
            if (!goOn) {
                loop.quit(0);
                return;
            }
        }
    }
}

// Joins the single-instance channel before opening any other link: a second start has to hand over
// its switches and leave without reaching for the port, window or mailslot that the first one
// holds. Then come the links, the checks, the ready line and the input thread. The return value is
// the exit code.
int run(const Options& options) {
    TISDNDaemonCommandLine commandLine;
    // Set before Parse, as the value that parsing starts from. Left as it is, it shows up as
    // "splash" in the printed command.
    commandLine.Options().ShowSplash = 1;
    commandLine.Parse(options.commandLine);

    platform::MessageLoop loop;
    // Declared after the loop, so that it is destroyed first; the links were built with a
    // reference to that loop.
    Harness harness(options, loop);
    if (auto code = harness.joinChannel(commandLine.Options())) {
        return *code;
    }
    // Placed after the handover, so a start that only passes on its switches does not get here,
    // and before start(), so that the lines written while the links open are printed too.
    if (options.trace) {
        StartDebug();
        SetDebugHook([](const std::string& text) { say("trace " + cp1252ToUtf8(text)); });
    }
    harness.start();
    // Both checks run after start(); the first text that is not empty is printed and ends the run
    // with 1. The hook is cleared on this way out as well.
    for (const std::string& problem : {harness.remoteControlProblem(), harness.tspProblem()}) {
        if (!problem.empty()) {
            std::cerr << "kvlinkd: " << problem << std::endl;
            ClearDebugHook();
            return 1;
        }
    }
    // Asks for the typed switches and not for the record, because the preset ShowSplash can make
    // the record print something even when no switch was given.
    if (!options.commandLine.empty()) {
        say("command start " + tools::describeCommand(commandLine.Options()));
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A signalfd receives only signals that are blocked; main has blocked the same two. If the
    // sets differed, a signal added here alone would keep its default action and kill the process.
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    // Comes after the links and the signal descriptor are in place, so a script that waits for
    // this line can send a datagram or SIGTERM at once.
    say(harness.readyLine());
    int code = 0;
    {
        // The inner scope makes the thread end before its descriptor is closed: the jthread's
        // destructor asks it to stop and joins it, which takes about one poll wait of 200 ms if it
        // is idle. The loop and the harness go in through std::ref because thread arguments are
        // copied otherwise.
        const std::jthread input =
            platform::startJThread(readInput, signalFd, std::ref(loop), std::ref(harness));
        code = loop.run();
    }
    ::close(signalFd);
    ClearDebugHook();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::platform::ignoreBrokenPipe();
    korvane::StartDebugFromArguments(argc, argv);
    // Blocked before any thread starts, so that only the signal descriptor sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the mask of the thread that starts them, so this one call also covers
    // the threads started later.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        // The temporary Options lives until run() has returned, which the reference kept in
        // Harness needs.
        return run(parseArguments(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "kvlinkd: " << e.what << " (see kvlinkd --help)" << std::endl;
        return kExitUsage;
    } catch (const std::exception& e) {
        // A failure that has nothing to do with the arguments ends with 1, and without the hint to
        // the help text.
        std::cerr << "kvlinkd: " << e.what() << std::endl;
        return 1;
    }
}
