// kvnum: the dialling rules and the caller lookup from the command line.
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "tools/common/input_file.h"

namespace {

using korvane::TDbFileTelephony;

// Used by canonical for a number it refuses and by lookup when no name is found.
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;

void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: kvnum [LOCATION] translate [--flags N] NUMBER   print the number as dialled\n"
        "       kvnum [LOCATION] canonical NUMBER    print a canonical number, cleaned\n"
        "       kvnum [LOCATION] lookup --book FILE [--areas FILE] [--type TYPE] NUMBER\n"
        "                                            print the caller's name and the number\n"
        "                                            described with its area\n"
        "       kvnum --help\n"
        "LOCATION (default: the country of LC_TELEPHONE, else +49 with the German rules):\n"
        "  --country CC --area AC    own country and area code\n"
        "  --intl RULE --long RULE --same RULE\n"
        "                            dialling rules: E country, F area, G local number\n"
        "                            (defaults 00EFG, 0FG, G)\n"
        "  --pbx --outside PREFIX --internal-length N --internal-prefix PREFIX\n"
        "                            an extension of a private exchange\n"
        "  --dial-prefix PREFIX      the prefix flag 2 adds (call by call)\n"
        "--flags: 1 outside-line prefix, 2 dial prefix, 4 letters as keypad digits, 8 as it\n"
        "stands (add them up). --book: a phone-book file (JFM2). --areas: lines prefix=name\n"
        "(default: the shipped area-code list). --type: international, national,\n"
        "subscriber or unknown (default: international for canonical numbers, else unknown).\n"
        "A canonical number reads \"+49 (30) 1234567\". canonical takes only numbers\n"
        "written that way (+country, the area in brackets, the local number): it drops\n"
        "spaces, dashes and letters from the local number and a leading 0 of the area\n"
        "code. It does not convert a national (030 1234567) or dialled (0049...) number\n"
        "into canonical form; it refuses them with exit code 1.\n"
        "--country: 1 to 3 digits; --area: up to 6 digits; --flags: 0 to 15.\n"
        "Exit code 2 also for a --book that is no phone book, is cut short or cannot be\n"
        "read.\n"
        "Exit codes: 0 done, 1 not canonical or no name found, 2 bad arguments or files.\n");
}

// Bad arguments: main adds a hint to --help when it prints the message.
struct UsageError {
    std::string message;
};

// A file named on the command line cannot be used (exit code 2, without the usage text).
struct FileError {
    std::string message;
};

std::int32_t parseInt(const std::string& text, const std::string& what) {
    std::int32_t value = 0;
    // from_chars takes neither leading blanks nor a plus sign and reports an overflow as an error.
    // The end must be the end of the text, so "4x" is refused. Negative numbers pass, so callers
    // check their own range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError{what + " must be a whole number, not \"" + text + "\""};
    }
    return value;
}

std::string toTerminal(const std::string& cp1252) {
    return korvane::cp1252ToUtf8(cp1252);
}

// Holds the command line after parse(): option values under their full names, dashes included, and
// the remaining words in order. Values and words are Windows-1252 and go through toTerminal before
// they are printed.
struct Arguments {
    std::map<std::string, std::string> options;
    bool pbx = false;
    std::vector<std::string> words;

    // Separates an option given with an empty value from one not given at all; get() falls back to
    // its default only in the second case.
    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& def) const {
        const auto it = options.find(name);
        return it == options.end() ? def : it->second;
    }
};

// Sorts the arguments without judging the values; the ranges and forms are checked later, where
// each value is used. An option that takes a value has to be listed in kValued, or it is refused
// as unknown.
Arguments parse(const std::vector<std::string>& args) {
    static const char* const kValued[] = {"--country",
                                          "--area",
                                          "--intl",
                                          "--long",
                                          "--same",
                                          "--outside",
                                          "--internal-length",
                                          "--internal-prefix",
                                          "--dial-prefix",
                                          "--flags",
                                          "--book",
                                          "--areas",
                                          "--type"};
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--pbx") {
            parsed.pbx = true;
            continue;
        }
        bool valued = false;
        for (const char* name : kValued) {
            valued = valued || arg == name;
        }
        if (valued) {
            if (i + 1 >= args.size()) {
                throw UsageError{arg + " needs a value"};
            }
            // ++i takes the next argument as the value even when it begins with dashes. An option
            // given twice keeps its last value.
            parsed.options[arg] = korvane::utf8ToCp1252(args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            throw UsageError{"unknown option \"" + arg + "\""};
        } else {
            // A word with a single dash is no option here and counts as an ordinary word.
            parsed.words.push_back(korvane::utf8ToCp1252(arg));
        }
    }
    return parsed;
}

