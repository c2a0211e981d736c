// kvcall: a headless telephone on the CAPI engine. It places, answers or rejects one call,
// plays a WAV file into it, records it, and prints what happens; or it is the answering
// machine for incoming calls.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "audio/file/file_open_error.h"
#include "capi/capi_instance.h"
#include "foundation/trace_switch.h"
#include "platform/base/atomic_file.h"
#include "platform/base/broken_pipe.h"
#include "platform/msg/message_loop.h"
#include "tools/common/capi_reach.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_language.h"
#include "tools/kvcall/call_phone.h"
#include "tools/kvcall/completion_steps.h"
#include "tools/kvcall/forwarding_steps.h"
#include "tools/kvcall/machine_phone.h"
#include "tools/kvcall/service_steps.h"

namespace {

using namespace korvane;
using kvcall::CallPhone;
using tools::ToolLanguage;

// The defaults given in this text are set elsewhere: in the initial values of Options and, for the
// 10 seconds of talk time, in talk. A change to one of them has to be made in both places.
const char* const kUsage = R"(Usage:
  kvcall dial NUMBER [--msn MSN] [--play FILE.wav] [--record OUT.wav] [--seconds N]
  kvcall answer [--msn MSN] [--after SECONDS] [--play FILE.wav] [--record OUT.wav]
                [--seconds N] [--wait SECONDS]
  kvcall reject [--msn MSN] [--cause N] [--wait SECONDS]
  kvcall steps "STEP; STEP; ..." [--msn MSN]
  kvcall machine (--params TEXT | --params-file FILE) [--msn MSN] [--calls N]
                 [--wait SECONDS] [--mp3] [--sides far|own|both]

Places, answers or rejects one call through the CAPI 2.0 library and prints each line
state and what the network reports (cause, display, charges); "steps" tries the
supplementary services one step after the other (see the steps below); "machine" is the
answering machine: it takes incoming calls by its script (wait, answer or reject,
announcement, beep, recording, closing announcement, hang-up) and prints the script's
trace lines. Exits with 0 when the call went as asked (the machine: its calls were taken
and no script reported an error), 1 otherwise (also when the record file cannot be
written or no CAPI is reached), 2 for wrong arguments.

  NUMBER            the number to dial: digits, and * # + where the network wants them
  --msn MSN         own number: the calling number when dialling; when answering or
                    rejecting, only calls to this number are taken
  --play FILE.wav   played into the call once it is connected (any WAV that converts to
                    8 kHz mono)
  --record OUT.wav  the call as 16-bit 8 kHz WAV (or MP3 with --mp3): what the far end
                    sends, unless --sides says otherwise
  --sides far|own|both  what a recording takes: the far end (default), this side, or
                    both as a stereo file (left this side, right the far end)
  --mp3             recordings as MP3 (through libmp3lame; WAV when it is missing)
  --seconds N       hang up N seconds after the call is connected (default: when the play
                    file has ended, else 10)
  --after SECONDS   let an incoming call ring this long before answering (default 0)
  --wait SECONDS    how long to wait for an incoming call (default 60)
  --params TEXT     the machine's parameter text: items NAME=VALUE separated by commas or
                    blanks, an item with blanks or commas in double quotes (a quote inside
                    doubled). Names: DelayUntilAccept (seconds, default 2), HardReject
                    (0/1), AnnouncementFile, BeepFile, RecordingFile, MaxRecordTime
                    (seconds, default 120, 0 = no limit), AnnouncementOnly (0/1),
                    StartRecordingWithAnnouncement (0/1), BeforeHangUpAnnouncementFile.
                    An empty file name leaves its step out.
  --params-file FILE  the parameter text from a file
  --calls N         the machine ends after N calls (default 1)
  --cause N         the Q.931 cause a rejected call gets (default 21, call rejected)
  --lang de|en      the language of line states and causes (default: the locale's,
                    German for a German locale, English otherwise)
  --verbose         the engine's trace and the CAPI library's own debug output on
                    standard error
)";

