// INI files: lookups without regard to case, changes that keep comments and order, the
// integer conversion, and the file functions with their defaults and atomic saves.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ini/ini_document.h"
#include "platform/ini/ini_file.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

// Feeds a small INI text to the document class in memory and checks lookups, edits and the text
// that comes out, then the integer conversion by itself. The fixture tests then go through the
// file functions, which take a path, a section and a key on every call, so what one call wrote is
// seen by the next through the file. The last test checks how a bare file name is turned into a
// path. The sample holds two sections that differ in case, a key without a value, a quoted value
// and a trailing blank, and the expected results below depend on each of these.
const char* const kSample =
    "; provider settings\r\n"
    "[Korvane TAPI Interface]\r\n"
    "TSPClientApp = C:\\KORVANE\\KORVANE2.EXE -m -q \r\n"
    "AutoStartClient=1\r\n"
    "\r\n"
    "[AutoAnswer]\r\n"
    "; numbers that are answered at once\r\n"
    "Active=0x10\r\n"
    "AutoAnswerMSN1=\"12345\"\r\n"
    "Flag\r\n"
    "\r\n"
    "[autoanswer]\r\n"
    "Active=2\r\n";

TEST(IniDocument, LookupsIgnoreCaseBlanksAndQuotes) {
    const IniDocument doc = IniDocument::parse(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> want;
    };
    // An empty string and nullopt are different answers: Flag stands in the section without "=",
    // so it is found with an empty value, while a comment line or an absent key is not found at
    // all. The blank after "-q" and the quotes around 12345 are left out of the value.
    const Case cases[] = {
        {"korvane tapi interface", "tspclientapp", "C:\\KORVANE\\KORVANE2.EXE -m -q"},
        {"AUTOANSWER", "active", "0x10"},  // the first of repeated sections counts
        {"AutoAnswer", "AutoAnswerMSN1", "12345"},
        {"AutoAnswer", "Flag", ""},
        {"AutoAnswer", "AutoAnswerMSN2", std::nullopt},
        {"AutoAnswer", "; numbers that are answered at once", std::nullopt},
        {"Missing", "Active", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.value(c.section, c.key), c.want) << c.section << "/" << c.key;
    }
    // Both spellings of the repeated section are listed, each as written, but the keys come from
    // the first one, so Active appears once.
    EXPECT_EQ(doc.sections(),
              (std::vector<std::string>{"Korvane TAPI Interface", "AutoAnswer", "autoanswer"}));
    EXPECT_EQ(doc.keys("autoanswer"),
              (std::vector<std::string>{"Active", "AutoAnswerMSN1", "Flag"}));
    // Parsing loses nothing: the trailing blank and the quotes that lookups leave out are still in
    // the text.
    EXPECT_EQ(doc.text(), kSample);
}

TEST(IniDocument, ChangesKeepCommentsOrderAndLineEnds) {
    IniDocument doc = IniDocument::parse(kSample);
    // The key is found without regard to case, and the line keeps the file's spelling,
    // AutoStartClient, with the new value.
    doc.setValue("KORVANE TAPI INTERFACE", "autostartclient", "0");
    // A new key goes above the blank line that ends its section, not below it, where it would look
    // like part of the next one.
    doc.setValue("AutoAnswer", "AutoAnswerMSN2", "678");
    doc.setValue("New Section", "Key", "v");
    EXPECT_TRUE(doc.deleteKey("autoanswer", "flag"));
    EXPECT_FALSE(doc.deleteKey("autoanswer", "flag"));
    EXPECT_EQ(doc.text(),
              "; provider settings\r\n"
              "[Korvane TAPI Interface]\r\n"
              "TSPClientApp = C:\\KORVANE\\KORVANE2.EXE -m -q \r\n"
              "AutoStartClient=0\r\n"
              "\r\n"
              "[AutoAnswer]\r\n"
              "; numbers that are answered at once\r\n"
              "Active=0x10\r\n"
              "AutoAnswerMSN1=\"12345\"\r\n"
              "AutoAnswerMSN2=678\r\n"
              "\r\n"
              "[autoanswer]\r\n"
              "Active=2\r\n"
              "\r\n"
              "[New Section]\r\n"
              "Key=v\r\n");
    EXPECT_TRUE(doc.deleteSection("autoanswer"));  // the first one
    EXPECT_EQ(doc.sections(),
              (std::vector<std::string>{"Korvane TAPI Interface", "autoanswer", "New Section"}));

    // New lines take the line end the text already uses, here a bare line feed; a document that
    // starts empty uses CR LF.
    IniDocument unix = IniDocument::parse("[a]\nx=1\n");
    unix.setValue("a", "y", "2");
    EXPECT_EQ(unix.text(), "[a]\nx=1\ny=2\n");
    IniDocument fresh;
    fresh.setValue("s", "k", "v");
    EXPECT_EQ(fresh.text(), "[s]\r\nk=v\r\n");
}

