/*
 * Turns the text of a party script into a list of checked steps, and steps back into text.
 * parseScript cuts the text at semicolons, splits each step into a verb and arguments, and checks
 * them against a table of verbs before it looks at the values. Audio files are loaded during
 * parsing too, so a missing file shows up before the script is used. Every error is thrown as a
 * ScriptError, and no partial script is returned.
 */
#include "tools/isdnsim/party_script.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "tools/isdnsim/audio_source.h"
#include "tools/isdnsim/diversion_coding.h"
#include "tools/isdnsim/wave_file.h"

namespace isdnsim {
namespace {

// Both bounds are inclusive: {1, 3} accepts one, two or three arguments.
struct VerbShape {
    std::size_t minArgs;
    std::size_t maxArgs;
};

// Steps a party knows, with their argument counts.
const std::map<std::string, VerbShape>& verbs() {
    // Built once, on the first call. A new verb needs an entry here, and parseScript needs a check
    // for it if its arguments have a form of their own.
    static const std::map<std::string, VerbShape> table = {
        {"proceeding", {0, 0}}, {"alert", {0, 0}},    {"progress", {1, 1}}, {"answer", {0, 0}},
        {"wait", {1, 1}},       {"busy", {0, 0}},     {"reject", {1, 1}},   {"hangup", {0, 1}},
        {"disconnect", {0, 1}}, {"echo", {0, 0}},     {"silence", {0, 1}},  {"play", {1, 1}},
        {"loop", {1, 1}},       {"tone", {1, 2}},     {"dtmf", {1, 3}},     {"display", {1, 1}},
        {"charge", {1, 1}},     {"datetime", {0, 0}}, {"uus", {1, 1}},      {"aoce", {1, 2}},
    };
    return table;
}

std::string trim(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    // The cast matters because isspace is undefined for negative values, which a plain char above
    // 0x7F can have. Text of nothing but blanks comes out empty.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) {
        --b;
    }
    return s.substr(a, b - a);
}

// Splits at ";" outside double quotes.
std::vector<std::string> splitSteps(const std::string& text) {
    std::vector<std::string> steps;
    std::string current;
    bool quoted = false;
    // Quotes stay in the text, since splitWords still needs them. An unclosed quote runs on to the
    // end of the script, and splitWords then reports it.
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == ';' && !quoted) {
            steps.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    steps.push_back(current);
    return steps;
}

// A relative name is taken from baseDir; an absolute one, or any name when baseDir is empty, is
// used as it stands. Load errors become ScriptError, so callers have one type to catch.
std::shared_ptr<const Bytes> loadAudio(const std::string& file, const std::string& baseDir) {
    const std::string path =
        file.empty() || file[0] == '/' || baseDir.empty() ? file : baseDir + "/" + file;
    try {
        return std::make_shared<const Bytes>(loadLineAudio(path));
    } catch (const std::runtime_error& e) {
        throw ScriptError(e.what());
    }
}

}  // namespace

unsigned parseNumber(const std::string& text, const std::string& what) {
    if (text.empty()) {
        throw ScriptError(what + ": number missing");
    }
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. The whole text must be used up,
    // so "12ms" is refused. The range check is needed where unsigned long is wider than 32 bits.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFul) {
        throw ScriptError(what + ": \"" + text + "\" is not a number");
    }
    return static_cast<unsigned>(value);
}

// Splits at white space outside double quotes and drops the quotes themselves, so a"b c"d is the
// single word ab cd.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // Marks that a word has begun even if it has no characters, so that "" counts as an
            // empty argument and is not lost.
            any = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (any) {
                words.push_back(current);
            }
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (quoted) {
        throw ScriptError("unclosed double quote in \"" + text + "\"");
    }
    if (any) {
        words.push_back(current);
    }
    return words;
}

// Puts quotes round an argument that is empty or holds a blank, tab or semicolon, because parsing
// the text again would otherwise split or lose it.
std::string ScriptStep::text() const {
    std::string out = verb;
    for (const auto& arg : args) {
        out += ' ';
        const bool quote = arg.find_first_of(" \t;") != std::string::npos || arg.empty();
        out += quote ? "\"" + arg + "\"" : arg;
    }
    return out;
}

std::string scriptText(const Script& script) {
    std::string out;
    for (const auto& step : script) {
        out += out.empty() ? "" : "; ";
        out += step.text();
    }
    return out;
}

Script parseScript(const std::string& text, const std::string& baseDir) {
    Script script;
    for (const std::string& raw : splitSteps(text)) {
        const std::string stepText = trim(raw);
        // Empty steps are skipped, so a semicolon at the end or two in a row do no harm. It also
        // ensures that splitWords below returns at least one word, which front() needs.
        if (stepText.empty()) {
            continue;
        }
        std::vector<std::string> words = splitWords(stepText);
        ScriptStep step;
        step.verb = words.front();
        step.args.assign(words.begin() + 1, words.end());
        const auto shape = verbs().find(step.verb);
        if (shape == verbs().end()) {
            throw ScriptError("unknown script step \"" + step.verb + "\"");
        }
        // This must come before the checks below, which read args[0] without asking whether it is
        // there.
        if (step.args.size() < shape->second.minArgs || step.args.size() > shape->second.maxArgs) {
            throw ScriptError("script step \"" + stepText + "\" has " +
                              std::to_string(step.args.size()) + " argument(s), takes " +
                              std::to_string(shape->second.minArgs) + ".." +
                              std::to_string(shape->second.maxArgs));
        }
        const std::string& v = step.verb;
        // The numbers are only checked here and the values thrown away; the step keeps its
        // arguments as text. Verbs with an optional number are checked only when it was given.
        if (v == "progress" || v == "wait" || v == "reject" || v == "charge" ||
            ((v == "hangup" || v == "disconnect" || v == "silence") && !step.args.empty())) {
            parseNumber(step.args[0], v);
        }
        if (v == "aoce") {
            std::string error;
            if (!parseChargeAtEnd(step.args, error)) {
                throw ScriptError("aoce: " + error);
            }
        }
        if (v == "tone") {
            for (const auto& arg : step.args) {
                parseNumber(arg, v);
            }
        }
        if (v == "dtmf") {
            for (const char c : step.args[0]) {
                if (!isDtmfDigit(c)) {
                    throw ScriptError(std::string("dtmf: '") + c + "' is no DTMF digit");
                }
            }
            // The first argument holds the digits; any that follow must be numbers.
            for (std::size_t i = 1; i < step.args.size(); ++i) {
                parseNumber(step.args[i], v);
            }
        }
        if (v == "play" || v == "loop") {
            // The audio is held through a shared pointer to constant data, so copies of a step
            // share one buffer.
            step.audio = loadAudio(step.args[0], baseDir);
        }
        script.push_back(std::move(step));
    }
    return script;
}

}  // namespace isdnsim
