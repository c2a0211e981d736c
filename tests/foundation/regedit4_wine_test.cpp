// The REGEDIT4 export checked against Wine's registry editor: what regedit imports from our
// export and writes back out must be the store we exported, value for value.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/ez_registry.h"
#include "foundation/regedit4.h"
#include "foundation/text.h"
#include "platform/base/case_fold.h"
#include "tests/platform/run_program.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using platform::RegKeyNode;
using platform::RegRoot;

// Builds a store, exports one key, has Wine's regedit import the file and export the key again,
// then reads that result into a second store and compares the two trees. Both regedit runs must
// use the same Wine prefix, since the second finds what the first wrote. Regedit's output is
// UTF-16 under another header and in its own value order, so it is converted, given our header and
// sorted before the comparison. Without Wine the test is skipped.
constexpr const char* kBase = "Software\\Korvane Wine Check";

// Candidates are tried in the order given: one with a slash as a path, the others in every PATH
// folder before the next candidate. The result is empty if none is executable.
std::string findProgram(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        if (c.find('/') != std::string::npos) {
            if (::access(c.c_str(), X_OK) == 0)
                return c;
            continue;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        for (std::size_t start = 0; start <= dirs.size();) {
            // With no further colon find gives npos, which min cuts to the length, so the last
            // folder is read too. For /usr/bin:/bin the ranges are 0 to 8 and 9 to 13; start is
            // then 14, past the length 13, and the loop ends.
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string full = dirs.substr(start, end - start) + "/" + c;
            if (::access(full.c_str(), X_OK) == 0)
                return full;
            start = end + 1;
        }
    }
    return {};
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// regedit writes UTF-16LE with a byte-order mark; our texts are Windows-1252.
std::string utf16leToCp1252(const std::string& bytes) {
    std::string utf8;
    std::size_t i = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
    for (; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first. The euro sign arrives as AC 20, is 20AC here, becomes E2 82 AC
        // in UTF-8 and ends as the single byte 80. One 16-bit unit is taken as one character,
        // which holds for all that Windows-1252 contains.
        const unsigned cp =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (cp < 0x80) {
            utf8.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | cp >> 6));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | cp >> 12));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return utf8ToCp1252(utf8);
}

// Values sorted by name, as regedit lists them; subkeys are sorted already.
void sortValues(RegKeyNode& node) {
    std::sort(node.values.begin(), node.values.end(), [](const auto& a, const auto& b) {
        return platform::compareIgnoreCase1252(a.name, b.name) < 0;
    });
    for (auto& sub : node.subkeys)
        sortValues(sub);
}

TEST(Regedit4Wine, RegeditImportsTheExportUnchanged) {
    const std::string wine = findProgram({"/usr/lib/wine/wine64", "wine64", "wine"});
    if (wine.empty()) {
        GTEST_SKIP() << "Wine is not installed (Debian package wine64, scripts/deps/registry.txt):"
                        " the REGEDIT4 export is not checked against Wine's regedit";
    }
    testing::TempFolder folder;
    auto store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder / "store"));
    TEZRegistry reg{nullptr, store};
    reg.SetKey(kBase);
    reg.WriteValue("ProgramDir", "C:\\Programme\\Korvane\\");
    reg.WriteValue("Quoted", "say \"hi\" \\o/ ;=[x]");
    reg.WriteValue("Umlaut",
                   "Gr\xFC\xDF"
                   "e \x80");
    reg.WriteValue("Count", 42);
    reg.WriteValue("Flag", true);
    reg.WriteValue("Money", Variant::Currency(TCurrency{600}));
    // 200 bytes fill eight lines of hex: 26, six times 25, and 24 at the end.
    for (int n : {0, 1, 26, 27, 51, 52, 200}) {
        std::vector<std::uint8_t> data;
        for (int i = 0; i < n; ++i)
            data.push_back(static_cast<std::uint8_t>(i * 7));
        reg.WriteBinary("Bin" + std::to_string(n), data);
    }
    platform::RegKey key;
    ASSERT_EQ(store->createKey(RegRoot::CurrentUser, kBase, key), platform::kRegSuccess);
    ASSERT_EQ(key.setValue("", platform::kRegSz, std::vector<std::uint8_t>{'d', 0}),
              platform::kRegSuccess);
    ASSERT_EQ(key.setValue("Name \"with\" \\ and =", platform::kRegDword,
                           std::vector<std::uint8_t>{1, 2, 3, 4}),
              platform::kRegSuccess);
    reg.WriteValue("Windows\\CallPlanner\\Left", 10);
    reg.WriteValue("Windows\\MainWndLeft", 100);
    reg.WriteValue("Location\\CountryCode", "49");

    const auto exported = folder / "export.reg";
    reg.ExportKeyToFile(1, kBase, exported.string());

    const auto log = folder / "wine.log";
    // A prefix inside the temporary folder keeps the user's own Wine registry out of the test. The
    // override turns off mscoree and mshtml, so that creating the prefix does not stop to offer
    // Mono or Gecko.
    const std::vector<std::string> env = {"WINEPREFIX=" + (folder / "prefix").string(),
                                          "WINEDEBUG=-all",
                                          "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8"};
    // Without a display: regedit needs none for /S and /E.
    auto runWine = [&](std::vector<std::string> args) {
        return testing::runProgram(std::move(args), env, log, log, {"DISPLAY", "WAYLAND_DISPLAY"});
    };
    ASSERT_EQ(runWine({wine, "regedit", "/S", exported.string()}), 0) << slurp(log);
    const auto back = folder / "back.reg";
    ASSERT_EQ(
        runWine({wine, "regedit", "/E", back.string(), std::string("HKEY_CURRENT_USER\\") + kBase}),
        0)
        << slurp(log);
    // The server outlives regedit for a while and could still write to the prefix when the folder
    // is removed. -k ends the one that belongs to WINEPREFIX; regedit has finished its export by
    // then, and the result is not checked.
    const std::string wineserver =
        findProgram({"/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver", "wineserver"});
    if (!wineserver.empty())
        runWine({wineserver, "-k"});

    // Wine writes the version 5 header; the lines below it are the same syntax.
    std::string text = utf16leToCp1252(slurp(back));
    const std::size_t firstBreak = text.find('\n');
    // npos + 1 is 0, so without this check a text with no break would be kept whole under a second
    // header.
    ASSERT_NE(firstBreak, std::string::npos) << text;
    text = std::string(kRegedit4Header) + "\r\n" + text.substr(firstBreak + 1);

    auto fromWine =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder / "wine"));
    ASSERT_EQ(importRegedit4(*fromWine, parseRegedit4(text)), platform::kRegSuccess);
    RegKeyNode ours;
    RegKeyNode theirs;
    ASSERT_EQ(store->snapshot(RegRoot::CurrentUser, kBase, ours), platform::kRegSuccess);
    ASSERT_EQ(fromWine->snapshot(RegRoot::CurrentUser, kBase, theirs), platform::kRegSuccess);
    // Sorted by the same rule, the two trees no longer differ by the order of their values.
    sortValues(ours);
    sortValues(theirs);
    EXPECT_EQ(theirs, ours) << "our export:\n" << slurp(exported) << "\nWine's:\n" << text;
}

}  // namespace
}  // namespace korvane