// Refuses a value that is not 1..`maxDigits` (0.. when `mayBeEmpty`) decimal digits.
void checkDigits(const Arguments& args, const std::string& name, std::size_t maxDigits,
                 bool mayBeEmpty) {
    // An option not given is left to its default and needs no check.
    if (!args.has(name)) {
        return;
    }
    const std::string value = args.get(name, "");
    const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
    // An empty value contains no wrong character and so passes the digit test; that is why it is
    // tested separately. For --country the limit is 3, so "0049" with its four digits is refused
    // while "49" passes.
    if (!digits || value.size() > maxDigits || (value.empty() && !mayBeEmpty)) {
        throw UsageError{name + " must be " + (mayBeEmpty ? "up to " : "1 to ") +
                         std::to_string(maxDigits) + " digits, not \"" + toTerminal(value) + "\""};
    }
}

// A dialling rule: digits and the letters E (country), F (area) and G (local number).
void checkRule(const Arguments& args, const std::string& name) {
    // An empty rule passes, since it contains no character outside the list.
    if (args.has(name) &&
        args.get(name, "").find_first_not_of("0123456789EFG*#") != std::string::npos) {
        throw UsageError{name + " \"" + toTerminal(args.get(name, "")) +
                         "\" may hold only digits, * # and the letters E, F and G"};
    }
}

// Called by applyLocation before any value is set, so wrong location options end the program with
// the telephony object still untouched.
void checkLocation(const Arguments& args) {
    checkDigits(args, "--country", 3, false);
    checkDigits(args, "--area", 6, true);
    for (const char* rule : {"--intl", "--long", "--same"}) {
        checkRule(args, rule);
    }
    // The default lies within the range, so the check can run whether or not the option was given.
    // applyLocation reads the option again with the same default; the two must stay alike.
    const std::int32_t length = parseInt(args.get("--internal-length", "4"), "--internal-length");
    if (length < 1 || length > 10) {
        throw UsageError{"--internal-length must be 1 to 10"};
    }
}

void applyLocation(TDbFileTelephony& telephony, const Arguments& args) {
    checkLocation(args);
    // One location option is enough to set the system's location aside as a whole. With just
    // --area 30 the country and the three rules come from the kFallback constants, not from
    // LC_TELEPHONE, so settings of two countries are not mixed.
    const bool given = args.has("--country") || args.has("--area") || args.has("--intl") ||
                       args.has("--long") || args.has("--same");
    // LocationFromSystem is called only when no location option was given; if it returns false,
    // the fallback values apply.
    if (given || !telephony.LocationFromSystem()) {
        telephony.SetLocation(args.get("--country", korvane::kFallbackCountryCode),
                              args.get("--area", ""),
                              args.get("--intl", korvane::kFallbackInternationalRule),
                              args.get("--long", korvane::kFallbackLongDistanceRule),
                              args.get("--same", korvane::kFallbackSameAreaRule));
    }
    // Set in every case, also without --pbx; args.pbx is passed along with the rules.
    telephony.SetExtensionRules(args.pbx, args.get("--outside", "0"),
                                parseInt(args.get("--internal-length", "4"), "--internal-length"),
                                args.get("--internal-prefix", ""), false);
    telephony.SetDialPrefix(args.get("--dial-prefix", ""));
}

// The find and the error keep a mistyped name from being taken for 0, which is the value of
// "unknown".
std::uint8_t numberType(const std::string& name) {
    static const std::map<std::string, std::uint8_t> kTypes = {
        {"international", korvane::kNumberInternational},
        {"national", korvane::kNumberNational},
        {"subscriber", korvane::kNumberSubscriber},
        {"unknown", 0}};
    const auto it = kTypes.find(name);
    if (it == kTypes.end()) {
        throw UsageError{"--type must be international, national, subscriber or unknown, not \"" +
                         name + "\""};
    }
    return it->second;
}

// The number as a caller's party number: a canonical number as an international number.
korvane::TCapiPartyNumber callerOf(const TDbFileTelephony& telephony, const std::string& text,
                                   const Arguments& args) {
    korvane::TCapiPartyNumber number;
    korvane::TCanonicalParts parts;
    // Fills parts as well as answering whether the text is canonical; parts are used below only
    // when it is.
    const bool canonical = telephony.ParseCanonical(text, parts.Country, parts.Area, parts.Local);
    // A --type on the command line wins even over a canonical number. Without it the form decides:
    // 1 for a canonical number, the same type as "international", and 0 for anything else.
    number.TypeOfNumber = args.has("--type") ? numberType(args.get("--type", ""))
                          : canonical        ? 1
                                             : 0;
    // A canonical number is put together from its country, area and local parts, so what stood
    // between them in the text does not matter. Any other text is stripped as it was typed.
    const std::string digits = canonical ? TDbFileTelephony::StripNonDialChars(
                                               parts.Country + parts.Area + parts.Local, true)
                                         : TDbFileTelephony::StripNonDialChars(text, true);
    // A longer number is cut to kMaxPartyDigits, not refused.
    number.Digits = digits.substr(0, korvane::kMaxPartyDigits);
    return number;
}

