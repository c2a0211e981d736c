// The REGEDIT4 export and import: a golden export file, the hex line wrapping, the parser's
// accepted forms and errors, and export followed by import giving the same store.

#include "foundation/regedit4.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "foundation/ez_registry.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using platform::RegKeyNode;
using platform::RegRoot;

// Fills registry stores in temporary folders and checks the REGEDIT4 text made from them, or sends
// text the other way into a store. TEZRegistry and raw key handles write to one shared store, so a
// test can also choose type and bytes itself. Export yields lines, joinRegedit4Lines makes one
// text of them, parseRegedit4 turns text into a list of keys without seeing a store, and
// importRegedit4 applies that list. The random round trip at the end runs the whole chain.
constexpr const char* kSettings = "Software\\Dravenholt Software\\Korvane 2\\Settings";

std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> counting(int n) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// Adds no terminating zero: a caller that wants one includes it in the view's length, as in ("x",
// 2) for the bytes 78 00.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// GoogleTest builds a new fixture for each test, so no test sees another's store. The member order
// matters: store is initialised from folder, so folder must be declared first, and on destruction
// store lets go of the registry before the folder goes.
class Regedit4Test : public ::testing::Test {
  protected:
    std::shared_ptr<platform::Registry> storeIn(const std::filesystem::path& path) {
        return std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(path));
    }
    testing::TempFolder folder;
    std::shared_ptr<platform::Registry> store = storeIn(folder / "store");
};

TEST_F(Regedit4Test, GoldenExport) {
    TEZRegistry reg{nullptr, store};
    reg.SetKey(kSettings);
    platform::RegKey key;
    ASSERT_EQ(store->createKey(RegRoot::CurrentUser, kSettings, key), platform::kRegSuccess);
    key.setValue("", platform::kRegSz, bytesOf(std::string_view("Standard", 9)));
    reg.WriteValue("ProgramDir", "C:\\Programme\\Korvane");
    reg.WriteValue("Quote \"name\"", "say \"hi\" \\o/");
    // A backslash in a value name (a path would split there, so set it on the key).
    key.setValue("Back\\slash", platform::kRegDword, std::vector<std::uint8_t>{42, 0, 0, 0});
    reg.WriteValue("Flag", true);
    for (int n : {0, 26, 27, 51, 52})
        reg.WriteBinary("Bin" + std::to_string(n), counting(n));
    reg.WriteValue("Money", Variant::Currency(TCurrency::FromDouble(0.06)));
    // The literal is split because a hex escape takes every hex digit that follows: \xDF and e
    // together would be read as one escape, \xDFe, too large for a char.
    reg.WriteValue("Umlaut",
                   "Gr\xFC\xDF"
                   "e");
    key.setValue("Lines", platform::kRegSz, bytesOf(std::string_view("a\r\nb", 5)));
    key.setValue("Path", platform::kRegExpandSz, bytesOf(std::string_view("%TEMP%", 7)));
    reg.WriteValue("Windows\\CallPlanner\\Left", 10);
    reg.WriteValue("Windows\\MainWndLeft", 100);
    reg.WriteValue("Location\\CountryCode", "49");

    const auto out = folder / "export.reg";
    reg.ExportKeyToFile(1, std::string(kSettings) + "\\", out.string());
    EXPECT_EQ(fileContent(out),
              fileContent(std::string(KORVANE_TEST_DATA) + "/foundation/data/settings_export.reg"));
    // The mask leaves just the permission bits, and equality means mode 0600: no bit may be set
    // for group or others.
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Regedit4Writer, HexDataWrapsAfterTwentySixThenTwentyFiveBytes) {
    struct Case {
        int size;
        std::vector<std::size_t> bytesPerLine;
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {26, {26}}, {27, {26, 1}}, {51, {26, 25}}, {52, {26, 25, 1}},
    };
    for (const auto& c : cases) {
        const std::string text = regedit4Hex("hex:", counting(c.size));
        std::vector<std::size_t> perLine;
        std::size_t start = 4;
        for (;;) {
            const std::size_t cut = text.find("\\\r\n", start);
            const std::string line = text.substr(start, cut - start);
            // Each byte takes two digits and a comma, except that the very last has no comma;
            // adding 1 evens that out. 26 bytes with a comma at the end are 78 characters and 79 /
            // 3 = 26; a lone last byte is 2 and 3 / 3 = 1. Two spaces of indent would make 25
            // bytes count as 26.
            perLine.push_back(line.empty() ? 0 : (line.size() + 1) / 3);
            if (cut == std::string::npos)
                break;
            EXPECT_EQ(text[cut - 1], ',') << c.size;
            start = cut + 3;
        }
        EXPECT_EQ(perLine, c.bytesPerLine) << c.size;
    }
}