TEST(IniInteger, ConvertsLikeTheProfileFunctions) {
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // Conversion stops at the first character that does not fit, so "12abc" gives 12 and "0x"
    // gives 0. The sign may stand before a hex prefix. 4294967295 is 0xFFFFFFFF, which wraps to -1
    // in 32 bits.
    const Case cases[] = {{"42", 42},         {" -7", -7}, {"+3", 3}, {"0x1F", 31},
                          {"12abc", 12},      {"abc", 0},  {"0x", 0}, {"-0x10", -16},
                          {"4294967295", -1}, {"007", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(parseIniInteger(c.text), c.want) << c.text;
}

class IniFileTest : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    // Must stay below folder, since members are initialised in the order they are declared.
    std::filesystem::path file = folder / "sub" / "korvane.ini";
};

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(readIniInteger(file, "AutoAnswer", "Active", 0), 0);
    EXPECT_EQ(readIniString(file, "AutoAnswer", "AutoAnswerMSN1", ""), "");
    EXPECT_EQ(readIniInteger(file, "Korvane TAPI Interface", "AutoStartClient", 1), 1);
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(IniFileTest, WritesCreateTheFileAndReadBack) {
    ASSERT_TRUE(
        writeIniString(file, "Korvane TAPI Interface", "TSPClientApp", "/usr/bin/korvane2 -m -q")
            .ok());
    ASSERT_TRUE(writeIniInteger(file, "Korvane TAPI Interface", "AutoStartClient", 0).ok());
    // The defaults here, "x" and 1, differ from the stored values, so a failed lookup cannot pass
    // for a good one.
    EXPECT_EQ(readIniString(file, "korvane tapi interface", "tspclientapp", "x"),
              "/usr/bin/korvane2 -m -q");
    EXPECT_EQ(readIniInteger(file, "Korvane TAPI Interface", "AutoStartClient", 1), 0);
    ASSERT_TRUE(writeIniString(file, "AutoAnswer", "Active", "").ok());
    EXPECT_EQ(readIniInteger(file, "AutoAnswer", "Active", 5), 5);  // empty gives the default

    ASSERT_TRUE(deleteIniKey(file, "AutoAnswer", "Active").ok());
    // Deleting the last key left the [AutoAnswer] header in place; deleting a section takes its
    // header and the separating blank line too.
    ASSERT_TRUE(deleteIniSection(file, "Korvane TAPI Interface").ok());
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[AutoAnswer]\r\n");
}

TEST_F(IniFileTest, EntriesThatWouldBreakTheFileAreRefused) {
    ASSERT_TRUE(writeIniString(file, "s", "k", "v").ok());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each entry would read back as something else: a line break starts a new line, "=" splits the
    // key early, "]" closes the header early, and a leading "[" or ";" turns the entry into a
    // header or a comment.
    const Case cases[] = {{"s", "k", "two\r\nlines"}, {"s", "a=b", "v"}, {"s]", "k", "v"},
                          {"s", "[x]", "v"},          {"", "k", "v"},    {"s", "", "v"},
                          {"s", ";k", "v"},           {"s\nt", "k", "v"}};
    for (const auto& c : cases) {
        const IoResult r = writeIniString(file, c.section, c.key, c.value);
        EXPECT_EQ(r.error, EINVAL) << c.section << "/" << c.key;
        EXPECT_FALSE(r.detail.empty());
    }
    // The first refused case aimed at this very key, so the old value shows that a refusal leaves
    // the file as it was.
    EXPECT_EQ(readIniString(file, "s", "k", ""), "v");
}

TEST(IniFilePath, BareNamesLieInTheSettingsFolder) {
    ::setenv("KORVANE_INI_DIR", "/tmp/ini-here", 1);
    EXPECT_EQ(iniFilePath("korvitsp.ini"), "/tmp/ini-here/korvitsp.ini");
    EXPECT_EQ(iniFilePath("/etc/korvane/korvane.ini"), "/etc/korvane/korvane.ini");
    ::unsetenv("KORVANE_INI_DIR");
}

}  // namespace
}  // namespace korvane::platform
