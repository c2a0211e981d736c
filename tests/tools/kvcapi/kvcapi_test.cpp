// kvcapi prints messages and elements given as hex.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/support/run_command.h"

namespace {

const std::string kKvcapi = KORVANE_BIN_DIR "/kvcapi";

struct Output {
    std::string out;
    int status;
};

// Runs kvcapi with fixed arguments of ours and gathers its standard output.
Output run(const std::string& arguments) {
    Output result{{}, -1};
    FILE* pipe = ::popen((kKvcapi + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.out.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The reason of a DISCONNECT_IND in the locale's language, or the one --lang names.
TEST(Kvcapi, ReasonTextsSpeakTheLocalesLanguage) {
    const std::string message = " decode 0e 00 01 00 04 82 05 00 01 01 00 00 90 34";
    const std::pair<std::string, std::string> cases[] = {
        {"LC_ALL= LC_MESSAGES= LANG=C", "Reason: Normal call clearing"},
        {"LC_ALL=de_DE.UTF-8", "Reason: Normaler Verbindungsabbau"},
        {"LC_ALL=de_DE.UTF-8 --lang-en", "Reason: Normal call clearing"},
        {"LC_ALL=C --lang-de", "Reason: Normaler Verbindungsabbau"},
    };
    for (const auto& [setting, text] : cases) {
        const auto at = setting.find(" --lang-");
        const std::string environment = setting.substr(0, at);
        const std::string option =
            at == std::string::npos ? "" : " --lang " + setting.substr(at + 8);
        const auto r = korvane::testing::runCommand("env " + environment + " " + kKvcapi + option +
                                                    message + " 2>&1");
        EXPECT_EQ(r.status, 0) << setting << ": " << r.text;
        EXPECT_NE(r.text.find(text), std::string::npos) << setting << ": " << r.text;
    }
    EXPECT_EQ(run("--lang xx" + message).status, 2);
}

TEST(Kvcapi, DecodesAMessageAndItsStructs) {
    const Output o = run(
        "decode 1f 00 01 00 02 82 07 00 01 01 00 00 01 00 04 81 31 32 33 05 21 83 34 35 36 00 00 "
        "00 00 00 00");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("CONNECT_IND                ID=001 #0x0007 LEN=0031"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("  CallingPartyNumber = <21 83>456\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Calling: <456> (National number, ISDN/telephony numbering plan, "
                         "Network provided, Presentation allowed)"),
              std::string::npos)
        << o.out;
}

TEST(Kvcapi, DumpsOnlyTheB3DataItWasGiven) {
    // DATA_B3_IND of 30 bytes announcing 4 data bytes (Data64 holds a foreign pointer),
    // followed by two data bytes.
    const Output o =
        run("decode 1e 00 01 00 86 82 01 00 01 01 01 00 00 00 00 00 04 00 07 00 00 00 "
            "ef be ad de ef be ad de 41 42");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("  Data = AB\n"), std::string::npos) << o.out;
}

TEST(Kvcapi, RefusesBadInputClearly) {
    EXPECT_EQ(run("decode 0e 00 01").status, 1);
    EXPECT_NE(run("decode 0x1").out.find("not a hex digit"), std::string::npos);
    EXPECT_NE(run("decode 10 00 01 00 10 80 04 00 01 02 03 04 05 06 07 08")
                  .out.find("unknown CAPI message"),
              std::string::npos);
    const Output truncated = run("decode 14 00 01 00 04 82 05 00 01 01 00 00 90 34");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_NE(truncated.out.find("truncated"), std::string::npos) << truncated.out;
    EXPECT_EQ(run("frobnicate 00").status, 2);
    const Output help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kvcapi decode HEX"), std::string::npos);
}

TEST(Kvcapi, PrintsQ931ElementTexts) {
    const Output message = run("q931 08 01 81 45 08 02 80 90");
    EXPECT_EQ(message.status, 0);
    EXPECT_EQ(message.out,
              "Message type: DISCONNECT\nCause: \"Normal call clearing\" - CauseCategory: "
              "\"normal event\" - CodingStandard: \"CCITT standardized coding (EuroISDN)\" - "
              "Location: \"User\"\n");
    const Output elements = run("q931 --elements 28 03 41 42 43 1e 02 82 88");
    EXPECT_EQ(elements.status, 0);
    EXPECT_NE(elements.out.find("Display: ABC\n"), std::string::npos) << elements.out;
    EXPECT_NE(elements.out.find("Progress: \"In-band"), std::string::npos) << elements.out;
    EXPECT_EQ(run("q931 28 09 41").status, 1);
}

}  // namespace
