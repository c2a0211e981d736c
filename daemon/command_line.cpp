/*
 * Reads switches word by word into one command record. Parse and ParseArguments both feed
 * ParseSwitch, which picks a field by the letter and hands -C and -S to their own parsers. Nothing
 * is carried out here; the caller reads the filled record through Options. Since the record is not
 * cleared between calls, a caller that wants a fresh command has to call Clear first.
 */
#include "daemon/command_line.h"

#include <algorithm>
#include <charconv>

#include "daemon/links/record_text.h"
#include "foundation/text.h"
#include "foundation/tokens.h"

namespace korvane {
namespace {

// The field widths count the terminating zero, so the longest text kept is one character shorter:
// 40 for a number, 127 for the parameter.
constexpr std::size_t kNumberLength = TDaemonCommandOptions::kNumberField - 1;
constexpr std::size_t kCfTextLength = TDaemonCommandOptions::kCfTextField - 1;
constexpr std::size_t kProfileLength = TDaemonCommandOptions::kProfileField - 1;
constexpr std::size_t kParamLength = TDaemonCommandOptions::kParamField - 1;
constexpr std::size_t kTransferLength = TDaemonCommandOptions::kTransferField - 1;

// The Eicon DIVA device gain of a volume percentage: percent div 2 (towards zero) - 33,
// kept within -33..18.
std::int32_t percentToDivaGain(std::int32_t percent) {
    // 100 percent gives 50 - 33 = 17, and 0 gives -33. The clamp takes effect outside the usual
    // percentages: 110 would give 22 and becomes 18, -10 would give -38 and becomes -33.
    return std::clamp(percent / 2 - 33, -33, 18);
}

// The integer in `text` (decimal, an optional sign); raises EConvertError otherwise.
std::int32_t strToInt(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    std::string_view digits = text;
    // Once the plus is gone, "+-5" would read as a valid -5; signTwice below catches that by
    // looking at the original text.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool signTwice = text.starts_with('+') && digits.starts_with('-');
    // The end check refuses trailing characters such as "12a", which from_chars would accept as
    // 12; `error` covers text without a number and values beyond 32 bits.
    if (digits.empty() || signTwice || error != std::errc() ||
        end != digits.data() + digits.size()) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

}  // namespace

bool IsHelpRequest(std::string_view word) {
    return word == "--help" || word == "-?" || word == "/?";
}

void TISDNDaemonCommandLine::Parse(std::string_view text) {
    const int count = TokenCount(text);
    for (int index = 0; index < count; ++index) {
        ParseSwitch(GetToken(text, index));
    }
}

void TISDNDaemonCommandLine::ParseArguments(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        ParseSwitch(argument);
    }
}

bool TISDNDaemonCommandLine::ParseSwitch(std::string_view word) {
    // A lone "-" or "/" is no switch, and the length check also makes word[1] and substr(2) valid
    // below.
    if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) {
        return false;
    }
    const char letter = cp1252ToUpper(word[1]);
    const std::string_view rest = word.substr(2);
    auto& o = options_;
    switch (letter) {
        case 'A':
            o.SwitchA = 1;
            break;
        case 'H':
            o.SwitchH = 1;
            break;
        case 'M':
            o.SwitchM = 1;
            break;
        case 'W':
            o.SwitchW = 1;
            break;
        case 'X':
            o.SwitchX = 1;
            break;
        case 'Q':
            o.ShowSplash = 0;
            break;
        case 'N':
            // -N without a value leaves an earlier number and its flag as they were; -P does the
            // same with its parameter.
            if (!rest.empty()) {
                o.NumberGiven = 1;
                o.Number = cutText(rest, kNumberLength);
            }
            break;
        case 'P':
            if (!rest.empty()) {
                o.ParamGiven = 1;
                o.Param = cutText(rest, kParamLength);
            }
            break;
        case 'T':
            // The target starts after the D: "-TD123" stores "123". "-TD" alone still sets the
            // flag, with an empty target; other letters after T change nothing.
            if (!rest.empty() && cp1252ToUpper(rest[0]) == 'D') {
                o.TransferGiven = 1;
                o.TransferTarget = cutText(rest.substr(1), kTransferLength);
            }
            break;
        case 'C':
            parseCallForwarding(word, rest);
            break;
        case 'S':
            parseSetting(rest);
            break;
        case '~': {
            // The whole value is put in lower case before it is compared and cut, so
            // "-~ProfileWork" selects the profile "work". The length check passes over "profile"
            // with no name after it.
            const std::string lower = cp1252Lower(rest);
            if (lower == "multi") {
                o.MultiInstance = 1;
            }
            if (lower.starts_with("profile") && lower.size() > 7) {
                o.Profile = cutText(std::string_view(lower).substr(7), kProfileLength);
            }
            break;
        }
        default:
            break;  // a switch this program does not know: it changes nothing
    }
    // True says that the word had the form of a switch, not that it changed the record: unknown
    // letters and switches without their value come here too.
    return true;
}

