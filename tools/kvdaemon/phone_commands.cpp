/*
 * Lines of text arriving on a descriptor become calls on the daemon's engine, and each line is
 * answered with text. The message loop calls readable when there is input; it collects the bytes
 * in pending_, cuts them at line ends and passes each complete line to execute. That method splits
 * the line into words, turns the line numbers of the commands into the engine's own, runs one
 * action and builds the reply. The engine holds the state of the calls, so pending_ is what is
 * carried from one read to the next.
 */
#include "tools/kvdaemon/phone_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <map>
#include <sstream>

#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/format.h"
#include "foundation/text.h"

namespace kvdaemon {

using namespace korvane;

namespace {

const char* const kPhoneCommandsHelp =
    "commands (one a line; LINE is a call line, 1 the first):\n"
    "  dial NUMBER [LINE]       dial (a free line when LINE is not given or busy)\n"
    "  accept LINE, reject LINE answer or reject the incoming call\n"
    "  hangup LINE              hang up\n"
    "  hold LINE, retrieve LINE\n"
    "  park LINE [CODE], unpark LINE [CODE]   park the call in the network, or take a\n"
    "                           parked call back onto the idle LINE (CODE: the setting\n"
    "                           SuspendResumeCode when not given)\n"
    "  toggle LINE OTHER        hold the active call of the two and retrieve the held one\n"
    "  conference LINE OTHER    the active and the held call in a conference\n"
    "  endconference LINE\n"
    "  transfer LINE OTHER      join the active and the held call and leave both\n"
    "  record LINE on|off       the recording switch, applied to the call on LINE at once\n"
    "  machine on|off           the answering machine\n"
    "  dtmf LINE DIGITS\n"
    "  lines                    the state of every call line\n"
    "  help\n"
    "Each command is answered by lines that begin \"kvdaemon: \"; the last one begins \"ok\" or\n"
    "\"error\".\n";

// Splits at white space, with no quoting: a telephone number typed with blanks becomes several
// words. A carriage return counts as white space too, so input with CR LF line ends gives the same
// words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// The number a word gives, when it is one.
std::optional<std::uint32_t> wordNumber(const std::vector<std::string>& w, std::size_t index) {
    if (index >= w.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto& text = w[index];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be digits: "2x" stops before the x, "-1" does not parse as unsigned, and
    // a value above 32 bits reports an error. All of them give the same empty result as a missing
    // word.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::uint32_t callLineCount(const TDaemonEngine& engine) {
    std::uint32_t count = 0;
    // Call lines are numbered without gaps from 1, and GetCallLine gives 0 after the last, so the
    // first 0 ends the count.
    while (engine.GetCallLine(count + 1) != 0) {
        ++count;
    }
    return count;
}

// The call line's number as the commands give it (1 the first call line) of an engine line.
std::uint32_t commandLineNumber(const TDaemonEngine& engine, std::uint32_t engineLine) {
    // Searches backwards from engine line to shown number by trying 1, 2, 3 and so on. It ends at
    // the match, or with 0 when the call lines run out before engineLine is found.
    for (std::uint32_t n = 1;; ++n) {
        const std::uint32_t line = engine.GetCallLine(n);
        if (line == 0 || line == engineLine) {
            return line == 0 ? 0 : n;
        }
    }
}

// An absent number becomes "-" so that its place in the reply of "lines" is never blank for a
// program that splits it into words.
std::string numberText(const TCapiPartyNumber& number) {
    return number.Digits.empty() ? "-" : cp1252ToUtf8(number.Digits);
}

}  // namespace

const char* PhoneCommands::help() {
    return kPhoneCommandsHelp;
}

PhoneCommands::PhoneCommands(platform::MessageLoop& loop, TISDNDmnKV20& daemon, int input,
                             std::FILE* out)
    : daemon_(daemon), input_(input), out_(out) {
    ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
    // The callback keeps this object's address, so the watch belongs to the object and ends with
    // it. The descriptor is made non-blocking first, because readable runs on the loop's thread
    // and a read that waited would hold up every other message.
    watch_ = loop.watchDescriptor(input_, [this] { readable(); });
}

void PhoneCommands::readable() {
    char buffer[4096];
    const ssize_t got = ::read(input_, buffer, sizeof buffer);
    // Nothing to read yet, or a signal came in between: neither is the end of the input, so the
    // watch stays and the next call tries again.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        watch_.reset();  // the end of the commands; the telephone goes on
        return;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    // One read may bring several commands or only part of one. After "lines\nhang" the first is
    // carried out and "hang" waits in pending_ until a later read brings the rest and its line
    // end.
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        for (const std::string& reply : execute(line)) {
            std::fprintf(out_, "kvdaemon: %s\n", reply.c_str());
        }
        // Flushed after each command, since a driver reading through a pipe would otherwise wait
        // for an answer still held in the buffer.
        std::fflush(out_);
    }
}

// Two numberings meet here: shown is the number the commands take, number is the engine's line
// behind it. Only shown is printed, so a driver can use it in its next command.
std::vector<std::string> PhoneCommands::lineStates() const {
    std::vector<std::string> out;
    TDaemonEngine& engine = daemon_.Engine();
    for (std::uint32_t shown = 1; engine.GetCallLine(shown) != 0; ++shown) {
        const std::uint32_t number = engine.GetCallLine(shown);
        const TCapiLine& line = engine.GetLine(number);
        const bool idle = line.State == kLineIdle;
        out.push_back(formatText(
            "line %u state %u \"%s\" %s own %s remote %s connected %d recording %d machine %d",
            shown, line.State, cp1252ToUtf8(engine.GetLineStateText(number)).c_str(),
            idle ? "-" : (line.Outgoing != 0 ? "out" : "in"), numberText(line.OwnNumber()).c_str(),
            numberText(line.RemoteNumber()).c_str(), !idle && line.ConnectTick != 0 ? 1 : 0,
            engine.IsRecording(number) ? 1 : 0, engine.IsScriptRunning(number) ? 1 : 0));
    }
    return out;
}

// Sets the general switch first and then brings the one line into step with it, so the switch has
// changed even when the result is false. True also covers the case with nothing to do: already
// recording, already stopped, or switched on while the line is not connected.
bool PhoneCommands::applyRecording(std::uint32_t line, bool on) {
    TDaemonEngine& engine = daemon_.Engine();
    // As the window's tape button: the switch is the recording at the next start too.
    daemon_.SwitchRecording(on);
    if (!engine.IsValidLine(line)) {
        return false;
    }
    const bool recording = engine.IsRecording(line);
    if (on && !recording && engine.GetLineState(line) == kLineConnected) {
        return engine.AutoStartRecording(line);
    }
    if (!on && recording) {
        return engine.StopRecording(line);
    }
    return true;
}

// Checks the line numbers first, then tries the commands in turn; each branch returns its own
// reply. A command with a missing or unreadable argument matches no branch and reaches the error
// at the end.
std::vector<std::string> PhoneCommands::execute(const std::string& text) {
    const std::vector<std::string> w = words(text);
    if (w.empty()) {
        return {"error empty command (try help)"};
    }
    const std::string& command = w[0];
    TDaemonEngine& engine = daemon_.Engine();
    // LINE and OTHER are call lines as "lines" numbers them (1 the first), the engine's line of
    // each found here; a number that names no call line is refused before anything is done.
    const std::uint32_t callLines = callLineCount(engine);
    const bool dial = command == "dial";
    const bool pair = command == "toggle" || command == "conference" || command == "transfer";
    // The line number is the second word except for dial, where the telephone number comes first:
    // "hangup 2" has it in w[1], "dial 123 2" in w[2].
    const auto given = wordNumber(w, dial ? 2 : 1);
    const auto givenOther = pair ? wordNumber(w, 2) : std::nullopt;
    for (const auto& number : {given, givenOther}) {
        if (number && (*number == 0 || *number > callLines)) {
            return {callLines == 0
                        ? formatText("error %s: the telephone has no call line now (is the CAPI "
                                     "reached?)",
                                     text.c_str())
                        : formatText("error %s: there is no call line %u (the call lines are 1 "
                                     "to %u)",
                                     text.c_str(), *number, callLines)};
        }
    }
    // After the check above a given number lies between 1 and callLines, so GetCallLine finds a
    // line for it. An absent number stays absent, and the branches below test for that.
    const auto engineLine = [&](const std::optional<std::uint32_t>& number) {
        return number ? std::optional<std::uint32_t>(engine.GetCallLine(*number)) : std::nullopt;
    };
    const auto line = engineLine(given);
    const auto other = engineLine(givenOther);
    // Called only when park or unpark runs, so the setting is read at that moment and a change
    // takes effect with the next command.
    const auto code = [&] {
        return w.size() > 2 ? w[2]
                            : ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
    };
    // Must be called straight after the action: on a failure it asks the engine for its current
    // error code.
    const auto result = [&](bool done) -> std::vector<std::string> {
        if (done) {
            return {"ok " + text};
        }
        // The engine's own words say why, in the telephone's language.
        std::string why;
        engine.GetErrorText(engine.ErrorCode(), why);
        // Line breaks become blanks so that the error stays one reply line; a driver takes the
        // line beginning "ok" or "error" as the last.
        std::replace_if(
            why.begin(), why.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        return {formatText("error %s: the engine refused it (error %d: %s)", text.c_str(),
                           engine.ErrorCode(), cp1252ToUtf8(why).c_str())};
    };
    if (command == "help") {
        std::vector<std::string> out;
        std::istringstream in(help());
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        out.push_back("ok help");
        return out;
    }
    if (command == "lines") {
        std::vector<std::string> out = lineStates();
        out.push_back("ok lines");
        return out;
    }
    if (dial && w.size() >= 2) {
        // 0 stands for no line given. The reply uses the value as it is after Dial and turns it
        // back into the number that "lines" shows.
        std::uint32_t used = line.value_or(0);
        if (!engine.Dial(used, utf8ToCp1252(w[1]))) {
            return result(false);
        }
        return {formatText("ok %s: line %u", text.c_str(), commandLineNumber(engine, used))};
    }
    if (command == "machine" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        daemon_.SwitchVoiceBox(w[1] == "on");
        return result(true);
    }
    // The rest act on a line (and some on a second one).
    using Action = std::function<bool()>;
    // The actions read *line only when they are called, so building the table with no line given
    // does no harm. The test of line before it->second() is what keeps an empty value from being
    // read.
    const std::map<std::string, Action> oneLine = {
        {"accept", [&] { return engine.AnswerCall(*line, 0, 0); }},
        {"reject", [&] { return engine.AnswerCall(*line, 1, 0); }},
        {"hangup", [&] { return engine.HangUp(*line, 0); }},
        {"hold", [&] { return engine.Hold(*line); }},
        {"retrieve", [&] { return engine.Retrieve(*line); }},
        {"park", [&] { return engine.Suspend(*line, code()); }},
        {"unpark", [&] { return engine.Resume(*line, code()); }},
        {"endconference", [&] { return engine.End3PTY(*line); }},
    };
    const std::map<std::string, Action> twoLines = {
        {"toggle", [&] { return engine.Makeln(*line, *other); }},
        {"conference", [&] { return engine.Begin3PTY(*line, *other); }},
        {"transfer", [&] { return engine.ExplicitCallTransfer(*line, *other); }},
    };
    if (const auto it = oneLine.find(command); it != oneLine.end() && line) {
        if (command == "accept" || command == "reject") {
            // The user answers the call, not the answering machine.
            if (engine.IsValidLine(*line) && engine.IsScriptRunning(*line)) {
                engine.StopScript(*line);
            }
        }
        return result(it->second());
    }
    // other is filled only for the three commands in this table, and both numbers must be there:
    // "toggle 1" falls through to the error below.
    if (const auto it = twoLines.find(command); it != twoLines.end() && line && other) {
        return result(it->second());
    }
    if (command == "record" && line && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
        return result(applyRecording(*line, w[2] == "on"));
    }
    if (command == "dtmf" && line && w.size() == 3) {
        return result(engine.SendDTMF(*line, w[2], 100, 40, 0));
    }
    return {"error " + text + ": unknown command or wrong arguments (try help)"};
}

}  // namespace kvdaemon
