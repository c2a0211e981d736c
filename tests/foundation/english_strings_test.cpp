// The English language module against the program's own (German) texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string_table.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

const fs::path kLanguages = fs::path(KORVANE_TEST_DATA) / ".." / "data" / "lang";

// Both maps hold the same ids; fileOf is there so that a failure can name the file to edit.
struct Texts {
    std::map<std::uint32_t, std::string> byId;
    std::map<std::uint32_t, std::string> fileOf;
};

Texts readModule(const std::string& folder) {
    Texts texts;
    // A missing folder gives empty maps instead of a filesystem exception; the test then reports
    // the missing English texts itself.
    if (!fs::is_directory(kLanguages / folder)) {
        return texts;
    }
    for (const auto& entry : fs::directory_iterator(kLanguages / folder)) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::map<std::uint32_t, std::string> file;
        StringTable::parse(content.str(), entry.path().string(), file);
        // If two files hold the same id, the one read last wins in both maps, so text and file
        // name still belong together. Directory order is unspecified.
        for (const auto& [id, text] : file) {
            texts.byId[id] = text;
            texts.fileOf[id] = entry.path().filename().string();
        }
    }
    return texts;
}

// The inserts of a message text ("%1", "%2!.4x!"), sorted: a translation may reorder them.
std::vector<std::string> insertsOf(const std::string& text) {
    // "%%" stands first so that an escaped percent sign is consumed whole: "%%1" yields "%%" and a
    // plain 1, not the insert %1. A format such as "!.4x!" belongs to its insert and must match
    // too.
    static const std::regex insert(R"(%%|%[1-9](![^!]*!)?)");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), insert);
         it != std::sregex_iterator(); ++it) {
        if (it->str() != "%%") {
            found.push_back(it->str());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(EnglishStrings, EveryGermanTextHasAnEnglishOneWithTheSameInserts) {
    const Texts german = readModule("de");
    const Texts english = readModule("isdn_uk");
    ASSERT_FALSE(english.byId.empty()) << "no English texts below " << kLanguages;
    for (const auto& [id, text] : german.byId) {
        const auto it = english.byId.find(id);
        if (it == english.byId.end()) {
            ADD_FAILURE() << "text " << id << " of data/lang/de/" << german.fileOf.at(id)
                          << " has no English text: add it to data/lang/isdn_uk/"
                          << german.fileOf.at(id);
            continue;
        }
        // Repeated inserts count: a text that uses %1 twice needs it twice in English.
        EXPECT_EQ(insertsOf(it->second), insertsOf(text))
            << "text " << id << ": the English text must keep the German inserts";
    }
}

TEST(EnglishStrings, LoadAsTheEnglishModule) {
    const ResModule module = loadResModule((kLanguages / "isdn_uk").string());
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->find(50105), nullptr);
    EXPECT_EQ(*module->find(50105), "CAPI_REGISTER error 0x%1!.4x!: %2");
}

}  // namespace
}  // namespace korvane