// Filled by parse and then only read: the functions that run a command take it as const. The
// initial values are the defaults for options that are not given.
struct Options {
    std::string command;
    std::string number;
    std::vector<kvcall::ServiceStep> steps;
    std::string msn;
    std::string play;
    std::string record;
    // A negative value means that --seconds was not given. Zero cannot serve for that, as it is a
    // valid request to hang up as soon as the call is connected.
    double seconds = -1;
    double after = 0;
    double wait = 60;
    int cause = 21;
    std::string params;
    // Kept apart from the text itself, so that an empty --params still counts as given and goes on
    // to CheckParams.
    bool haveParams = false;
    int calls = 1;
    bool mp3 = false;
    std::uint8_t sides = TAlawMixStream::kModeSide2;
    bool verbose = false;
    ToolLanguage language = ToolLanguage::English;
};

// The recorder mode for --sides; 0 for a word it does not know.
std::uint8_t sidesMode(const std::string& word) {
    // Zero can stand for an unknown word because the recorder's modes begin at 1.
    if (word == "far") {
        return TAlawMixStream::kModeSide2;
    }
    if (word == "own") {
        return TAlawMixStream::kModeSide1;
    }
    return word == "both" ? TAlawMixStream::kModeStereo : 0;
}

// The whole text has to be a number within the limits, both included. "10s" fails because strtod
// stops at the s, and an empty text fails because nothing was read. NaN fails both comparisons.
// The value is written even when the result is false, so callers copy it only after success.
bool parseDouble(const std::string& text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && value >= low && value <= high;
}

