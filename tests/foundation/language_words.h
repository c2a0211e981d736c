// Telling German text from English by its small words: words that only the one language
// has. German shares a few with English ("in", "so"), so a German text needs two English
// words to count as English; an English text with one German word (or an umlaut) is German
// in part. The string tables' checker and the walk over the windows both judge so.
#pragma once

#include <set>
#include <string>

namespace korvane::test {

enum class TextLanguage { German, English };

// Whether `word` (lower case, UTF-8) is one of the small words that only `language` has.
inline bool IsWordOnlyOf(TextLanguage language, const std::string& word) {
    static const std::set<std::string> english = {
        "the", "and",  "is",  "of",   "with", "please", "cannot", "from",  "are",  "this",  "that",
        "was", "were", "has", "have", "not",  "could",  "should", "error", "file", "folder"};
    static const std::set<std::string> german = {
        "der",    "die",    "das",  "und",    "nicht",  "bitte", "ist",   "mit",  "ein",
        "eine",   "von",    "auf",  "werden", "wird",   "kein",  "keine", "oder", "wurde",
        "wurden", "konnte", "sind", "für",    "fehler", "datei", "ordner"};
    return (language == TextLanguage::English ? english : german).count(word) != 0;
}

// How many words of the other language make a text of `written` count as in that language.
inline std::size_t ForeignWordsNeeded(TextLanguage written) {
    return written == TextLanguage::German ? 2u : 1u;
}

}  // namespace korvane::test
