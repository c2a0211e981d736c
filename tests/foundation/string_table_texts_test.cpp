// The texts of every string table (the German one compiled into the program, English and any
// other below data/lang/) read as a user reads them: no plain vowel where a German word needs
// its umlaut ("Uberwachung", "Menu"), no count of one with a plural ("1 Anrufe"): a text that
// counts comes in a form for one as well (app/count_texts.h); no doubled ampersand in a text
// that shows it as two; no English in the German texts and no German in the English ones.
// The few real exceptions stand in the allow-list below, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/count_texts.h"
#include "foundation/program_strings.h"
#include "foundation/string_table.h"
#include "foundation/text.h"
#include "tests/foundation/language_words.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

const fs::path kLanguageFolder = fs::path(KORVANE_TEST_DATA) / ".." / "data" / "lang";

// The plural, umlaut and foreign-word rules have no patterns or words for Other and report nothing
// there; only the doubled ampersand is looked for in every language.
enum class Language { German, English, Other };

// All texts of one language, merged from its files, as the rules and the tests walk over them.
struct Table {
    std::string name;  // "de (compiled in)", "isdn_uk"
    Language language;
    std::map<std::uint32_t, std::string> texts;  // Windows-1252
};

// The rules a text may break, and the texts allowed to, with the reason.
enum class Rule { DoubledAmpersand, PluralAfterCount, MissingUmlaut, OtherLanguage };
// An exemption names no table, so it holds for the id in every language, but only for the one
// rule: 45116 may hold "&&" and is still checked for umlauts and the rest.
struct Allowed {
    std::uint32_t id;
    Rule rule;
    const char* why;
};
constexpr Allowed kAllowed[] = {
    {45116, Rule::DoubledAmpersand, "a tab's caption: the tab shows one \"&\""},
    {47612, Rule::DoubledAmpersand, "a group's title: the group shows one \"&\""},
    {47014, Rule::PluralAfterCount,
     "the length of a text longer than its field, and the field's size: never one"},
    {47613, Rule::PluralAfterCount,
     "the length of a text longer than its field, and the field's size: never one"},
    {52034, Rule::PluralAfterCount, "the size of a start request, which is never one byte"},
    {45181, Rule::OtherLanguage, "\"Dafür GmbH\" is a company's name"},
    {45183, Rule::OtherLanguage, "\"Dafür GmbH\" is a company's name"},
    {45184, Rule::OtherLanguage, "\"Dafür GmbH\" is a company's name"},
    {45185, Rule::OtherLanguage, "\"Dafür GmbH\" is a company's name"},
    {45187, Rule::OtherLanguage, "\"Dafür GmbH\" is a company's name"},
};

bool allowed(std::uint32_t id, Rule rule) {
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return a.id == id && a.rule == rule; });
}

// The name is used for the place in error messages. A malformed file throws StringTableError,
// which fails the test that asked for the tables.
std::map<std::uint32_t, std::string> parseFile(const std::string& utf8, const std::string& name) {
    std::map<std::uint32_t, std::string> texts;
    StringTable::parse(utf8, name, texts);
    return texts;
}

// The German table comes first, and ThereAreTheGermanAndTheEnglishTables relies on that when it
// reads tables[0]. The folders follow in whatever order the directory iterator gives them.
std::vector<Table> allTables() {
    std::vector<Table> tables;
    Table german{"de (compiled in)", Language::German, {}};
    for (std::size_t i = 0; i < kProgramStringFileCount; ++i) {
        const auto file = parseFile(kProgramStringFiles[i].text, kProgramStringFiles[i].name);
        // insert keeps the entry already present, so if two files share an id, the text of the
        // earlier one is the one checked.
        german.texts.insert(file.begin(), file.end());
    }
    tables.push_back(std::move(german));
    for (const auto& folder : fs::directory_iterator(kLanguageFolder)) {
        // The German texts are already in the compiled-in table. Without this test a "de" folder
        // would come in a second time, and as Language::Other.
        if (!folder.is_directory() || folder.path().filename() == "de") {
            continue;
        }
        const std::string name = folder.path().filename().string();
        Table table{name, name == "isdn_uk" ? Language::English : Language::Other, {}};
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().extension() != ".txt") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            const auto file = parseFile(content.str(), entry.path().string());
            table.texts.insert(file.begin(), file.end());
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// The id must be in the table, since at() throws otherwise. The text is turned into UTF-8 for the
// test's output.
std::string shown(const Table& table, std::uint32_t id) {
    return table.name + " " + std::to_string(id) + "=\"" + cp1252ToUtf8(table.texts.at(id)) + "\"";
}

// --- words, in Windows-1252 ---

const std::string kLetters = "A-Za-z\xC4\xD6\xDC\xE4\xF6\xFC\xDF";

// Every byte outside kLetters ends a word, hyphens and digits included: "Kurzwahl-Menu" gives
// "Kurzwahl" and "Menu". Compounds are therefore checked part by part.
std::vector<std::string> wordsOf(const std::string& text) {
    // An access key's "&" is no part of a word.
    std::string plain;
    // Removing the sign instead of splitting at it keeps a word with an access key whole:
    // "&Men\xFC" is read as one word, not as an empty start and a rest.
    std::remove_copy(text.begin(), text.end(), std::back_inserter(plain), '&');
    static const std::regex word("[" + kLetters + "]+");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), word);
         it != std::sregex_iterator(); ++it) {
        words.push_back(it->str());
    }
    return words;
}