// Lets parse tell an unknown option from a known one whose value is missing or bad. A new option
// with a value needs an entry here as well as a branch in parse; without the entry it is reported
// as unknown.
bool isValuedOption(const std::string& name) {
    for (const char* known : {"--msn", "--play", "--record", "--seconds", "--after", "--wait",
                              "--cause", "--params", "--params-file", "--calls", "--sides"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// Returns 0 when the options are complete, else the exit code after a message.
int parse(int argc, char** argv, Options& o) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Has to come before the loop below: --lang is not among the options known there, so it
        // must be gone from args by then. It also lets --lang stand before the command.
        o.language = tools::takeLanguageOption(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "kvcall: " << error.what() << "\n";
        return 2;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage << "\n"
                  << kvcall::kServiceStepsHelp << "\n"
                  << kvcall::kCompletionStepsHelp << "\n"
                  << kvcall::kForwardingStepsHelp;
        // Help that was asked for gives -1, which main turns into exit code 0. A call with no
        // arguments prints the same text but counts as wrong usage, 2.
        return args.empty() ? 2 : -1;
    }
    o.command = args[0];
    std::size_t i = 1;
    if (o.command == "dial") {
        // A second word that begins with "--" is an option, which means the number was left out.
        // The rfind with position 0 is a test of the beginning only.
        if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
            std::cerr << "kvcall: dial needs the number to call (see --help)\n";
            return 2;
        }
        o.number = args[1];
        // One digit is enough, so service codes pass: "*21#" is accepted, "*#" is not.
        if (o.number.find_first_of("0123456789") == std::string::npos) {
            std::cerr << "kvcall: \"" << o.number
                      << "\" is not a number to dial: it has no digit (see --help)\n";
            return 2;
        }
        i = 2;
    } else if (o.command == "steps") {
        if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
            std::cerr << "kvcall: steps needs the list of steps (see --help)\n";
            return 2;
        }
        try {
            // Parsed here, before any phone is registered, so that a mistake in a later step shows
            // up before the first one has run.
            o.steps = kvcall::parseServiceSteps(args[1]);
        } catch (const std::invalid_argument& error) {
            std::cerr << "kvcall: " << error.what() << " (see --help)\n";
            return 2;
        }
        // Skips the list of steps, so the option loop starts at the word after it.
        i = 2;
    } else if (o.command != "answer" && o.command != "reject" && o.command != "machine") {
        std::cerr << "kvcall: unknown command '" << o.command
                  << "' (dial, answer, reject, steps, machine)\n";
        return 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Holds a value while it is checked. In the branches below the check is part of the
        // condition, so a bad value matches none of them and reaches the last else, which prints
        // the option with its value. "--cause 200", for instance, is above 127 and ends there.
        // Reading args[i + 1] is possible because the branch for a missing value has returned
        // before.
        double number = 0;
        if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--mp3") {
            o.mp3 = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage << "\n"
                      << kvcall::kServiceStepsHelp << "\n"
                      << kvcall::kCompletionStepsHelp << "\n"
                      << kvcall::kForwardingStepsHelp;
            return -1;
        } else if (!isValuedOption(a)) {
            std::cerr << "kvcall: unknown option '" << a << "' (see --help)\n";
            return 2;
        } else if (!hasValue) {
            std::cerr << "kvcall: " << a << " needs a value (see --help)\n";
            return 2;
        } else if (a == "--msn") {
            o.msn = args[++i];
        } else if (a == "--play") {
            o.play = args[++i];
        } else if (a == "--record") {
            o.record = args[++i];
        } else if (a == "--seconds" && parseDouble(args[i + 1], 0, 86400, number)) {
            o.seconds = number;
            ++i;
        } else if (a == "--after" && parseDouble(args[i + 1], 0, 3600, number)) {
            o.after = number;
            ++i;
        } else if (a == "--wait" && parseDouble(args[i + 1], 0, 86400, number)) {
            o.wait = number;
            ++i;
        } else if (a == "--cause" && parseDouble(args[i + 1], 1, 127, number)) {
            o.cause = static_cast<int>(number);
            ++i;
        } else if (a == "--calls" && parseDouble(args[i + 1], 1, 1000, number) &&
                   number == static_cast<int>(number)) {
            // Only whole numbers get here: 2.5 is within 1 to 1000, but differs from its integer
            // part 2 and is refused as a bad value.
            o.calls = static_cast<int>(number);
            ++i;
        } else if (a == "--sides" && sidesMode(args[i + 1]) != 0) {
            // The condition has looked at the value without moving on; this second call steps over
            // it.
            o.sides = sidesMode(args[++i]);
        } else if (a == "--params") {
            o.params = args[++i];
            o.haveParams = true;
        } else if (a == "--params-file") {
            const std::string path = args[++i];
            if (const platform::IoResult read = platform::readWholeFile(path, 1u << 20, o.params);
                !read.ok()) {
                std::cerr << "kvcall: cannot read the parameter file \"" << path << "\" ("
                          << read.detail << "; check the name and its permissions)\n";
                return 2;
            }
            o.haveParams = true;
        } else {
            std::cerr << "kvcall: bad option or value '" << a << " " << args[i + 1]
                      << "' (see --help)\n";
            return 2;
        }
    }
    if (o.command == "machine") {
        // The flag is tested, not the text, and either of the two options sets it.
        if (!o.haveParams) {
            std::cerr << "kvcall: machine needs its parameter text: --params TEXT or "
                         "--params-file FILE (see --help)\n";
            return 2;
        }
        // The text is checked before the phone is registered, so that a mistake in it ends the
        // program with 2 and not with a script error during somebody's call.
        if (const std::string fault = TScriptObjectCreator::CheckParams(o.params); !fault.empty()) {
            std::cerr << "kvcall: " << kvcall::terminalText(fault) << "\n";
            return 2;
        }
    }
    return 0;
}

// Fractions are kept down to the millisecond: 0.5 gives 500. The upper limit of --seconds and
// --wait, 86400, gives 86,400,000.
Millis msFor(double seconds) {
    return static_cast<Millis>(seconds * 1000);
}

// Runs the loop until `done` or `deadline`; true when `done` came first.
bool runUntil(platform::MessageLoop& loop, CallPhone& phone, Millis deadline,
              const std::function<bool()>& done) {
    // The condition is tested before the clock, so it wins when both hold, and a deadline that has
    // already passed still gets one test. With a condition that is false, such a call returns at
    // once without running the loop.
    while (!done()) {
        const Millis now = steadyClock().nowMs();
        if (now >= deadline) {
            return false;
        }
        // Waits of at most 10 ms keep the audio supplied between messages. Close to the deadline
        // the wait gets shorter: with 4 ms left it is 4 ms. The difference is positive, as the
        // test above has returned otherwise.
        loop.waitAndProcess(std::min<Millis>(10, deadline - now));
        // The clock is read again because the wait above has used up time.
        phone.PumpAudio(steadyClock().nowMs());
    }
    return true;
}

