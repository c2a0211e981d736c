// kvreg against a store in a temp folder: values in and out, listing, export and import,
// and the exit codes of bad arguments and store errors.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kKvreg = KORVANE_BIN_DIR "/kvreg";
constexpr const char* kSettings = "Software\\Dravenholt Software\\Korvane 2\\Settings";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KvregTest : public ::testing::Test {
  protected:
    // Runs kvreg with the arguments and the store folder in its environment.
    Result kvreg(std::vector<std::string> args) {
        args.insert(args.begin(), kKvreg);
        const auto out = folder / "out.txt";
        const auto err = folder / "err.txt";
        Result result;
        result.status = korvane::testing::runProgram(
            args, {"KORVANE_REGISTRY_DIR=" + (folder / "store").string()}, out, err);
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    korvane::testing::TempFolder folder;
};

TEST_F(KvregTest, SetGetListAndDelete) {
    EXPECT_EQ(kvreg({"set", kSettings, "Windows\\x", "sz", "y"}).status, 0);  // name with "\"
    EXPECT_EQ(kvreg({"set", kSettings, "Name", "sz",
                     "Gr\xC3\xBC\xC3\x9F"
                     "e"})
                  .status,
              0);
    EXPECT_EQ(kvreg({"set", kSettings, "Count", "dword", "0x2A"}).status, 0);
    EXPECT_EQ(kvreg({"set", kSettings, "Minus", "dword", "-1"}).status, 0);
    EXPECT_EQ(kvreg({"set", kSettings, "Blob", "binary", "01ab02"}).status, 0);
    EXPECT_EQ(kvreg({"set", kSettings, "@", "sz", "default"}).status, 0);
    EXPECT_EQ(kvreg({"set", std::string(kSettings) + "\\Windows", "Left", "dword", "100"}).status,
              0);

    EXPECT_EQ(kvreg({"get", kSettings, "Name"}).out,
              "Gr\xC3\xBC\xC3\x9F"
              "e\n");
    EXPECT_EQ(kvreg({"get", kSettings, "count"}).out, "42\n");
    EXPECT_EQ(kvreg({"get", kSettings, "Minus"}).out, "4294967295\n");
    EXPECT_EQ(kvreg({"get", kSettings, "Blob"}).out, "01ab02\n");
    EXPECT_EQ(kvreg({"get", kSettings}).out, "default\n");

    const Result list = kvreg({"list", kSettings});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              "Windows\\\n"
              "Windows\\x\tsz\ty\n"
              "Name\tsz\tGr\xC3\xBC\xC3\x9F"
              "e\n"
              "Count\tdword\t42\n"
              "Minus\tdword\t4294967295\n"
              "Blob\tbinary\t01ab02\n"
              "@\tsz\tdefault\n");

    EXPECT_EQ(kvreg({"delete", kSettings, "Blob"}).status, 0);
    EXPECT_EQ(kvreg({"get", kSettings, "Blob"}).status, 1);
    EXPECT_EQ(kvreg({"delete", std::string(kSettings) + "\\Windows"}).status, 0);
    EXPECT_EQ(kvreg({"list", std::string(kSettings) + "\\Windows"}).status, 1);
}