std::string lower(std::string word) {
    return cp1252Lower(word);
}

// The sharp s counts here too. For the umlaut rule that has no effect, as misspellings() yields no
// form for a word such as "daß"; in an English text it marks the word as foreign.
bool hasUmlaut(const std::string& word) {
    return word.find_first_of("\xC4\xD6\xDC\xE4\xF6\xFC\xDF") != std::string::npos;
}

// How a word with umlauts is misspelt: plain vowels, or "ae", "oe", "ue". ("ss" for "ß" is
// no slip: the texts hold both spellings, "daß" and "dass".)
std::set<std::string> misspellings(const std::string& word) {
    std::set<std::string> forms;
    // One pass writes plain vowels, the other two letters, each for all umlauts of the word:
    // "Überwachung" gives "uberwachung" and "ueberwachung".
    for (const bool twoLetters : {false, true}) {
        std::string form;
        for (const char c : word) {
            switch (static_cast<unsigned char>(c)) {
                case 0xE4:
                    form += twoLetters ? "ae" : "a";
                    break;
                case 0xF6:
                    form += twoLetters ? "oe" : "o";
                    break;
                case 0xFC:
                    form += twoLetters ? "ue" : "u";
                    break;
                case 0xC4:
                    form += twoLetters ? "Ae" : "A";
                    break;
                case 0xD6:
                    form += twoLetters ? "Oe" : "O";
                    break;
                case 0xDC:
                    form += twoLetters ? "Ue" : "U";
                    break;
                default:
                    form += c;
            }
        }
        // A word without umlauts comes out of both passes unchanged and must not be listed as a
        // misspelling of itself.
        if (form != word) {
            forms.insert(lower(form));
        }
    }
    return forms;
}

// Words the texts need with their umlauts even where no text spells them right yet (UTF-8).
const char* const kUmlautWords[] = {
    "für",     "über",        "Menü",         "zurück", "Gebühr",    "Lautstärke", "Überwachung",
    "wählen",  "löschen",     "Größe",        "Gerät",  "Schlüssel", "hinzufügen", "Einträge",
    "Rückruf", "Verknüpfung", "geschäftlich", "öffnen", "Gespräch"};

// What each rule finds in a text; empty when the text keeps it.
class TextRules {
  public:
    // Collects what the checks need before any text is checked: the ids that have a form for one,
    // and the wrong spellings of known words. A word spelt right in a single German text is enough
    // to expose its misspelling in all the others. The words are copied, so the tables need not
    // outlive the rules.
    explicit TextRules(const std::vector<Table>& tables) {
        for (const TCountText& text : kCountTexts) {
            // Both ids are exempt from the plural rule. The form for many may well read "%1
            // Anrufe", because its partner covers the count of one.
            counting_.insert(text.One);
            counting_.insert(text.Other);
        }
        for (const char* word : kUmlautWords) {
            learn(utf8ToCp1252(word));
        }
        for (const Table& table : tables) {
            if (table.language != Language::German) {
                continue;
            }
            for (const auto& [id, text] : table.texts) {
                for (const std::string& word : wordsOf(text)) {
                    if (hasUmlaut(word)) {
                        learn(word);
                    }
                }
            }
        }
    }

    // Knows nothing of the allow-list; the caller applies allowed() to the result.
    // EveryExceptionIsStillNeeded depends on this, as it asks whether an exempted text still
    // breaks its rule. Only the plural rule uses the id.
    std::string Check(Rule rule, const Table& table, std::uint32_t id,
                      const std::string& text) const {
        switch (rule) {
            case Rule::DoubledAmpersand:
                return text.find("&&") != std::string::npos
                           ? "a message or label shows \"&&\" as two ampersands"
                           : std::string();
            case Rule::PluralAfterCount:
                return pluralAfterCount(table, id, text);
            case Rule::MissingUmlaut:
                return missingUmlaut(table, text);
            case Rule::OtherLanguage:
                return otherLanguage(table, text);
        }
        return {};
    }

