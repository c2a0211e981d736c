// kvcapi prints messages and elements given as hex.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/run_command.h"

namespace {

// Runs the built kvcapi binary through the shell and checks its exit status and printed text
// against fixed expectations. The input is hex bytes written out by hand, so a change in the
// tool's wording or layout fails here. The tests rely on three statuses: 0 for success, 1 for data
// that cannot be decoded and 2 for a wrong command line.
const std::string kKvcapi = KORVANE_BIN_DIR "/kvcapi";

using korvane::testing::CommandOutput;

// Runs kvcapi with fixed arguments of ours; its standard output and error together.
CommandOutput run(const std::string& arguments) {
    // The arguments stay unquoted, so the shell passes each hex byte as an argument of its own.
    return korvane::testing::runCommand(kKvcapi + " " + arguments + " 2>&1");
}

// The reason of a DISCONNECT_IND in the locale's language, or the one --lang names.
TEST(Kvcapi, ReasonTextsSpeakTheLocalesLanguage) {
    // A complete message: 0e 00 is the little-endian length 14, and 14 bytes are given. The last
    // two, 90 34, are the reason 0x3490, whose low byte carries the network's cause.
    const std::string message = " decode 0e 00 01 00 04 82 05 00 01 01 00 00 90 34";
    // The empty LC_ALL and LC_MESSAGES override what the test's own environment may hold, so that
    // LANG decides. The last two cases set locale and option against each other, and the option
    // must win.
    const std::pair<std::string, std::string> cases[] = {
        {"LC_ALL= LC_MESSAGES= LANG=C", "Reason: Normal call clearing"},
        {"LC_ALL=de_DE.UTF-8", "Reason: Normaler Verbindungsabbau"},
        {"LC_ALL=de_DE.UTF-8 --lang-en", "Reason: Normal call clearing"},
        {"LC_ALL=C --lang-de", "Reason: Normaler Verbindungsabbau"},
    };
    for (const auto& [setting, text] : cases) {
        // The marker is 8 characters long: "LC_ALL=C --lang-de" is cut at 8 into "LC_ALL=C" and,
        // from 16 on, "de". Without a marker, npos keeps the whole setting as the environment.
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
    // The length 1f 00 is 31 and is printed in decimal. In the struct 05 21 83 34 35 36, the 05
    // counts the bytes after it, 21 83 are shown in angle brackets and 34 35 36 are the digits
    // 456.
    const CommandOutput o = run(
        "decode 1f 00 01 00 02 82 07 00 01 01 00 00 01 00 04 81 31 32 33 05 21 83 34 35 36 00 00 "
        "00 00 00 00");
    EXPECT_EQ(o.status, 0) << o.text;
    EXPECT_NE(o.text.find("CONNECT_IND                ID=001 #0x0007 LEN=0031"), std::string::npos)
        << o.text;
    EXPECT_NE(o.text.find("  CallingPartyNumber = <21 83>456\n"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("Calling: <456> (National number, ISDN/telephony numbering plan, "
                          "Network provided, Presentation allowed)"),
              std::string::npos)
        << o.text;
}

TEST(Kvcapi, DumpsOnlyTheB3DataItWasGiven) {
    // DATA_B3_IND of 30 bytes announcing 4 data bytes (Data64 holds a foreign pointer),
    // followed by two data bytes.
    const CommandOutput o =
        run("decode 1e 00 01 00 86 82 01 00 01 01 01 00 00 00 00 00 04 00 07 00 00 00 "
            "ef be ad de ef be ad de 41 42");
    EXPECT_EQ(o.status, 0) << o.text;
    // The newline right after AB matters: it fails if anything is printed beyond the two bytes
    // present, although four are announced.
    EXPECT_NE(o.text.find("  Data = AB\n"), std::string::npos) << o.text;
}

TEST(Kvcapi, RefusesBadInputClearly) {
    EXPECT_EQ(run("decode 0e 00 01").status, 1);
    EXPECT_NE(run("decode 0x1").text.find("not a hex digit"), std::string::npos);
    // The length 10 00 matches the 16 bytes given, so only the unknown command can be the cause of
    // the refusal.
    EXPECT_NE(run("decode 10 00 01 00 10 80 04 00 01 02 03 04 05 06 07 08")
                  .text.find("unknown CAPI message"),
              std::string::npos);
    // Here 14 is hex, so 20 bytes are announced while 14 follow.
    const CommandOutput truncated = run("decode 14 00 01 00 04 82 05 00 01 01 00 00 90 34");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_NE(truncated.text.find("truncated"), std::string::npos) << truncated.text;
    EXPECT_EQ(run("frobnicate 00").status, 2);
    const CommandOutput help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("Usage: kvcapi decode HEX"), std::string::npos);
}

TEST(Kvcapi, PrintsQ931ElementTexts) {
    // 08 is the protocol discriminator, 01 81 the call reference, 45 the message type and 08 02 80
    // 90 the cause element. The whole output is compared, so extra lines fail too.
    const CommandOutput message = run("q931 08 01 81 45 08 02 80 90");
    EXPECT_EQ(message.status, 0);
    EXPECT_EQ(message.text,
              "Message type: DISCONNECT\nCause: \"Normal call clearing\" - CauseCategory: "
              "\"normal event\" - CodingStandard: \"CCITT standardized coding (EuroISDN)\" - "
              "Location: \"User\"\n");
    // With --elements the input has no message header and starts directly with an element: 28 with
    // 3 bytes, then 1e with 2.
    const CommandOutput elements = run("q931 --elements 28 03 41 42 43 1e 02 82 88");
    EXPECT_EQ(elements.status, 0);
    EXPECT_NE(elements.text.find("Display: ABC\n"), std::string::npos) << elements.text;
    EXPECT_NE(elements.text.find("Progress: \"In-band"), std::string::npos) << elements.text;
    EXPECT_EQ(run("q931 28 09 41").status, 1);
}

}  // namespace