TEST_F(KvregTest, ExportAndImportAnotherRootAndFile) {
    ASSERT_EQ(kvreg({"set", kSettings, "Count", "dword", "7"}).status, 0);
    ASSERT_EQ(kvreg({"set", std::string(kSettings) + "\\Sub", "Text", "sz", "a\\b \"c\""}).status,
              0);
    const auto reg = folder / "settings.reg";
    ASSERT_EQ(kvreg({"export", kSettings, reg.string()}).status, 0);
    const std::string text = slurp(reg);
    EXPECT_EQ(text.substr(0, 10), "REGEDIT4\r\n");
    EXPECT_NE(text.find("\"Text\"=\"a\\\\b \\\"c\\\"\"\r\n"), std::string::npos) << text;

    // Into HKLM held in a file of its own: the import names HKEY_CURRENT_USER, so first
    // turn the text to the other root.
    std::string machine = text;
    for (std::size_t at; (at = machine.find("HKEY_CURRENT_USER")) != std::string::npos;) {
        machine.replace(at, 17, "HKEY_LOCAL_MACHINE");
    }
    const auto machineReg = folder / "machine.reg";
    std::ofstream(machineReg, std::ios::binary) << machine;
    const auto storeFile = folder / "elsewhere" / "machine.kvreg";
    EXPECT_EQ(kvreg({"--root", "HKLM", "--file", storeFile.string(), "import", machineReg.string()})
                  .status,
              0);
    EXPECT_TRUE(std::filesystem::exists(storeFile));
    EXPECT_EQ(kvreg({"--root", "2", "--file", storeFile.string(), "get",
                     std::string(kSettings) + "\\Sub", "Text"})
                  .out,
              "a\\b \"c\"\n");
    const auto again = folder / "again.reg";
    ASSERT_EQ(kvreg({"--root", "HKEY_LOCAL_MACHINE", "--file", storeFile.string(), "export",
                     kSettings, again.string()})
                  .status,
              0);
    EXPECT_EQ(slurp(again), machine);
}

TEST_F(KvregTest, BadArgumentsGiveUsageAndExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"get"},
        {"set", kSettings, "x", "qword", "1"},
        {"set", kSettings, "x", "dword", "12abc"},
        {"set", kSettings, "x", "dword", "0x100000000"},
        {"set", kSettings, "x", "binary", "0g"},
        {"set", kSettings, "x", "binary", "012"},
        {"--root", "HKEY_NOWHERE", "list", kSettings},
        {"--root"},
        {"--verbose", "list", kSettings},
        {"export", kSettings},
    };
    for (const auto& args : cases) {
        const Result r = kvreg(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("Usage: kvreg"), std::string::npos);
    }
    const Result help = kvreg({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kvreg"), std::string::npos);
}

// A character the store cannot keep is refused, not stored as "?".
TEST_F(KvregTest, TextOutsideWindows1252IsRefused) {
    EXPECT_EQ(kvreg({"set", kSettings, "Euro", "sz", "5 \xE2\x82\xAC"}).status, 0);
    EXPECT_EQ(kvreg({"get", kSettings, "Euro"}).out, "5 \xE2\x82\xAC\n");
    const std::vector<std::vector<std::string>> cases = {
        {"set", kSettings, "Greek", "sz", "\xCE\xA9 ohm"},
        {"set", kSettings, "\xCE\xA9", "sz", "name"},
        {"set", std::string(kSettings) + "\\\xE2\x9C\x93", "x", "sz", "key"},
    };
    for (const auto& args : cases) {
        const Result r = kvreg(args);
        EXPECT_EQ(r.status, 2) << args[2] << ": " << r.err;
        EXPECT_NE(r.err.find("holds a character that the settings store cannot keep"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_NE(kvreg({"get", kSettings, "Greek"}).status, 0) << "nothing was stored";
}

TEST_F(KvregTest, StoreErrorsGiveTheErrorTextAndExitOne) {
    const Result missing = kvreg({"get", "Software\\Nobody", "x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Registry-Fehler: 2 (The system cannot find the file specified.)"),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("Software\\Nobody"), std::string::npos);

    const auto bad = folder / "bad.reg";
    std::ofstream(bad, std::ios::binary) << "REGEDIT4\n[HKCU\\x]\n\"v\"=nonsense\n";
    const Result parse = kvreg({"import", bad.string()});
    EXPECT_EQ(parse.status, 1);
    EXPECT_NE(parse.err.find("line 3"), std::string::npos) << parse.err;

    std::filesystem::create_directories(folder / "store");
    std::ofstream(folder / "store" / "HKEY_CURRENT_USER.kvreg", std::ios::binary) << "damaged";
    const Result damaged = kvreg({"set", "Software\\A", "x", "sz", "1"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("Registry-Fehler: 1009"), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
    EXPECT_EQ(slurp(folder / "store" / "HKEY_CURRENT_USER.kvreg"), "damaged");

    EXPECT_EQ(kvreg({"import", (folder / "missing.reg").string()}).status, 1);
}

}  // namespace