  private:
    // emplace keeps the first entry, so when two words share a misspelling the message names the
    // one learnt first. The words of kUmlautWords are learnt before those of the tables.
    void learn(const std::string& word) {
        for (const std::string& form : misspellings(word)) {
            wrongForms_.emplace(form, word);
        }
    }

    // A count ("%1", "%1!i!", "%d") followed by a noun: in German a word with a capital
    // letter ("%1 Anrufe"), in English a plural within the next two words ("%1 answer
    // packets"). Such a text needs its form for one.
    std::string pluralAfterCount(const Table& table, std::uint32_t id,
                                 const std::string& text) const {
        // The capital letter stands for a noun: "%1!i! Antwort-Pakete" matches, while "zwischen %2
        // und %3" does not, since "und" starts with a small letter.
        static const std::regex german("(%[1-9](![^!]*!)?|%[diu]) +[A-Z\xC4\xD6\xDC]");
        // At most one word may stand between the count and the word ending in "s". "%1!i! answer
        // packets" matches with "answer" in between; in "%1 ended with status %2" the word
        // "status" is the third after the count and out of reach.
        static const std::regex english("(%[1-9](![^!]*!)?|%[diu])( +[a-z-]+){0,1} +[a-z-]+s\\b");
        const std::regex* pattern = table.language == Language::German    ? &german
                                    : table.language == Language::English ? &english
                                                                          : nullptr;
        // The null test has to come first, because the search dereferences the pattern.
        if (pattern == nullptr || counting_.count(id) != 0 || !std::regex_search(text, *pattern)) {
            return {};
        }
        return "a count can be one; give the text a form for one in app/count_texts.h";
    }

    std::string missingUmlaut(const Table& table, const std::string& text) const {
        if (table.language != Language::German) {
            return {};
        }
        // The first misspelt word ends the search, so a text gives one message at most, however
        // many slips it holds.
        for (const std::string& word : wordsOf(text)) {
            // The keys are lower-cased, so the word must be too: "Menu" is looked up as "menu" and
            // leads to "Menü", which the message shows in the spelling it was learnt in.
            const auto wrong = wrongForms_.find(lower(word));
            if (wrong != wrongForms_.end()) {
                return "\"" + cp1252ToUtf8(word) + "\" is written \"" +
                       cp1252ToUtf8(wrong->second) + "\"";
            }
        }
        return {};
    }

    // Words of the other language (tests/foundation/language_words.h).
    static std::string otherLanguage(const Table& table, const std::string& text) {
        if (table.language == Language::Other) {
            return {};
        }
        const bool isGerman = table.language == Language::German;
        const test::TextLanguage written =
            isGerman ? test::TextLanguage::German : test::TextLanguage::English;
        const test::TextLanguage other =
            isGerman ? test::TextLanguage::English : test::TextLanguage::German;
        // A set, so that a foreign word repeated in the same spelling counts once towards the
        // number needed.
        std::set<std::string> foreign;
        for (const std::string& word : wordsOf(text)) {
            // The word lists are asked in lower-case UTF-8, whereas the texts are Windows-1252. In
            // an English text a word with an umlaut or sharp s is foreign even if no list has it,
            // as with "Überwachung" in "Voice mailbox Überwachung".
            if (test::IsWordOnlyOf(other, cp1252ToUtf8(lower(word))) ||
                (!isGerman && hasUmlaut(word))) {
                foreign.insert(word);
            }
        }
        // The number needed depends on the language the text should be in, not on the one its
        // foreign words come from.
        if (foreign.size() < test::ForeignWordsNeeded(written)) {
            return {};
        }
        std::string words = "words of the other language:";
        for (const std::string& word : foreign) {
            words += " \"" + cp1252ToUtf8(word) + "\"";
        }
        return words;
    }

    std::set<std::uint32_t> counting_;
    std::map<std::string, std::string> wrongForms_;  // misspelt, lower-cased -> the word
};

constexpr Rule kRules[] = {Rule::DoubledAmpersand, Rule::PluralAfterCount, Rule::MissingUmlaut,
                           Rule::OtherLanguage};

TEST(StringTableTexts, ThereAreTheGermanAndTheEnglishTables) {
    const std::vector<Table> tables = allTables();
    ASSERT_GE(tables.size(), 2u);
    // Guards the other tests: with an empty or barely filled table they would find no slips and
    // pass without having checked much.
    EXPECT_GT(tables[0].texts.size(), 500u);
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(),
                            [](const Table& t) { return t.language == Language::English; }));
}