void TISDNDaemonCommandLine::parseCallForwarding(std::string_view word, std::string_view rest) {
    // Three characters in `rest` mean at least five in `word`, which is what makes word[4] and
    // word.substr(4) valid below. A bare "-CFA" has two and is passed over.
    if (rest.size() < 3 || cp1252ToUpper(rest[0]) != 'F') {
        return;
    }
    auto& o = options_;
    switch (cp1252ToUpper(rest[1])) {
        case 'A':
        case 'D': {
            // Both flags are cleared first, so that of several -CFA and -CFD words the last one
            // decides and the two are not set together.
            o.CfActivate = 0;
            o.CfDeactivate = 0;
            (cp1252ToUpper(rest[1]) == 'A' ? o.CfActivate : o.CfDeactivate) = 1;
            // -CFA, one separator character, then <served>,<forward-to> (or ";").
            const std::string_view texts = word.size() > 5 ? word.substr(5) : std::string_view{};
            const auto separator = texts.find_first_of(",;");
            std::string second;
            if (separator != std::string_view::npos) {
                // The first separator divides the texts and later ones are dropped: "-CFA:12,34;5"
                // gives "12" and "345". Without a separator the whole text is the first one and
                // the second is empty.
                for (const char c : texts.substr(separator + 1)) {
                    if (c != ',' && c != ';') {
                        second.push_back(c);
                    }
                }
            }
            o.CfText1 = cutText(texts.substr(0, separator), kCfTextLength);
            o.CfText2 = cutText(second, kCfTextLength);
            break;
        }
        case 'B':
            // Values are pulled into the range of a byte, 300 to 255 and -1 to 0. Text that is no
            // integer throws before the assignment, so the old value stays.
            o.CfBasicService =
                static_cast<std::uint8_t>(std::clamp(strToInt(word.substr(4)), 0, 255));
            break;
        case 'P':
            switch (cp1252ToUpper(word[4])) {
                case 'B':
                    o.CfProcedure = 1;
                    break;
                case 'N':
                    o.CfProcedure = 2;
                    break;
                case 'U':
                    o.CfProcedure = 0;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void TISDNDaemonCommandLine::parseSetting(std::string_view rest) {
    // Without "=" the whole rest is the key and the value stays empty, which makes strToInt throw
    // for the two known keys; an unknown key is passed over without looking at its value.
    const auto equals = rest.find('=');
    const std::string key = cp1252Upper(rest.substr(0, equals));
    std::string value;
    if (equals != std::string_view::npos) {
        std::copy_if(rest.begin() + static_cast<std::ptrdiff_t>(equals) + 1, rest.end(),
                     std::back_inserter(value), [](char c) { return c != '='; });
    }
    auto& o = options_;
    if (key == "DIVAMICVOL") {
        // The conversion comes before the flag is set, so a value that throws leaves flag and gain
        // untouched. "-SDivaMicVol=50" stores 25 - 33 = -8.
        const std::int32_t gain = percentToDivaGain(strToInt(value));
        o.MicGainGiven = 1;
        o.MicGain = gain;
    } else if (key == "DIVASPKVOL") {
        const std::int32_t gain = percentToDivaGain(strToInt(value));
        o.SpkGainGiven = 1;
        o.SpkGain = gain;
    }
}

}  // namespace korvane