// Needs a call that has been connected; dial and answer both make sure of that. A call that has
// already ended again is fine, since each wait below then returns at once.
int talk(platform::MessageLoop& loop, CallPhone& phone, const Options& o) {
    // Connected: talk until the time is up, the file has been played, or the far end
    // hangs up.
    const bool untilPlayed = o.seconds < 0 && !o.play.empty();
    // An explicit --seconds also wins over a play file: with --seconds 5 the call ends after 5
    // seconds even if the file is longer. The 10 seconds apply when neither option is given.
    const Millis end = steadyClock().nowMs() + msFor(o.seconds >= 0 ? o.seconds : 10);
    // When the file decides, there is no time limit, and the wait ends when the file has been
    // played or the far end hangs up.
    runUntil(loop, phone, untilPlayed ? kInfinite : end,
             [&] { return phone.ended || (untilPlayed && phone.PlayFinished()); });
    if (untilPlayed && !phone.ended) {
        // Let the last of the file and its echo arrive.
        runUntil(loop, phone, steadyClock().nowMs() + 500, [&] { return phone.ended; });
    }
    if (!phone.ended) {
        // This only starts the hang-up. The loop has to go on running until the phone reports the
        // end; after 10 seconds without that report the call is given up and the totals are
        // printed all the same.
        phone.HangUp(phone.activeLine, 0);
        runUntil(loop, phone, steadyClock().nowMs() + 10000, [&] { return phone.ended; });
    }
    std::printf("sent %llu bytes, received %llu bytes\n",
                static_cast<unsigned long long>(phone.BytesSent()),
                static_cast<unsigned long long>(phone.BytesReceived()));
    // A call that was connected counts as a success, whichever side ended it.
    return phone.wasConnected ? 0 : 1;
}

int dial(platform::MessageLoop& loop, CallPhone& phone, const Options& o) {
    phone.activeLine = phone.FindFreeLineOfType(kLineCall);
    if (phone.activeLine == 0) {
        std::cerr << "kvcall: no free line\n";
        return 1;
    }
    TCapiLine& line = phone.GetLine(phone.activeLine);
    line.CalledNumber.Digits = o.number;
    line.CalledNumber.NumberingPlan = 1;  // ISDN/telephony
    // Without --msn the digits stay empty, and the call goes out with no calling number of its
    // own.
    line.CallingNumber.Digits = o.msn;
    line.CallingNumber.NumberingPlan = 1;
    std::printf("line %u: calling %s\n", phone.activeLine, o.number.c_str());
    // True only means that the call is on its way. Whether it is answered shows in wasConnected
    // and ended, which change while the loop runs.
    if (!phone.MakeCall(phone.activeLine, 0)) {
        std::string why;
        phone.GetErrorText(phone.ErrorCode(), why);
        std::cerr << "kvcall: the call could not be placed: " << kvcall::terminalText(why) << "\n";
        return 1;
    }
    // There is no deadline here: an unanswered call rings until the network or the far end
    // finishes it, which sets ended.
    runUntil(loop, phone, kInfinite, [&] { return phone.wasConnected || phone.ended; });
    if (!phone.wasConnected) {
        return 1;
    }
    return talk(loop, phone, o);
}

int waitForCall(platform::MessageLoop& loop, CallPhone& phone, const Options& o) {
    std::printf("waiting for a call%s%s\n", o.msn.empty() ? "" : " to ", o.msn.c_str());
    // Flushed because the wait that follows may be long, and a reader of a pipe would not see the
    // line until later.
    std::fflush(stdout);
    // Both parts are needed. A call that was offered but has left the setup state, for example
    // because the caller gave up, can no longer be answered, so the wait goes on.
    if (!runUntil(loop, phone, steadyClock().nowMs() + msFor(o.wait), [&] {
            return phone.offered && phone.GetLineState(phone.activeLine) == kLineSetup;
        })) {
        std::cerr << "kvcall: no call came within " << o.wait << " seconds\n";
        return 1;
    }
    return 0;
}

