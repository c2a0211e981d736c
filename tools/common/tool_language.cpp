/*
 * Chooses the language of a command-line tool and applies it to a component. takeLanguageOption
 * removes the option from the arguments and falls back on localeLanguage when none was given.
 * applyLanguage then hands the component both the engine's text switch and the matching string
 * module.
 */
#include "tools/common/tool_language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "foundation/localize.h"
#include "foundation/string_table.h"

namespace korvane::tools {
namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char of a UTF-8 text may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The module name the language list gives English ("isdn_uk.dll").
std::string englishModuleName() {
    const std::string line = kEnglishLanguageLine;
    // Without a "=" npos + 1 wraps to 0, and the whole line is the name.
    return line.substr(line.find('=') + 1);
}

}  // namespace

ToolLanguage localeLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset. The first one with text decides alone: LC_ALL=C gives
        // English even when LANG is de_DE.UTF-8.
        if (value != nullptr && value[0] != '\0') {
            return lower(value).rfind("de", 0) == 0 ? ToolLanguage::German : ToolLanguage::English;
        }
    }
    return ToolLanguage::English;
}

std::optional<ToolLanguage> parseLanguage(const std::string& text) {
    const std::string name = lower(text);
    if (name == "de" || name == "german" || name == "deutsch") {
        return ToolLanguage::German;
    }
    if (name == "en" || name == "english") {
        return ToolLanguage::English;
    }
    return std::nullopt;
}

ToolLanguage takeLanguageOption(std::vector<std::string>& args) {
    std::optional<ToolLanguage> chosen;
    // The index moves on only past arguments that stay; after an erase the next argument already
    // sits at i.
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        if (args[i] == "--lang") {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument("--lang needs a value: de or en");
            }
            value = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (args[i].rfind("--lang=", 0) == 0) {
            value = args[i].substr(7);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
            continue;
        }
        // Each occurrence is checked, and the last one wins: "--lang de --lang=en" gives English.
        chosen = parseLanguage(value);
        if (!chosen) {
            throw std::invalid_argument("--lang: \"" + value + "\" is not a language (de or en)");
        }
    }
    return chosen.value_or(localeLanguage());
}

ResModule languageModule(ToolLanguage language) {
    return language == ToolLanguage::English ? loadResModule(englishModuleName()) : nullptr;
}

void applyLanguage(TComponentEx& component, ToolLanguage language) {
    component.SetEnglishTexts(language == ToolLanguage::English);
    component.SetResModule(languageModule(language));
}

}  // namespace korvane::tools
