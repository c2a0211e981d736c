#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kKvlang = KORVANE_BIN_DIR "/kvlang";

using Output = korvane::testing::CommandOutput;

Output run(const std::string& command) {
    return korvane::testing::runCommand(command);
}

TEST(Kvlang, PrintsEnglishTextsWithInserts) {
    struct Case {
        const char* args;
        const char* want;
        int status;
    };
    const Case cases[] = {
        {"50000 --lang English", "Ready\n", 0},
        {"--lang English 50112 'no answer'", "Request error: no answer\n", 0},
        {"50105 --lang English 4097 Busy", "CAPI_REGISTER error 0x1001: Busy\n", 0},
        {"50055 --lang English 6", "6\n", 0},
        {"65535 --lang English", "", 1},
        {"65536", "", 2},
        {"x", "", 2},
        {"", "", 2},
        {"--help", nullptr, 0},
    };
    for (const Case& c : cases) {
        const Output out = run(kKvlang + " " + c.args + " 2>/dev/null");
        EXPECT_EQ(out.status, c.status) << c.args;
        if (c.want != nullptr) {
            EXPECT_EQ(out.text, c.want) << c.args;
        }
    }
}

// Without --lang the locale decides; de and en name the two languages too.
TEST(Kvlang, SpeaksTheLocalesLanguageUnlessTold) {
    const std::pair<const char*, const char*> cases[] = {
        {"env LC_ALL= LC_MESSAGES= LANG=C", "Ready\n"},    {"env LC_ALL=de_DE.UTF-8", "Bereit\n"},
        {"env LC_ALL=de_DE.UTF-8 X=--lang-en", "Ready\n"}, {"env LC_ALL=C X=--lang-de", "Bereit\n"},
        {"env LC_ALL=C X=--lang-Default", "Bereit\n"},
    };
    for (const auto& [environment, want] : cases) {
        const std::string setting = environment;
        const auto at = setting.find(" X=--lang-");
        const std::string option =
            at == std::string::npos ? "" : " --lang " + setting.substr(at + 10);
        const Output out = run(setting.substr(0, at) + " " + kKvlang + " 50000" + option);
        EXPECT_EQ(out.status, 0) << setting;
        EXPECT_EQ(out.text, want) << setting;
    }
}

TEST(Kvlang, AnUnavailableLanguageFallsBackWithAWarning) {
    const Output out = run(kKvlang + " 50000 --lang Klingon 2>&1 >/dev/null");
    EXPECT_NE(out.text.find("\"Klingon\" is not available"), std::string::npos) << out.text;
}

TEST(Kvlang, PrintsUtf8FromTheModulesWindows1252) {
    korvane::testing::TempFolder data;
    std::filesystem::create_directories(data.path() / "lang" / "isdn_uk");
    data.write("lang/isdn_uk/t.txt",
               "7=Gr\xC3\xBC\xC3\x9F"
               "e %1\n");  // UTF-8 in the file
    const Output out = run("KORVANE_DATA_DIR='" + data.path().string() + "' " + kKvlang +
                           " 7 --lang English \xC3\xA4");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.text,
              "Gr\xC3\xBC\xC3\x9F"
              "e \xC3\xA4\n");
}

}  // namespace