// Goes through three waits: for a call, for the ringing time of --after, and for the connection.
// Only then does talk take over; a failure in any of them gives exit code 1.
int answer(platform::MessageLoop& loop, CallPhone& phone, const Options& o) {
    if (int result = waitForCall(loop, phone, o); result != 0) {
        return result;
    }
    // Used as a pause that a hang-up cuts short, so the result is not needed: the next line looks
    // at ended itself. With the default of 0 the deadline is now, and the call is answered without
    // delay.
    runUntil(loop, phone, steadyClock().nowMs() + msFor(o.after), [&] { return phone.ended; });
    if (phone.ended || !phone.AnswerCall(phone.activeLine, 0, 0)) {
        std::cerr << "kvcall: the caller hung up before the call was answered\n";
        return 1;
    }
    // Accepting the call does not connect it yet, so the loop runs for up to 30 seconds until the
    // connection is up or the call has ended.
    runUntil(loop, phone, steadyClock().nowMs() + 30000,
             [&] { return phone.wasConnected || phone.ended; });
    if (!phone.wasConnected) {
        return 1;
    }
    return talk(loop, phone, o);
}

int reject(platform::MessageLoop& loop, CallPhone& phone, const Options& o) {
    if (int result = waitForCall(loop, phone, o); result != 0) {
        return result;
    }
    // In CAPI a reject value of the form 0x34xx carries a Q.931 cause in its low byte, whose top
    // bit is set. The default cause 21 is 0x15 and gives 0x3495. The limit of 127 on --cause keeps
    // it within seven bits, clear of the 0x3480.
    const std::uint16_t rejectValue = static_cast<std::uint16_t>(0x3480 | o.cause);
    // The same call as in answer, where the value 0 accepts; a value other than 0 turns the call
    // down.
    if (!phone.AnswerCall(phone.activeLine, rejectValue, 0)) {
        return 1;
    }
    // Leaving at once would release the phone before the rejection is through, so the loop runs
    // until the call has ended, for 10 seconds at most.
    runUntil(loop, phone, steadyClock().nowMs() + 10000, [&] { return phone.ended; });
    return phone.ended ? 0 : 1;
}

// Registers the phone with `connections` logical connections; says why when that fails.
bool registerPhone(TCapiBasic& phone, std::uint32_t connections, const Options& o) {
    if (phone.Register(connections, 7, 2048)) {
        return true;
    }
    std::string why;
    phone.GetErrorText(phone.ErrorCode(), why);
    // These two statuses mean that no CAPI could be reached at all. The message is told so, to
    // keep that case apart from a registration that was refused for another reason.
    const bool unreachable = phone.ErrorCode() == kCapiStatusNotInstalled ||
                             phone.ErrorCode() == kCapiStatusRegisterFailed;
    std::cerr << tools::capiFailureMessage("kvcall", kvcall::terminalText(why), unreachable,
                                           o.language);
    return false;
}

// Registers a phone for the steps and runs them.
int runSteps(platform::MessageLoop& loop, const Options& o) {
    TCapiInstance<kvcall::ServicePhone> phone;
    tools::applyLanguage(phone, o.language);
    phone.verbose = o.verbose;
    phone.ownNumber = o.msn;
    if (!registerPhone(phone, 3, o)) {
        return 1;
    }
    // Starts as a failure, so that an exception from a step gives exit code 1. The catch does not
    // return, so the phone is released on that path too.
    int result = 1;
    try {
        result = kvcall::runServiceSteps(loop, phone, o.steps);
    } catch (const std::exception& error) {
        std::cerr << "kvcall: " << error.what() << "\n";
    }
    phone.Release();
    return result;
}

