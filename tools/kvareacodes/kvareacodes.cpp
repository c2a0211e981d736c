// kvareacodes: writes the German area-code list ("vorwahlen.txt": one line "prefix=place" per
// area code, Windows-1252, sorted by prefix) from libphonenumber's offline geocoder.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "platform/base/atomic_file.h"
#include "tools/kvareacodes/german_area_codes.h"

namespace {

// The text repeats the options that parse accepts, the defaults in Options and the exit statuses,
// so a change to one of those needs a change here too.
constexpr const char* kUsage = R"(Usage:
  kvareacodes [options]
  kvareacodes --help

Writes the German area codes with their place names, one line "prefix=place" each
("030=Berlin", "033203=Kleinmachnow"), sorted by prefix and in Windows-1252, as the
telephone reads its area-code list "vorwahlen.txt". The area codes come from
libphonenumber's numbering plan, the places from its offline geocoder.

Options:
  --output FILE     write the list to FILE (replaced only once the whole list is
                    written); default: standard output
  --under DIGITS    only the area codes that begin with 0DIGITS, e.g. --under 332
  --language LANG   language of the place names: de (default, "München") or en

The whole list is made by scripts/make-area-codes, which writes data/vorwahlen.txt.
Exit status: 0 written, 2 error.
)";

// An empty output means standard output; an empty under means the whole numbering plan.
struct Options {
    std::string output;
    std::string under;
    std::string language = "de";
};

// Ends the process with the error status that the usage text promises. std::exit does not unwind
// the stack, so the locals of main and parse are not destroyed.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "kvareacodes: " << message << "\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Hands out the word after the current option and moves i onto it, so that the loop does
        // not read it as an option of its own. The word is taken as it is, even when it begins
        // with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail(std::string(arg) + " needs a value (see kvareacodes --help)");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--output") {
            options.output = value();
        } else if (arg == "--under") {
            options.under = value();
            // One leading 0 is dropped: 0332 and 332 both become 332. A lone 0 becomes empty and
            // is refused below, because an empty text would ask the scan for the whole plan.
            if (options.under.starts_with("0")) {
                options.under.erase(0, 1);
            }
            if (options.under.empty() || options.under.size() > 5 ||
                options.under.find_first_not_of("0123456789") != std::string::npos) {
                // value() has moved i, so argv[i] is the text as the user typed it, with its 0
                // still in front.
                fail(
                    "--under takes the first one to five digits of an area code after its "
                    "0, e.g. 332, not \"" +
                    std::string(argv[i]) + "\"");
            }
        } else if (arg == "--language") {
            options.language = value();
            if (options.language != "de" && options.language != "en") {
                fail("--language takes de or en, not \"" + options.language + "\"");
            }
        } else {
            fail("unknown argument " + std::string(arg) + " (see kvareacodes --help)");
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before parse, which may end the process.
    korvane::StartDebugFromArguments(argc, argv);
    const Options options = parse(argc, argv);
    // The scan reports its first digits only when it walks the whole plan, and the lines are shown
    // only when the list goes to a file.
    const bool showProgress = !options.output.empty() && options.under.empty();
    const korvane::tools::AreaCodeScan scan =
        korvane::tools::ScanGermanAreaCodes(options.under, options.language, [&](char digit) {
            if (showProgress) {
                // The walk runs from 2 to 9: '2' - '1' gives 1 and '9' - '1' gives 8.
                std::cerr << "kvareacodes: area codes 0" << digit << "... (" << digit - '1'
                          << " of 8)\n";
            }
        });
    // The list is built whole in memory, so a name that cannot be written ends the run before any
    // of it is put out.
    std::string list;
    for (const korvane::tools::AreaCode& code : scan.Codes) {
        bool lossless = true;
        const std::string name = korvane::utf8ToCp1252(code.Name, '?', &lossless);
        if (!lossless || name.find_first_of("=\r\n") != std::string::npos) {
            fail("the place name of " + code.Prefix + " (\"" + code.Name +
                 "\") cannot stand in the list: it holds a character that Windows-1252 lacks, "
                 "a \"=\" or a line break");
        }
        list += code.Prefix + "=" + name + "\n";
    }
    if (options.output.empty()) {
        std::fwrite(list.data(), 1, list.size(), stdout);
    } else {
        const korvane::platform::IoResult written =
            korvane::platform::writeFileAtomically(options.output, list, 0600);
        if (!written.ok()) {
            fail("cannot write the list: " + written.detail);
        }
    }
    // The closing reports go to standard error, so that a list sent to standard output holds
    // nothing but its lines.
    std::cerr << "kvareacodes: " << scan.Codes.size() << " area codes"
              << (options.output.empty() ? "" : " written to " + options.output) << " ("
              << scan.Probes << " numbers tried)\n";
    // Unnamed codes are not in scan.Codes and so not in the count above; ambiguous ones are in
    // both lists.
    if (!scan.Unnamed.empty()) {
        // The plan leaves room for many codes that are not given out.
        std::cerr << "kvareacodes: " << scan.Unnamed.size()
                  << " codes the numbering plan allows are left out: the geocoder names no "
                     "place for them\n";
    }
    if (!scan.Ambiguous.empty()) {
        std::cerr << "kvareacodes: " << scan.Ambiguous.size()
                  << " area codes whose numbers the geocoder names differently (the first name "
                     "is kept):";
        for (const std::string& prefix : scan.Ambiguous) {
            std::cerr << " " << prefix;
        }
        std::cerr << "\n";
    }
    return 0;
}
