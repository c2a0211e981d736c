// kvlang: prints a text of the string tables, in the program's own language or another.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/localize.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "tools/common/tool_language.h"

namespace {

using namespace korvane;

constexpr const char* kUsage = R"(Usage: kvlang ID [--lang LANGUAGE] [INSERT...]
Prints the text with the string id ID (0 to 65535), with up to three inserts for %1..%3.

Options:
  --lang LANGUAGE   Default (the program's own texts, German; also de) or English (also
                    en); without it the locale's: German for a German locale, else English

Texts come from the string tables below the resource folder ($KORVANE_DATA_DIR/lang when
set); a text missing from the chosen language comes from the program's own.
Exit status: 0 printed, 1 no text with that id, 2 error.
)";

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "kvlang: " << message << "\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is settled completely before any string table is touched: the loop fills
    // language and positional, the ID is checked, and only then does localize pick the module the
    // text is read from.
    korvane::StartDebugFromArguments(argc, argv);
    // The locale's language unless --lang names one; de and en stand for the list's names.
    std::string language = korvane::tools::localeLanguage() == korvane::tools::ToolLanguage::German
                               ? "Default"
                               : "English";
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--lang") {
            if (i + 1 >= argc) {
                fail("--lang needs a language (see kvlang --help)");
            }
            language = argv[++i];
            // A name that parseLanguage does not know stays as typed, so that the comparison after
            // SetLanguage can report it.
            if (const auto chosen = korvane::tools::parseLanguage(language)) {
                language = *chosen == korvane::tools::ToolLanguage::German ? "Default" : "English";
            }
        } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
            // A dash marks an option only before the ID. After it, an insert such as -5 is plain
            // text, while --lang and --help are still recognised. A negative ID therefore ends
            // here as an unknown option.
            fail("unknown option " + std::string(arg) + " (see kvlang --help)");
        } else {
            positional.push_back(utf8ToCp1252(arg));
        }
    }
    if (positional.empty() || positional.size() > 4) {
        fail("expected an ID and at most three inserts (see kvlang --help)");
    }
    char* end = nullptr;
    const long id = std::strtol(positional[0].c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at the x and is
    // refused. An empty ID needs its own test, because there *end is already the terminator. A
    // number too large for long is clamped and fails the range check.
    if (positional[0].empty() || *end != '\0' || id < 0 || id > 65535) {
        fail("the ID must be a number from 0 to 65535, not \"" + positional[0] + "\"");
    }
    // Pads with empty strings, so that positional[1] to [3] exist below however few inserts were
    // given.
    positional.resize(4);

    TLocalize localize;
    const std::vector<std::string> languages = {kEnglishLanguageLine};
    localize.SetLanguageList(&languages);
    localize.SetLanguage(language);
    // Another language than the one asked for is only a warning; the text is still looked up and
    // printed.
    if (!cp1252SameText(localize.GetLanguage(), language)) {
        std::cerr << "kvlang: language \"" << language
                  << "\" is not available (the list has: Default, English; a listed module "
                     "may be missing below the resource folder); showing the program's own "
                     "texts\n";
    }
    const std::string text =
        TComponentEx::ModuleResText(localize.GetResModule(), static_cast<std::uint32_t>(id),
                                    positional[1], positional[2], positional[3]);
    // An empty result counts as no text.
    if (text.empty()) {
        std::cerr << "kvlang: no text with id " << id << "\n";
        return 1;
    }
    std::cout << cp1252ToUtf8(text) << "\n";
    return 0;
}