// The answering machine: takes calls until --calls of them have ended, or no call has come
// within --wait seconds.
int runMachine(platform::MessageLoop& loop, const Options& o) {
    TCapiInstance<kvcall::MachinePhone> phone;
    tools::applyLanguage(phone, o.language);
    phone.verbose = o.verbose;
    // The parameters, the number filter and the recording settings have to be in place before
    // registerPhone, because from then on a call can come in and would be handled with whatever is
    // set.
    phone.params = o.params;
    phone.acceptMsn = o.msn;
    phone.recordingMode = o.sides;
    phone.UseMp3 = o.mp3;
    // The number of connections grows with --calls: 1 call registers 3, and 3 calls register 7.
    if (!registerPhone(phone, 2 * static_cast<std::uint32_t>(o.calls) + 1, o)) {
        return 1;
    }
    std::printf("answering machine: waiting for %d call%s%s%s\n", o.calls, o.calls == 1 ? "" : "s",
                o.msn.empty() ? "" : " to ", o.msn.c_str());
    std::fflush(stdout);
    Millis deadline = steadyClock().nowMs() + msFor(o.wait);
    int ended = 0;
    bool busy = false;
    // Counts calls that have ended, not calls taken, so the last one is finished before the
    // machine stops.
    while (phone.callsEnded < o.calls) {
        const Millis now = steadyClock().nowMs();
        // The wait for the next call begins when the machine is idle again.
        const bool active = phone.callsTaken > phone.callsEnded;
        // The first test catches the change from busy to idle. The second catches a call that was
        // taken and ended within a single pass of the loop, so that busy was never seen. With
        // --wait 60, a call that ends at second 100 moves the deadline to second 160.
        if (!active && (busy || phone.callsEnded != ended)) {
            deadline = now + msFor(o.wait);
        }
        busy = active;
        ended = phone.callsEnded;
        // The deadline counts only while no call is active, so a long message is not cut off by
        // --wait.
        if (!active && now >= deadline) {
            std::cerr << "kvcall: no call came within " << o.wait << " seconds\n";
            break;
        }
        // The short wait brings the loop back every 10 ms or so to look at the counters and the
        // deadline, even when no message arrives.
        loop.waitAndProcess(10);
    }
    phone.Release();
    // Several calls can end in one pass, hence the comparison with >=. A single script error makes
    // the result 1, even if the calls asked for were all taken.
    return phone.callsEnded >= o.calls && phone.scriptErrors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any output, so that a reader that closes the pipe early does not end the
    // program with a signal in the middle of a call.
    korvane::platform::ignoreBrokenPipe();
    korvane::StartDebugFromArguments(argc, argv);
    Options o;
    // Zero means go on. The negative value for help becomes exit code 0, and the others are passed
    // on as they are.
    if (const int result = parse(argc, argv, o); result != 0) {
        return result < 0 ? 0 : result;
    }
    if (!o.record.empty()) {
        // Tested before a phone exists, so an unusable path is reported without a call being
        // placed or taken for nothing.
        if (const std::string problem = tools::outputFileProblem(o.record); !problem.empty()) {
            std::cerr << "kvcall: " << tools::outputFileMessage(o.record, problem)
                      << " (nothing was dialled)\n";
            return 1;
        }
    }
    if (o.verbose) {
        tools::keepCapiLibraryDebugOutput();
    }
    // Created before the phones and therefore destroyed after them, so the loop exists for as long
    // as a phone may use it.
    platform::MessageLoop loop;
    if (o.command == "steps") {
        return runSteps(loop, o);
    }
    if (o.command == "machine") {
        return runMachine(loop, o);
    }
    TCapiInstance<CallPhone> phone;
    tools::applyLanguage(phone, o.language);
    phone.verbose = o.verbose;
    // For dial the --msn is the number to call from, so it must not act as a filter on incoming
    // calls; answer and reject use it as one.
    phone.acceptMsn = o.command == "dial" ? std::string() : o.msn;
    try {
        if (!o.play.empty()) {
            // An unusable play file shows here as an exception, before registration, so no call is
            // made that would have nothing to play.
            phone.SetPlayFile(o.play);
        }
    } catch (const EFOpenError& error) {
        std::cerr << "kvcall: cannot play \"" << o.play << "\": " << error.what() << "\n";
        return 1;
    }
    if (!o.record.empty()) {
        // Set before registration, like the play file, so that both are ready when the call comes.
        phone.SetRecordFile(o.record, o.sides, o.mp3);
    }
    // One logical connection is all one call needs; listening starts with registration.
    if (!registerPhone(phone, 2, o)) {
        return 1;
    }
    int result = 1;
    try {
        if (o.command == "dial") {
            result = dial(loop, phone, o);
        } else if (o.command == "answer") {
            result = answer(loop, phone, o);
        } else {
            result = reject(loop, phone, o);
        }
    } catch (const std::exception& error) {
        std::cerr << "kvcall: " << error.what() << "\n";
        result = 1;
    }
    // Reached after success, failure and exceptions alike. The returns further up come before a
    // successful registration and have nothing to release.
    phone.Release();
    return result;
}