TEST(Regedit4Writer, ValueLines) {
    using platform::RegValue;
    struct Case {
        RegValue value;
        const char* line;
    };
    // The form depends on the data as well as the type. Text that ends in a zero is quoted and a
    // dword of four bytes is printed as a number; with a missing zero or only two bytes they fall
    // back to hex with the type number, itself in hexadecimal, so type 11 gives hex(b). A dword is
    // stored lowest byte first, hence EF BE AD DE prints as DEADBEEF.
    const Case cases[] = {
        {{"", platform::kRegSz, bytesOf(std::string_view("x", 2))}, "@=\"x\""},
        {{"a\\b\"c", platform::kRegSz, bytesOf(std::string_view("\\\"", 3))},
         "\"a\\\\b\\\"c\"=\"\\\\\\\"\""},
        {{"d", platform::kRegDword, {0xEF, 0xBE, 0xAD, 0xDE}}, "\"d\"=dword:DEADBEEF"},
        {{"short", platform::kRegDword, {1, 2}}, "\"short\"=hex(4):01,02"},
        {{"noZero", platform::kRegSz, bytesOf("ab")}, "\"noZero\"=hex(1):61,62"},
        {{"multi", platform::kRegMultiSz, bytesOf(std::string_view("a\0\0", 3))},
         "\"multi\"=hex(7):61,00,00"},
        {{"q", 11, {1, 0, 0, 0, 0, 0, 0, 0}}, "\"q\"=hex(b):01,00,00,00,00,00,00,00"},
        {{"none", platform::kRegNone, {}}, "\"none\"=hex(0):"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regedit4ValueLine(c.value), c.line) << c.line;
}

TEST_F(Regedit4Test, ExportAppendsAndAMissingKeyGivesItsHeaderOnly) {
    TEZRegistry reg{nullptr, store};
    std::vector<std::string> lines{"kept"};
    reg.ExportKey(2, "Software\\Missing", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "REGEDIT4", "",
                                               "[HKEY_LOCAL_MACHINE\\Software\\Missing]"}));
    EXPECT_THROW(reg.ExportKey(7, "x", lines), EEzRegistryError);
}

TEST(Regedit4Parser, AcceptsWhatRegistryEditorsWrite) {
    // Mixes LF with CR LF and puts a blank line ahead of the header. Also accepted are the short
    // root name HKCU, spaces around the equals sign, a dword of fewer than eight digits and hex
    // data continued over indented lines.
    const std::string text =
        "\r\nREGEDIT4\n"
        "; a comment\n"
        "[HKCU\\Software\\A]\r\n"
        "@=\"def\"\r\n"
        "\"s\" = \"x\\\\y \\\"q\\\"\"\n"
        "\"d\"=dword:2a\n"
        "\"b\"=hex:01,02,\\\n"
        "  03,\\\n"
        "  04\n"
        "\"m\"=hex(7):61,00,00\n"
        "\"gone\"=-\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n";
    const auto keys = parseRegedit4(text);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].root, RegRoot::CurrentUser);
    EXPECT_EQ(keys[0].path, (std::vector<std::string>{"Software", "A"}));
    // Expected text data carries the zero that the file does not write: x\y "q" is seven
    // characters and makes 8 bytes. 2a becomes the four bytes 2A 00 00 00, and a deletion has type
    // none and no data.
    const std::vector<Regedit4Value> want{
        {"", false, platform::kRegSz, bytesOf(std::string_view("def", 4))},
        {"s", false, platform::kRegSz, bytesOf(std::string_view("x\\y \"q\"", 8))},
        {"d", false, platform::kRegDword, {0x2A, 0, 0, 0}},
        {"b", false, platform::kRegBinary, {1, 2, 3, 4}},
        {"m", false, platform::kRegMultiSz, {0x61, 0, 0}},
        {"gone", true, platform::kRegNone, {}},
    };
    EXPECT_EQ(keys[0].values, want);
    EXPECT_EQ(keys[1].root, RegRoot::LocalMachine);
    EXPECT_TRUE(keys[1].remove);
}

