/*
 * Checks the functions that turn CAPI info values, command bytes and party numbers into readable
 * text. They are called with fixed inputs, and the tests share no state, so their order does not
 * matter. Expected strings are compared in full, which pins spelling, hex case and encoding as
 * well as the choice of text.
 */
#include "capi/info_texts.h"

#include <gtest/gtest.h>

#include "capi/coding/capi_message.h"

namespace korvane {
namespace {

// Bit 0x80 of a 0x34xx value makes no difference to the lookup: 0x3410 is treated as 0x3490 and
// finds the same entry, while 0x34FF already has the bit.
TEST(InfoTexts, CausesAreFoundWithOrWithoutTheExtensionBit) {
    EXPECT_EQ(GetInfoTextGerman(0x3410), "Normaler Verbindungsabbau");
    EXPECT_EQ(GetInfoTextEnglish(0x3410), "Normal call clearing");
    EXPECT_EQ(GetInfoTextEnglish(0x3490), "Normal call clearing");
    EXPECT_EQ(GetInfoTextEnglish(0x3400), "Normal Disconnect");
    EXPECT_EQ(GetInfoTextEnglish(0x3400), GetInfoTextEnglish(0x3480));
    EXPECT_EQ(GetInfoTextEnglish(0x34FF), "Interworking, unspecified");
}

TEST(InfoTexts, UnknownValuesNameTheLookedUpValue) {
    EXPECT_EQ(GetInfoTextGerman(0x1234), "Unbekannter Fehlercode: 0x1234");
    EXPECT_EQ(GetInfoTextEnglish(0x1234), "no additional information: 0x1234");
    // The German fallback prints lower-case hex digits and the English one upper-case, which only
    // a value with letters can show.
    EXPECT_EQ(GetInfoTextGerman(0x00AB), "Unbekannter Fehlercode: 0x00ab");
    EXPECT_EQ(GetInfoTextEnglish(0x00AB), "no additional information: 0x00AB");
    EXPECT_EQ(GetInfoTextGerman(0), "Unbekannter Fehlercode: 0x0000");
    // No entry is found, and the text names 0x3485, the value after the bit was set, not the
    // 0x3405 passed in.
    EXPECT_EQ(GetInfoTextEnglish(0x3405), "no additional information: 0x3485");
    // Returned by value: a second unknown value does not change the first text.
    const std::string first = GetInfoTextEnglish(0x0AAA);
    const std::string second = GetInfoTextEnglish(0x0BBB);
    EXPECT_EQ(first, "no additional information: 0x0AAA");
    EXPECT_EQ(second, "no additional information: 0x0BBB");
}

TEST(InfoTexts, GermanTextsAreWindows1252) {
    // The literal is split after the DF escape because a hex escape takes every hex digit that
    // follows, and the next letter, e, is one.
    EXPECT_EQ(GetInfoTextGerman(0x1002),
              "Logische Block-Gr\xF6\xDF"
              "e zu klein, mu\xDF mindestens 128 Byte betragen");
    EXPECT_EQ(GetInfoTextEnglish(0x1002),
              "Logical block size to small, must be at least 128 Bytes");
    EXPECT_EQ(GetInfoTextGerman(0x2001), "Befehl wird im aktuellen Zustand nicht unterst\xFCtzt");
    EXPECT_EQ(GetInfoTextGerman(0x3481), "Kein Anschlu\xDF unter dieser Nummer");
    // For this value the German lookup answers with an English text.
    EXPECT_EQ(GetInfoTextGerman(0x0003), "Alert already sent by another application");
}

TEST(CommandTexts, NamesOfCommandsAndSubcommands) {
    EXPECT_EQ(Decode_Command(kCommandConnect), "CONNECT");
    EXPECT_EQ(Decode_Command(kCommandSelectBProtocol), "SELECT_B_PROTOCOL");
    EXPECT_EQ(Decode_Command(kCommandConnectB3T90Active), "CONNECT_B3_T90_ACTIVE");
    EXPECT_EQ(Decode_Command(kCommandManufacturer), "MANUFACTURER");
    EXPECT_EQ(Decode_Command(0x06), "Error: Command undefined in function Decode_Command");
    EXPECT_EQ(Decode_Sub(kCapiConf), "CONF");
    EXPECT_EQ(Decode_Sub(0x84), "Error: Subcommand undefined in function Decode_Sub");
    EXPECT_EQ("Error in " + Decode_Command(kCommandConnect) + "_" + Decode_Sub(kCapiConf) + ": " +
                  GetInfoTextEnglish(0x2003),
              "Error in CONNECT_CONF: Out of PLCI");
}

TEST(PartyTexts, CallingAndCalledNumbers) {
    TCapiPartyNumber n;
    n.TypeOfNumber = 2;
    n.NumberingPlan = 1;
    n.Presentation = 1;
    n.Screening = 3;
    n.Digits = "301234";
    std::string text;
    GetCallingPartyText(n, text);
    EXPECT_EQ(text,
              "Calling: <301234> (National number, ISDN/telephony numbering plan, Network "
              "provided, Presentation restricted)");
    // The same string is passed again: its content is replaced, so nothing of the calling text is
    // left.
    GetCalledPartyText(n, text);
    EXPECT_EQ(text, "Called: <301234> (National number, ISDN/telephony numbering plan)");
}

}  // namespace
}  // namespace korvane
