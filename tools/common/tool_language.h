// The language of the command-line tools: German for a German locale, English otherwise;
// "--lang de|en" chooses. The program's own language setting is not consulted: a tool
// speaks to the terminal it runs in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/component.h"

namespace korvane::tools {

enum class ToolLanguage { German, English };

// The locale's language (LC_ALL, else LC_MESSAGES, else LANG): German when it names "de".
ToolLanguage localeLanguage();

// "de" or "en" (also "german", "english", any case); nothing for any other text.
std::optional<ToolLanguage> parseLanguage(const std::string& text);

// Takes "--lang VALUE" or "--lang=VALUE" out of `args` and returns the language it chose,
// or the locale's language when there is none. Throws std::invalid_argument naming the
// value when it is missing or not a language.
ToolLanguage takeLanguageOption(std::vector<std::string>& args);

// The string tables of `language`: the English language module, or null (the program's own
// German texts) for German and where the English module cannot be loaded, so that a missing
// data folder does not stop a tool.
ResModule languageModule(ToolLanguage language);

// Makes `component` (and the components it owns) speak `language`: English loads the
// English language module and switches the engine's info texts to English. A program that
// runs the daemon sets both through TISDNDaemon::applyLanguage instead.
void applyLanguage(TComponentEx& component, ToolLanguage language);

// `german` or `english`, for a tool's own messages.
inline const char* say(ToolLanguage language, const char* german, const char* english) {
    return language == ToolLanguage::German ? german : english;
}

}  // namespace korvane::tools