TEST(Regedit4Parser, MalformedTextNamesTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    // Lines count from 1, and an empty text reports 0. In the case "v="x" the quote before x
    // closes the name v=, so the parser meets x where it needs an equals sign. 123456789 has nine
    // hex digits, more than 32 bits hold.
    const Case cases[] = {
        {"Windows Registry Editor Version 5.00\n", 1, "REGEDIT4"},
        {"", 0, "REGEDIT4"},
        {"REGEDIT4\n\"v\"=\"x\"\n", 2, "before the first"},
        {"REGEDIT4\n[HKEY_NOWHERE\\x]\n", 2, "not a registry root"},
        {"REGEDIT4\n[HKCU\\x\n", 2, "]"},
        {"REGEDIT4\n[-HKCU]\n", 2, "root cannot be deleted"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"\"x\"\n", 3, "="},
        {"REGEDIT4\n[HKCU\\x]\n\"v=\"x\"\n", 3, "="},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=\"x\n", 3, "closing quote"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=\"x\" y\n", 3, "after the closing quote"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=dword:123456789\n", 3, "dword"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=hex:01,2G\n", 3, "hex byte"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=hex:01,\\\n", 3, "last line"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=hex(z):01\n", 3, "type number"},
        {"REGEDIT4\n[HKCU\\x]\n\"v\"=qword:1\n", 3, "unknown value data"},
        {"REGEDIT4\n[-HKCU\\x]\n\"v\"=\"1\"\n", 3, "deleted"},
        {"REGEDIT4\nstray\n", 2, "expected"},
    };
    for (const auto& c : cases) {
        try {
            parseRegedit4(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Regedit4Error& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
}

TEST_F(Regedit4Test, ImportAppliesDeletionsAndIsAllOrNothingPerFile) {
    TEZRegistry reg{nullptr, store};
    reg.SetKey("Software\\A");
    reg.WriteValue("keep", 1);
    reg.WriteValue("gone", 2);
    reg.WriteValue("Old\\x", 3);
    const auto keys = parseRegedit4(
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n\"gone\"=-\n\"new\"=\"n\"\n"
        "[-HKEY_CURRENT_USER\\Software\\A\\Old]\n");
    ASSERT_EQ(importRegedit4(*store, keys), platform::kRegSuccess);
    EXPECT_TRUE(reg.ValueExists("", "keep"));
    EXPECT_FALSE(reg.ValueExists("", "gone"));
    EXPECT_EQ(reg.ReadValue("new"), Variant("n"));
    EXPECT_FALSE(reg.ValueExists("Old", "x"));

    // A malformed file is refused before anything is applied.
    EXPECT_THROW(parseRegedit4("REGEDIT4\n[HKCU\\Software\\A]\n\"x\"=\"1\"\n\"y\"=bad\n"),
                 Regedit4Error);
    // x is well formed and stands before the bad line, so an import that applied values while
    // reading would have left it behind. The parser is given only text and cannot touch the store.
    EXPECT_FALSE(reg.ValueExists("", "x"));
}

// ---- round trip over random stores

class RandomStore {
  public:
    // The seed decides the whole tree, because all draws come from rng_ in a fixed order. Adding
    // or moving a draw changes the trees that the seeds stand for.
    explicit RandomStore(std::uint32_t seed) : rng_(seed) {}

    // Depth counts the levels still allowed below this node and ends the recursion at 0. With up
    // to three subkeys each, tree(3) makes at most 1 + 3 + 9 + 27 = 40 nodes.
    RegKeyNode tree(int depth) {
        RegKeyNode node;
        const int values = pick(0, 6);
        for (int i = 0; i < values; ++i) {
            std::string name = pick(0, 5) == 0 ? std::string() : text(1, 12);
            std::uint32_t type;
            // value() fills type as well, so it must run before setValue, in a statement of its
            // own.
            std::vector<std::uint8_t> data = value(type);
            node.setValue(name, type, std::move(data));
        }
        const int subkeys = depth > 0 ? pick(0, 3) : 0;
        for (int i = 0; i < subkeys; ++i) {
            std::string name = text(1, 10);
            // A backslash would split the name into two levels in the section line: a\b would come
            // back as key a with subkey b. Value names are quoted and keep theirs.
            std::replace(name.begin(), name.end(), '\\', '/');
            RegKeyNode child = tree(depth - 1);
            RegKeyNode& sub = node.subkey(name);
            sub.values = std::move(child.values);
            sub.subkeys = std::move(child.subkeys);
        }
        return node;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Windows-1252 text without zero bytes and line breaks, rich in the characters the
    // format has to escape.
    std::string text(int minLength, int maxLength) {
        static const std::string special = "\\\"[]@=;,- \xE4\xFC\xDF\x80";
        std::string s;
        const int n = pick(minLength, maxLength);
        for (int i = 0; i < n; ++i) {
            if (pick(0, 2) == 0) {
                s.push_back(special[static_cast<std::size_t>(
                    pick(0, static_cast<int>(special.size()) - 1))]);
            } else {
                char c;
                do
                    c = static_cast<char>(pick(1, 255));
                while (c == '\r' || c == '\n');
                s.push_back(c);
            }
        }
        return s;
    }

    std::vector<std::uint8_t> value(std::uint32_t& type) {
        std::vector<std::uint8_t> data;
        switch (pick(0, 5)) {
            case 0: {  // text as WriteValue stores it
                type = platform::kRegSz;
                const std::string t = text(0, 40);
                data.assign(t.begin(), t.end());
                data.push_back(0);
                break;
            }
            case 1:
                type = platform::kRegDword;
                for (int i = 0; i < 4; ++i)
                    data.push_back(static_cast<std::uint8_t>(pick(0, 255)));
                break;
            case 2:
            case 3:
                type = platform::kRegBinary;
                // The count is drawn once, in the initialiser. Up to 80 bytes reach the fourth
                // line of hex: 26 + 25 + 25 leaves 4.
                for (int i = pick(0, 80); i > 0; --i)
                    data.push_back(static_cast<std::uint8_t>(pick(0, 255)));
                break;
            default:  // anything else the store may hold: other types, texts with breaks
                // Type and length are drawn apart, so this also yields dwords of the wrong size
                // and texts with no final zero, which have to travel as hex.
                type = static_cast<std::uint32_t>(pick(0, 12));
                for (int i = pick(0, 30); i > 0; --i)
                    data.push_back(static_cast<std::uint8_t>(pick(0, 255)));
                break;
        }
        return data;
    }

    std::mt19937 rng_;
};

TEST_F(Regedit4Test, ExportThenImportGivesTheSameStore) {
    constexpr const char* kBase = "Software\\Round Trip";
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        RandomStore random(seed);
        RegKeyNode original = random.tree(3);
        ASSERT_EQ(store->update(
                      RegRoot::CurrentUser,
                      [&](RegKeyNode& top, bool& changed) {
                          // All 60 seeds share this store, so the tree of the previous seed has to
                          // go first.
                          top.subkeys.clear();
                          RegKeyNode& base = platform::createKey(top, {"Software", "Round Trip"});
                          base.values = original.values;
                          base.subkeys = original.subkeys;
                          changed = true;
                          return platform::kRegSuccess;
                      }),
                  platform::kRegSuccess);
        RegKeyNode before;
        // The later comparison is store against store, not against original, so whatever storing
        // itself does to a tree is on both sides.
        ASSERT_EQ(store->snapshot(RegRoot::CurrentUser, kBase, before), platform::kRegSuccess);

        TEZRegistry reg{nullptr, store};
        std::vector<std::string> lines;
        reg.ExportKey(1, kBase, lines);
        const std::string text = joinRegedit4Lines(lines);

        // Each seed imports into a store of its own, so a value the text left out cannot be
        // covered by one from an earlier seed.
        auto target = storeIn(folder / ("import" + std::to_string(seed)));
        ASSERT_EQ(importRegedit4(*target, parseRegedit4(text)), platform::kRegSuccess) << seed;
        RegKeyNode after;
        ASSERT_EQ(target->snapshot(RegRoot::CurrentUser, kBase, after), platform::kRegSuccess);
        ASSERT_EQ(after, before) << "seed " << seed << "\n" << text;
    }
}

}  // namespace
}  // namespace korvane
