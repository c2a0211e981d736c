/*
 * Turns one line of text into a CommandReply: execute splits the line into words and picks a
 * handler by the first one, and the handler parses its arguments before it changes anything in the
 * shared Network. Parse errors travel as exceptions up to the handler, which turns them into an
 * "error" line. Most handlers answer at once with complete text; wait instead hands back a closure
 * that is asked again later, and stop sets a flag for the receiver of the reply. Changes to
 * parties are written into the configuration of the Network, so later commands and calls see them.
 */
#include "tools/isdnsim/control_commands.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "tools/isdnsim/call.h"
#include "tools/isdnsim/completion.h"
#include "tools/isdnsim/facility.h"

namespace isdnsim {
namespace {

const char* const kHelp =
    "commands:\n"
    "  call NAME [key=value...]      ring the line as caller NAME of the configuration\n"
    "  call key=value...             ring the line as an ad-hoc caller (from=, to=, cip=, ...)\n"
    "  hangup ID [CAUSE]             the remote party of call ID hangs up (default cause 16)\n"
    "  do ID STEP[; STEP...]         the remote party of call ID runs these script steps now\n"
    "  party NUMBER [key=value...]   show or change a party (name=, script=)\n"
    "  status                        one line per application and per call\n"
    "  calls                         what the network saw of each call, one line each:\n"
    "                                offered, connected, left the line and cleared (seconds\n"
    "                                since 1970), cause, services and the charge sent\n"
    "  wait ID CONDITION [TIMEOUT]   reply once call ID is in a state (state=active, cleared),\n"
    "                                has received N bytes (rx=N) or DTMF digits (digits=123)\n"
    "  fail SERVICE conf=INFO|ind=INFO|silent   the next request of a supplementary\n"
    "                                service fails: its confirmation or its result carries\n"
    "                                INFO, or it gets no answer at all (services: getss listen\n"
    "                                hold retrieve suspend resume ect 3pty-begin 3pty-end\n"
    "                                ccbs-request ccnr-request ccbs-deactivate\n"
    "                                ccbs-interrogate ccbs-call cf-activate cf-deactivate\n"
    "                                cf-interrogate cf-numbers deflect; these five also take\n"
    "                                error=Q950-ERROR and reject=PROBLEM;\n"
    "                                dtmf conf=INFO refuses the next DTMF request with a CAPI "
    "info)\n"
    "  mwi CONTROLLER [key=value...] a message-waiting indication to the applications that\n"
    "                                listen for it: count=N status=0|1 service=N user=NUMBER\n"
    "                                controlling=NUMBER to=NUMBER time=YYYYMMDDhhmmss\n"
    "  free NUMBER [script=STEPS]    party NUMBER is free now: its script becomes STEPS\n"
    "                                (default: alert; answer; echo) and the first CCBS or\n"
    "                                CCNR request waiting for it is recalled (status to the\n"
    "                                caller's application, then remote user free)\n"
    "  erase REFERENCE [REASON]      the network erases the CCBS/CCNR request REFERENCE\n"
    "  completion                    one line per CCBS/CCNR offer and request\n"
    "  stop                          end the simulator\n";

CommandReply textReply(std::string text) {
    CommandReply reply;
    reply.text = std::move(text);
    return reply;
}
CommandReply ok(const std::string& text = "ok") {
    return textReply(text + "\n");
}
CommandReply error(const std::string& text) {
    return textReply("error " + text + "\n");
}

// Splits at the first '=', so a value may hold more of them: "script=a=b" gives the key "script"
// and the value "a=b". An empty key or value passes. Without a '=' both outputs keep what they
// held.
bool splitKey(const std::string& word, std::string& key, std::string& value) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

// Turns a malformed number into an empty result, so that hangup and do can answer it in the same
// way as an id that no call has.
std::optional<unsigned> callId(const std::string& word) {
    try {
        return parseNumber(word, "call id");
    } catch (const ScriptError&) {
        return std::nullopt;
    }
}

}  // namespace

CommandReply ControlCommands::execute(const std::string& line) {
    std::vector<std::string> words;
    try {
        // Nothing has run yet when splitting fails, so the error reply leaves the simulator
        // unchanged.
        words = splitWords(line);
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    if (words.empty()) {
        return error("empty command (try help)");
    }
    const std::string& command = words.front();
    if (command == "help") {
        return textReply(std::string(kHelp) + "ok\n");
    }
    if (command == "call") {
        return call(words);
    }
    if (command == "hangup") {
        return hangup(words);
    }
    if (command == "do") {
        // Gets the raw line as well, because the script steps are parsed from the text itself and
        // not from the separated words.
        return act(words, line);
    }
    if (command == "party") {
        return party(words);
    }
    if (command == "status") {
        return status();
    }
    if (command == "calls") {
        return calls();
    }
    if (command == "wait") {
        return wait(words);
    }
    if (command == "fail") {
        return fail(words);
    }
    if (command == "mwi") {
        return mwi(words);
    }
    if (command == "free") {
        return free(words);
    }
    if (command == "erase") {
        return erase(words);
    }
    if (command == "completion") {
        return completion();
    }
    if (command == "stop") {
        // The flag travels with the ok text, so the client can still be answered before the
        // receiver of the reply acts on the stop.
        CommandReply reply = ok();
        reply.stop = true;
        return reply;
    }
    return error("unknown command \"" + command + "\" (try help)");
}

CommandReply ControlCommands::call(const std::vector<std::string>& words) {
    CallerConfig caller;
    std::size_t first = 1;
    // A second word without '=' names a configured caller. Its settings are copied, so the keys
    // that follow change this one call and leave the configuration alone. With "call anna to=123"
    // the keys start at index 2; with "call to=123" they start at index 1 on a default caller.
    if (words.size() > 1 && words[1].find('=') == std::string::npos) {
        const auto it = network_.config().callers.find(words[1]);
        if (it == network_.config().callers.end()) {
            return error("no caller \"" + words[1] + "\" in the configuration");
        }
        caller = it->second;
        first = 2;
    }
    try {
        for (std::size_t i = first; i < words.size(); ++i) {
            std::string key;
            std::string value;
            if (!splitKey(words[i], key, value)) {
                return error("expected key=value, got \"" + words[i] + "\"");
            }
            setCallerKey(caller, key, value, network_.config().baseDir);
        }
    } catch (const std::runtime_error& e) {
        return error(e.what());
    }
    // Checked after the keys, since the called number may come from the configuration or from the
    // line.
    if (caller.to.empty()) {
        return error("the caller needs a called number (to=MSN)");
    }
    std::string why;
    // An id of 0 means that no call was placed; the reason is then in why.
    const unsigned id = network_.placeIncomingCall(caller, why);
    if (id == 0) {
        return error(why);
    }
    return ok("ok call " + std::to_string(id));
}

CommandReply ControlCommands::hangup(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) {
        return error("usage: hangup ID [CAUSE]");
    }
    const auto id = callId(words[1]);
    // An unreadable id leaves the pointer null, and so joins the unknown ids in the test below.
    // That test also looks at the phase, because a call can still be found after it was cleared.
    Call* call = id ? network_.findCall(*id) : nullptr;
    if (call == nullptr || call->phase() == CallPhase::Cleared) {
        return error("no call " + words[1] + " in progress");
    }
    // The cause is parsed before clear is called, so a bad one leaves the call running.
    unsigned cause = 16;
    if (words.size() == 3) {
        try {
            cause = parseNumber(words[2], "cause");
        } catch (const ScriptError& e) {
            return error(e.what());
        }
    }
    call->clear(cause);
    return ok();
}

CommandReply ControlCommands::act(const std::vector<std::string>& words, const std::string& line) {
    if (words.size() < 3) {
        return error("usage: do ID STEP[; STEP...]");
    }
    const auto id = callId(words[1]);
    Call* call = id ? network_.findCall(*id) : nullptr;
    if (call == nullptr || call->phase() == CallPhase::Cleared) {
        return error("no call " + words[1] + " in progress");
    }
    // The steps are the rest of the line after the call id.
    const std::size_t at = line.find(words[1], line.find("do") + 2) + words[1].size();
    // In "do 3 answer; echo" the search for the id starts behind "do", at index 2, and finds "3"
    // at index 3. The rest from index 4, " answer; echo", is the script. The whole script is
    // parsed before runSteps begins, so a syntax error in a late step keeps the earlier ones from
    // running.
    try {
        call->runSteps(parseScript(line.substr(at), network_.config().baseDir));
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    return ok();
}

CommandReply ControlCommands::party(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        return error("usage: party NUMBER [name=TEXT] [script=STEPS]");
    }
    auto& parties = network_.config().parties;
    // The count test comes first because operator[] would add an empty party for an unknown
    // number. The keys are applied to this copy, so a bad key halfway through the line leaves the
    // stored party as it was.
    PartyConfig party = parties.count(words[1]) ? parties[words[1]] : PartyConfig{words[1], {}, {}};
    try {
        for (std::size_t i = 2; i < words.size(); ++i) {
            std::string key;
            std::string value;
            if (!splitKey(words[i], key, value)) {
                return error("expected key=value, got \"" + words[i] + "\"");
            }
            setPartyKey(party, key, value, network_.config().baseDir);
        }
    } catch (const std::runtime_error& e) {
        return error(e.what());
    }
    // The party is stored when at least one key was given. With the number alone the command is a
    // query, and an unknown number is then an error instead of a new entry.
    if (words.size() > 2) {
        parties[words[1]] = party;
    } else if (!parties.count(words[1])) {
        return error("no party " + words[1]);
    }
    // The text holds two lines: the line break before the last ok is written here, and the one
    // after it is added by the helper.
    return ok("party " + party.number + " name=\"" + party.name + "\" script=\"" +
              scriptText(party.script) + "\"\nok");
}

CommandReply ControlCommands::status() const {
    std::ostringstream out;
    for (const auto& [id, app] : network_.apps()) {
        out << "app " << id << " applid=" << app->applId << " plcis=" << app->plcis.size();
        for (const auto& [controller, listen] : app->listen) {
            // std::hex stays set on the stream, so std::dec has to undo it; otherwise the ids and
            // counts that follow would come out in hexadecimal.
            out << " listen" << controller << "=info:0x" << std::hex << listen.infoMask << ",cip:0x"
                << listen.cipMask << std::dec;
        }
        out << '\n';
    }
    // The history may also hold calls that are still in the call table. They are skipped here and
    // printed by the last loop, so a call does not appear twice.
    for (const auto& [id, summary] : network_.history()) {
        if (network_.calls().count(id) == 0) {
            out << summary.text << '\n';
        }
    }
    // An entry without a served user applies to all numbers and is shown as "all".
    for (const ForwardingEntry& e : network_.forwarding().entries()) {
        out << "forwarding ctrl=" << e.controller
            << " served=" << (e.servedUser.empty() ? "all" : e.servedUser)
            << " procedure=" << procedureName(e.procedure) << " service=" << e.basicService
            << " to=" << e.forwardedTo << '\n';
    }
    for (const auto& [id, call] : network_.calls()) {
        out << call->status() << '\n';
    }
    out << "ok\n";
    return textReply(out.str());
}

CommandReply ControlCommands::calls() const {
    std::ostringstream out;
    // Skips calls that are still in the call table, as status does, but prints the record of a
    // call and not its status text.
    for (const auto& [id, summary] : network_.history()) {
        if (network_.calls().count(id) == 0) {
            out << summary.record << '\n';
        }
    }
    for (const auto& [id, call] : network_.calls()) {
        out << call->recordText() << '\n';
    }
    out << "ok\n";
    return textReply(out.str());
}

// Works in two steps: the arguments are checked now, so mistakes are answered at once, and the
// condition goes into a closure that the receiver of the reply asks until it gives a text or the
// deadline passes.
CommandReply ControlCommands::wait(const std::vector<std::string>& words) {
    if (words.size() < 3 || words.size() > 4) {
        return error("usage: wait ID state=STATE|rx=BYTES|digits=DIGITS [TIMEOUT-MS]");
    }
    const auto id = callId(words[1]);
    std::string key;
    std::string value;
    if (!id || !splitKey(words[2], key, value) ||
        (key != "state" && key != "rx" && key != "digits")) {
        return error("usage: wait ID state=STATE|rx=BYTES|digits=DIGITS [TIMEOUT-MS]");
    }
    // In milliseconds, so the default is ten seconds. It is added to the clock of the network's
    // timers, which makes the deadline a point in time and not a duration.
    std::int64_t timeout = 10000;
    std::size_t bytes = 0;
    try {
        if (words.size() == 4) {
            timeout = parseNumber(words[3], "timeout");
        }
        if (key == "rx") {
            bytes = parseNumber(value, "rx");
        }
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    // The closure outlives this method and its words, so it holds copies of the strings and
    // numbers. It keeps the id and not a Call pointer, because the call may be removed between two
    // turns of the loop; the Network itself must outlive the reply.
    Network* network = &network_;
    const unsigned callNumber = *id;
    CommandReply reply;
    reply.deadline = network_.timers().now() + timeout;
    reply.pending = [network, callNumber, key, value, bytes]() -> std::optional<std::string> {
        const Call* call = network->findCall(callNumber);
        const auto past = network->history().find(callNumber);
        // A call counts as cleared both while its object is still there in that phase and after
        // the object is gone and just the history knows it.
        const bool cleared = call == nullptr || call->phase() == CallPhase::Cleared;
        // An id that is neither live nor in the history fails at once, so one cannot wait for a
        // call that has yet to be placed.
        if (call == nullptr && past == network->history().end()) {
            return "error no call " + std::to_string(callNumber) + "\n";
        }
        const std::string state = cleared ? "cleared" : phaseName(call->phase());
        // The history entry is read when there is no live call, and the test above has made sure
        // that it exists then.
        const std::size_t rx = call ? call->received() : past->second.received;
        const std::string digits = call ? call->digitsReceived() : past->second.digits;
        const std::string line = call && !cleared ? call->status() : past->second.text;
        // The byte count is met by the number asked for or more, while digits must be equal: with
        // digits=12 a call that has already received "123" no longer matches.
        if ((key == "state" && state == value) || (key == "rx" && rx >= bytes) ||
            (key == "digits" && digits == value)) {
            return line + "\nok\n";
        }
        // This follows the test of the condition, so a call that received enough before it was
        // cleared still succeeds. Otherwise a cleared call would keep the client waiting until the
        // deadline for input that cannot come.
        if (cleared && key != "state") {
            return "error call " + std::to_string(callNumber) + " was cleared first\n";
        }
        return std::nullopt;
    };
    return reply;
}

// Arms a fault for a later request. Diversion services go to the forwarding service, which knows
// more kinds of fault, and the others to the network's supplementary services.
CommandReply ControlCommands::fail(const std::vector<std::string>& words) {
    static const std::pair<const char*, std::uint16_t> kServices[] = {
        {"getss", 0x0000},
        {"listen", 0x0001},
        {"hold", 0x0002},
        {"retrieve", 0x0003},
        {"suspend", 0x0004},
        {"resume", 0x0005},
        {"ect", 0x0006},
        {"3pty-begin", 0x0007},
        {"3pty-end", 0x0008},
        {"dtmf", kDtmfFailureKey},
        {"ccbs-request", kSsCcbsRequest},
        {"ccnr-request", kSsCcnrRequest},
        {"ccbs-deactivate", kSsCcbsDeactivate},
        {"ccbs-interrogate", kSsCcbsInterrogate},
        {"ccbs-call", kSsCcbsCall},
        {"cf-activate", kSsCfActivate},
        {"cf-deactivate", kSsCfDeactivate},
        {"cf-interrogate", kSsCfInterrogate},
        {"cf-numbers", kSsCfInterrogateNumbers},
        {"deflect", kSsCallDeflection}};
    if (words.size() != 3) {
        return error("usage: fail SERVICE conf=INFO|ind=INFO|error=N|reject=N|silent");
    }
    const auto service = std::find_if(std::begin(kServices), std::end(kServices),
                                      [&](const auto& s) { return words[1] == s.first; });
    if (service == std::end(kServices)) {
        return error("unknown service \"" + words[1] + "\" (see help)");
    }
    // Relies on the diversion functions being numbered in one run from activation to deflection; a
    // service added inside that range would be treated as one of them.
    const bool diversion = service->second >= kSsCfActivate && service->second <= kSsCallDeflection;
    if (diversion && words[2] == "silent") {
        network_.forwarding().fail(service->second, ForwardingService::Fault::Silent, 0);
        return ok();
    }
    // dtmf has no silent form: the word falls through to the key=value check below, which refuses
    // it.
    if (words[2] == "silent" && service->second != kDtmfFailureKey) {
        network_.silenceSupplementary(service->second);
        return ok();
    }
    std::string key;
    std::string value;
    // The keys error and reject are accepted for diversion services alone, and the message below
    // offers them just in that case.
    if (!splitKey(words[2], key, value) ||
        !(key == "conf" || key == "ind" || (diversion && (key == "error" || key == "reject")))) {
        return error(std::string("expected conf=INFO, ind=INFO") +
                     (diversion ? ", error=N, reject=N" : "") + " or silent, got \"" + words[2] +
                     "\"");
    }
    unsigned info = 0;
    try {
        info = parseNumber(value, "info");
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    if (key == "error" || key == "reject") {
        // These values may be 0, unlike an info, and have to fit in one octet.
        if (info > 0xFF) {
            return error("the " + key + " value must be 0..255, got " + value);
        }
        network_.forwarding().fail(
            service->second,
            key == "error" ? ForwardingService::Fault::Error : ForwardingService::Fault::Reject,
            static_cast<std::uint16_t>(info));
        return ok();
    }
    // Zero is refused because it is what the call at the end passes for the part that was not
    // named.
    if (info == 0 || info > 0xFFFF) {
        return error("the info must be 1..0xFFFF, got " + value);
    }
    const auto word = static_cast<std::uint16_t>(info);
    if (diversion) {
        network_.forwarding().fail(
            service->second,
            key == "conf" ? ForwardingService::Fault::Conf : ForwardingService::Fault::Info, word);
        return ok();
    }
    // One of the two values is set and the other is 0: conf=0x3001 gives 0x3001 and 0, ind=0x3001
    // gives 0 and 0x3001.
    network_.failSupplementary(service->second, key == "conf" ? word : 0, key == "ind" ? word : 0);
    return ok();
}

namespace {

// Low octet first, so 0x1234 becomes 34 12. The braces build a string of exactly two characters,
// so zero octets are kept.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// An empty string gives a single zero octet, which is how a field that was left out is sent.
std::string lengthPrefixed(const std::string& contents) {
    return static_cast<char>(contents.size()) + contents;
}

}  // namespace

// Collects the keys first and then writes the fields in their fixed order, so the order on the
// command line does not matter.
CommandReply ControlCommands::mwi(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        return error(
            "usage: mwi CONTROLLER [count=N] [status=0|1] [service=N] [user=NUMBER] "
            "[controlling=NUMBER] [to=NUMBER] [time=YYYYMMDDhhmmss]");
    }
    // A key that is given twice keeps its last value.
    std::map<std::string, std::string> keys;
    for (std::size_t i = 2; i < words.size(); ++i) {
        std::string key;
        std::string value;
        if (!splitKey(words[i], key, value)) {
            return error("expected key=value, got \"" + words[i] + "\"");
        }
        keys[key] = value;
    }
    unsigned controller = 0;
    // The values sent for keys that are left out have all bits set, which keeps them apart from a
    // real 0: count=0 is sent as zero messages.
    std::uint32_t count = 0xFFFFFFFF;
    unsigned status = 0xFFFF;
    unsigned service = 0xFFFF;
    try {
        controller = parseNumber(words[1], "controller");
        if (keys.count("count")) {
            count = parseNumber(keys["count"], "count");
        }
        if (keys.count("status")) {
            status = parseNumber(keys["status"], "status");
        }
        if (keys.count("service")) {
            service = parseNumber(keys["service"], "service");
        }
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    if (network_.controller(controller) == nullptr) {
        return error("no controller " + words[1] + " in the configuration");
    }
    // Facility party numbers: public, type and plan unknown/ISDN, presentation allowed.
    const auto party = [&](const char* key) {
        // The length of 3 is given because a plain C string would end before the zero octet. For
        // user=12 the contents are 01 01 00 31 32, and the prefix is 05.
        return keys.count(key) ? lengthPrefixed(std::string("\x01\x01\x00", 3) + keys[key])
                               : std::string(1, '\0');
    };
    const std::string called = keys.count("to")
                                   ? lengthPrefixed(std::string(1, '\x81') + keys["to"])
                                   : std::string(1, '\0');
    // The receiver finds the fields by their place, so an absent one still takes its octet. With
    // no keys at all this gives ten octets of numbers and then four empty structs, 14 octets
    // together.
    const std::string parameter = le16(service) + le32(count) + le16(status) + le16(1) +
                                  party("user") + party("controlling") +
                                  lengthPrefixed(keys.count("time") ? keys["time"] : "") + called;
    // The number is reported as it is: a count of 0 still gives an ok reply.
    const unsigned sent = network_.sendMwi(controller, parameter);
    return ok("ok sent " + std::to_string(sent));
}

CommandReply ControlCommands::free(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) {
        return error("usage: free NUMBER [script=STEPS]");
    }
    // splitKey writes straight into this string, so a script on the line replaces the default.
    std::string steps = "alert; answer; echo";
    if (words.size() == 3) {
        std::string key;
        if (!splitKey(words[2], key, steps) || key != "script") {
            return error("expected script=STEPS, got \"" + words[2] + "\"");
        }
    }
    auto& parties = network_.config().parties;
    PartyConfig party = parties.count(words[1]) ? parties[words[1]] : PartyConfig{words[1], {}, {}};
    try {
        setPartyKey(party, "script", steps, network_.config().baseDir);
    } catch (const std::runtime_error& e) {
        return error(e.what());
    }
    // Stored before the recall is started, so that a call which follows from it meets the new
    // script. The script stays stored even when free gives back 0 and the reply is an error.
    parties[words[1]] = party;
    std::string why;
    const unsigned reference = network_.completion().free(words[1], why);
    if (reference == 0) {
        return error(why);
    }
    return ok("ok recall " + std::to_string(reference));
}

CommandReply ControlCommands::erase(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) {
        return error("usage: erase REFERENCE [REASON]");
    }
    unsigned reference = 0;
    unsigned reason = 0;
    // Both numbers are parsed before anything is erased. A reason that is left out is passed on as
    // 0.
    try {
        reference = parseNumber(words[1], "reference");
        if (words.size() == 3) {
            reason = parseNumber(words[2], "reason");
        }
    } catch (const ScriptError& e) {
        return error(e.what());
    }
    if (!network_.completion().erase(reference, reason)) {
        return error("no CCBS or CCNR request " + words[1] + " (see completion)");
    }
    return ok();
}

// With nothing to list the reply is still complete, as it then consists of the ok line alone.
CommandReply ControlCommands::completion() const {
    std::string text;
    for (const std::string& line : network_.completion().describe()) {
        text += line + "\n";
    }
    return textReply(text + "ok\n");
}

}  // namespace isdnsim
