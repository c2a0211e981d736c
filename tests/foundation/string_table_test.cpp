/*
 * Exercises the parser for id=text lines and the loading of language modules by name, including
 * the messages that bad input brings. The parser tests pass a string and a display name and
 * examine either the map that parse fills or the StringTableError it throws. The loading test
 * writes a small language folder below the temporary directory and points KORVANE_DATA_DIR at it
 * before the first lookup, because the names are resolved through that variable.
 */
#include "foundation/string_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(StringTable, ParsesIdsTextsAndEscapes) {
    std::map<std::uint32_t, std::string> texts;
    // The comment line, the empty line, the blanks around the id and the "\r" before the line end
    // all vanish. What follows "=" is kept as it stands, so "65535= " gives a text of one space.
    StringTable::parse("# Kommentar\r\n\n 100 =Grüße %1\\n\\tweiter\\\\\r\n65535= \n", "t.txt",
                       texts);
    ASSERT_EQ(texts.size(), 2u);
    // The literal is split because "\xDF" directly followed by "e" would be read as one longer hex
    // escape.
    EXPECT_EQ(texts[100],
              "Gr\xFC\xDF"
              "e %1\n\tweiter\\");
    EXPECT_EQ(texts[65535], " ");
}

TEST(StringTable, RejectsMalformedLinesWithTheirPlace) {
    struct Case {
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {"1=a\nkein text\n", "t.txt:2: expected <id>=<text>"},
        {"65536=x", "t.txt:1: the id \"65536\" is not a number from 0 to 65535"},
        {"-1=x", "t.txt:1: the id \"-1\" is not a number from 0 to 65535"},
        {"1=a\n1=b", "t.txt:2: the id 1 is defined twice in this module"},
        {"1=a\\x", "t.txt:1: unknown escape \\x (use \\n, \\r, \\t or \\\\)"},
        {"1=\xE2\x98\x8E",
         "t.txt:1: the text holds a character that Windows-1252 cannot represent (or is not valid "
         "UTF-8)"},
    };
    for (const auto& c : cases) {
        std::map<std::uint32_t, std::string> texts;
        try {
            StringTable::parse(c.data, "t.txt", texts);
            ADD_FAILURE() << "accepted: " << c.data;
        } catch (const StringTableError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(StringTable, ProgramModuleIsBuiltIn) {
    ASSERT_NE(programModule(), nullptr);
    EXPECT_EQ(programModule()->name(), "");
    EXPECT_EQ(programModule(), programModule());
}

TEST(StringTable, LoadsLanguageModulesByLogicalName) {
    const fs::path root = fs::temp_directory_path() / ("korvane_lang_" + std::to_string(getpid()));
    fs::create_directories(root / "lang" / "isdn_uk");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // module is loaded.
    std::ofstream(root / "lang" / "isdn_uk" / "a.txt") << "1=one\n";
    std::ofstream(root / "lang" / "isdn_uk" / "b.txt") << "2=two\n";
    fs::create_directories(root / "lang" / "broken");
    std::ofstream(root / "lang" / "broken" / "a.txt") << "oops\n";
    setenv("KORVANE_DATA_DIR", root.c_str(), 1);

    EXPECT_EQ(resModulePath("isdn_uk.dll"), (root / "lang" / "isdn_uk").string());
    EXPECT_EQ(resModulePath("/x/y.txt"), "/x/y.txt");
    const ResModule english = loadResModule("isdn_uk.dll");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->name(), "isdn_uk.dll");
    // Both files of the folder count as one module: one id from a.txt, one from b.txt.
    EXPECT_EQ(english->size(), 2u);
    EXPECT_EQ(*english->find(2), "two");
    EXPECT_NE(loadResModule((root / "lang" / "isdn_uk" / "a.txt").string()), nullptr);

    std::string error;
    EXPECT_EQ(loadResModule("missing.dll", &error), nullptr);
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
    EXPECT_EQ(loadResModule("broken.dll", &error), nullptr);
    EXPECT_NE(error.find("a.txt:1: expected <id>=<text>"), std::string::npos) << error;

    unsetenv("KORVANE_DATA_DIR");
    fs::remove_all(root);
}

}  // namespace
}  // namespace korvane