TEST(StringTableTexts, EveryTextKeepsEveryRuleButItsAllowedExceptions) {
    const std::vector<Table> tables = allTables();
    // Built from all tables before the first check, so the order of the texts does not matter: a
    // word spelt right in a later text still counts for an earlier one.
    const TextRules rules(tables);
    for (const Table& table : tables) {
        for (const auto& [id, text] : table.texts) {
            for (const Rule rule : kRules) {
                const std::string problem = rules.Check(rule, table, id, text);
                if (!problem.empty() && !allowed(id, rule)) {
                    // ADD_FAILURE does not leave the test, so a single run lists every text that
                    // breaks a rule.
                    ADD_FAILURE() << shown(table, id) << ": " << problem;
                }
            }
        }
    }
}

TEST(StringTableTexts, EveryExceptionIsStillNeeded) {
    const std::vector<Table> tables = allTables();
    const TextRules rules(tables);
    for (const Allowed& exception : kAllowed) {
        bool needed = false;
        for (const Table& table : tables) {
            const auto text = table.texts.find(exception.id);
            // One table in which the text still breaks the rule is enough. An id that no table
            // holds any more leaves this false as well, so entries for deleted texts are reported
            // too.
            needed =
                needed || (text != table.texts.end() &&
                           !rules.Check(exception.rule, table, exception.id, text->second).empty());
        }
        EXPECT_TRUE(needed) << exception.id << " (" << exception.why
                            << ") breaks its rule no more: take it out of the allow-list";
    }
}

TEST(StringTableTexts, BothFormsOfEveryCountTextAreThere) {
    for (const Table& table : allTables()) {
        for (const TCountText& text : kCountTexts) {
            const bool one = table.texts.count(text.One) != 0;
            const bool other = table.texts.count(text.Other) != 0;
            EXPECT_EQ(one, other) << table.name << ": the texts " << text.One << " and "
                                  << text.Other << " are the forms of one count; both or neither";
            // A table in another language may lack both forms of a count, but not just one of
            // them; German and English must have both.
            if (table.language != Language::Other) {
                EXPECT_TRUE(one && other) << table.name << " lacks " << text.One;
            }
            // at() throws for a missing id, so the two forms are compared only where both exist.
            if (one && other) {
                EXPECT_NE(table.texts.at(text.One), table.texts.at(text.Other))
                    << shown(table, text.One) << ": the form for one is the plural's";
            }
        }
    }
}

// The rules find what they are there for.
TEST(StringTableTexts, TheRulesFindTheSlipsTheyAreFor) {
    Table german{"de", Language::German, {{1, utf8ToCp1252("Sprachmailbox-Überwachung")}}};
    Table english{"en", Language::English, {}};
    // The only table given does not contain "Menü", so the cases with "Menu" work through
    // kUmlautWords alone.
    const TextRules rules({german});
    struct Case {
        // A reference, so german and english have to outlive the cases.
        const Table& table;
        Rule rule;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {german, Rule::MissingUmlaut, "Sprachmailbox-Uberwachung", true},
        {german, Rule::MissingUmlaut, "Sprachmailbox-Ueberwachung", true},
        {german, Rule::MissingUmlaut, "im Kurzwahl-Menu anzeigen", true},
        {german, Rule::MissingUmlaut, "im Kurzwahl-Menü anzeigen", false},
        {german, Rule::PluralAfterCount, "Es sind %1 Anrufe geplant.", true},
        {german, Rule::PluralAfterCount, "Warte auf %1!i! Antwort-Pakete ...", true},
        {german, Rule::PluralAfterCount, "%d Einträge importiert.", true},
        {german, Rule::PluralAfterCount, "zwischen %2 und %3", false},
        {english, Rule::PluralAfterCount, "Waiting for %1!i! answer packets ...", true},
        {english, Rule::PluralAfterCount, "%1 calls are planned", true},
        {english, Rule::PluralAfterCount, "(%1 ended with status %2)", false},
        {german, Rule::DoubledAmpersand, "per Drag&&Drop", true},
        {german, Rule::DoubledAmpersand, "per Drag&Drop", false},
        {german, Rule::OtherLanguage, "Error accessing the contacts", true},
        {german, Rule::OtherLanguage, "Call by Call-Präfix", false},
        {english, Rule::OtherLanguage, "Fehler beim Zugriff", true},
        {english, Rule::OtherLanguage, "Voice mailbox Überwachung", true},
        {english, Rule::OtherLanguage, "Error accessing the contacts", false},
    };
    for (const Case& c : cases) {
        // The id lies above 65535, the highest that parse accepts, so it cannot be the id of a
        // parsed text. The cases are written in UTF-8 and converted first, since the rules work on
        // Windows-1252 bytes.
        EXPECT_EQ(!rules.Check(c.rule, c.table, 99999, utf8ToCp1252(c.text)).empty(), c.found)
            << c.text;
    }
}

}  // namespace
}  // namespace korvane