// A phone book begins with "JFM2" and its records fill the file exactly; anything else
// (another table, a file cut short, random bytes) would find wrong names or none. The load
// refuses a file without the mark; what it read is checked here.
void loadPhoneBook(TDbFileTelephony& telephony, const std::string& file) {
    const std::string what = "--book \"" + toTerminal(file) + "\" ";
    try {
        telephony.PhoneBook().LoadFromFile(file);
    } catch (const korvane::ERecordStoreError& e) {
        throw FileError{what + "cannot be used: " + toTerminal(e.what())};
    }
    // A load can fail in two ways: a refused file throws, but a file that was read with something
    // wrong in it returns normally and only leaves an issue behind. Without this second check the
    // search would run on an incomplete book.
    if (const auto& issue = telephony.PhoneBook().LastLoadIssue()) {
        throw FileError{what + "is no readable phone book: at offset " +
                        std::to_string(issue->offset) + ", " + issue->what};
    }
}

// Prepares the area list, the number rule and the phone book before searching. A missing option or
// an unusable file throws before anything is printed, so standard output has either the full
// answer or nothing.
int lookup(TDbFileTelephony& telephony, const Arguments& args, const std::string& text) {
    if (!args.has("--book")) {
        throw UsageError{"lookup needs --book FILE"};
    }
    if (args.has("--areas")) {
        // Named at once: a list that cannot be read would leave every place name empty.
        const std::string areas = args.get("--areas", "");
        if (const std::string problem = korvane::tools::inputFileProblem(areas); !problem.empty()) {
            throw FileError{"--areas \"" + toTerminal(areas) + "\" cannot be used: " + problem};
        }
        telephony.SetAreaCodeFile(areas);
    }
    telephony.InstallDialableNumberRule();
    const std::string book = args.get("--book", "");
    loadPhoneBook(telephony, book);
    std::string extra, name;
    const bool found =
        telephony.FindNameForNumber(callerOf(telephony, text, args), true, false, extra, name);
    // The first line is printed even when no name was found, and is then empty, so the described
    // number keeps its place on the second line. The strings made by toTerminal live until printf
    // has returned, which keeps the c_str() pointers valid.
    std::printf("%s\n%s\n", found ? toTerminal(name).c_str() : "",
                toTerminal(telephony.DescribeNumber(text, korvane::kDescribeInternal)).c_str());
    return found ? 0 : kExitNotFound;
}

int run(const std::vector<std::string>& rawArgs) {
    // Looks through all arguments before parsing, so --help works beside arguments that would
    // otherwise be refused.
    for (const std::string& arg : rawArgs) {
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        }
    }
    const Arguments args = parse(rawArgs);
    // The number has to arrive as one word: +49 (30) 1234567 must be quoted in the shell, or its
    // parts count as extra words and end up here.
    if (args.words.size() != 2) {
        throw UsageError{args.words.empty() ? "no command given"
                                            : "a command and one NUMBER are needed"};
    }
    const std::string& command = args.words[0];
    const std::string& number = args.words[1];
    TDbFileTelephony telephony;
    // Applied before the command is looked at, so a wrong location option is refused for any
    // command, even an unknown one.
    applyLocation(telephony, args);
    if (command == "translate") {
        const std::int32_t flagValue = parseInt(args.get("--flags", "0"), "--flags");
        // The four flags add up to 15 at most: 5, for example, is 1 and 4, the outside-line prefix
        // with letters as keypad digits. The lower bound also keeps a negative number from turning
        // into a huge one in the cast below.
        if (flagValue < 0 || flagValue > 15) {
            throw UsageError{"--flags must be 0 to 15 (1, 2, 4 and 8 added up), not " +
                             std::to_string(flagValue)};
        }
        const auto flags = static_cast<std::uint32_t>(flagValue);
        std::printf("%s\n", toTerminal(telephony.TranslateNumber(number, flags)).c_str());
        return 0;
    }
    if (command == "canonical") {
        // Tested before the number is cleaned, so a refused number gets its own message on
        // standard error and exit code 1, while standard output stays empty.
        if (!telephony.IsCanonical(number)) {
            std::fprintf(stderr,
                         "kvnum: \"%s\" is not a canonical number (write it as "
                         "+country (area) local, for example +49 (30) 1234567)\n",
                         toTerminal(number).c_str());
            return kExitNotFound;
        }
        std::printf("%s\n", toTerminal(telephony.NormalizeNumber(number, true)).c_str());
        return 0;
    }
    if (command == "lookup") {
        return lookup(telephony, args, number);
    }
    throw UsageError{"unknown command \"" + command + "\""};
}

}  // namespace

int main(int argc, char** argv) {
    korvane::StartDebugFromArguments(argc, argv);
    try {
        // Leaves out the program's name, so the first element is the first real argument.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kvnum: %s (see kvnum --help)\n", e.message.c_str());
        return kExitUsage;
    } catch (const FileError& e) {
        // The arguments were well formed, only the file was not usable, so the hint to --help is
        // left out; the exit code is the same.
        std::fprintf(stderr, "kvnum: %s\n", e.message.c_str());
        return kExitUsage;
    } catch (const std::exception& e) {
        // Whatever else is thrown also ends with 2, so that 1 keeps its meaning of not canonical
        // or not found.
        std::fprintf(stderr, "kvnum: %s\n", toTerminal(e.what()).c_str());
        return kExitUsage;
    }
}
