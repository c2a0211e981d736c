// Received messages before the library's decoder: compounds of the first CAPI 2.0 edition
// are completed, and messages whose parameters do not fit are told apart from good ones.

#include <gtest/gtest.h>

#include "tools/isdnsim/capi_message.h"
#include "tools/isdnsim/compound_fix.h"

namespace isdnsim {
namespace {

Bytes message(std::uint8_t command, std::uint8_t subcommand, const Bytes& parameters) {
    Bytes m = {0, 0, 1, 0, command, subcommand, 7, 0, 1, 0, 0, 0};
    m.insert(m.end(), parameters.begin(), parameters.end());
    m[0] = static_cast<std::uint8_t>(m.size());
    return m;
}

TEST(CompoundFix, FirstEditionConnectRequestDecodesWithTheLibrary) {
    // CIP 1; called "100"; three empty structs; B protocol 1/1/0 with three empty
    // configurations (no global configuration); empty BC, LLC, HLC; additional info with
    // four empty members (no sending complete).
    const Bytes request =
        message(CAPI_CONNECT, kReq, {1, 0, 4, 0x80, '1', '0', '0', 0, 0, 0, 9, 1, 0, 1,
                                     0, 0, 0, 0,    0,   0,   0,   0, 0, 4, 0, 0, 0, 0});
    MessageDecoder decoder;
    ReceivedMessage decoded;
    std::string error;
    ASSERT_EQ(decoder.decode(request, decoded, error), DecodeResult::Ok) << error;
    EXPECT_EQ(structContents(decoded.cmsg.CalledPartyNumber),
              "\x80"
              "100");
    EXPECT_EQ(decoded.cmsg.B1protocol, 1);
    EXPECT_EQ(decoded.cmsg.B2protocol, 1);
    EXPECT_EQ(decoded.cmsg.B3protocol, 0);
    EXPECT_EQ(structContents(decoded.cmsg.BC), "") << "BC must not be read as a member";
    EXPECT_EQ(decoded.cmsg.AdditionalInfo, CAPI_COMPOSE);
}

TEST(CompoundFix, MembersThatOverrunTheirCompoundAreRefused) {
    struct Case {
        const char* what;
        Bytes parameters;
    };
    const Case cases[] = {
        {"B protocol member longer than the compound", {9, 1, 0, 1, 0, 0, 0, 5, 0, 0}},
        {"B protocol too short for its words", {2, 1, 0}},
        {"compound longer than the message", {40, 1, 0}},
    };
    for (const Case& c : cases) {
        const Bytes m = message(CAPI_SELECT_B_PROTOCOL, kReq, c.parameters);
        Bytes out;
        std::string error;
        EXPECT_FALSE(completeCompounds(m.data(), m.size(), out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MessageDecoder, SortsFramesIntoGoodBadCodingAndMalformed) {
    struct Case {
        const char* what;
        Bytes body;
        DecodeResult want;
    };
    Bytes truncatedData = message(CAPI_DATA_B3, kReq, {0, 0, 0, 0, 100, 0, 1, 0, 0, 0});
    const Case cases[] = {
        {"LISTEN_REQ", message(CAPI_LISTEN, kReq, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         DecodeResult::Ok},
        {"LISTEN_REQ without its structs",
         message(CAPI_LISTEN, kReq, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), DecodeResult::BadCoding},
        {"DATA_B3_RESP without its handle", message(CAPI_DATA_B3, kResp, {}),
         DecodeResult::BadCoding},
        {"a struct longer than the message", message(CAPI_CONNECT_B3, kReq, {200, 1, 2}),
         DecodeResult::BadCoding},
        {"DATA_B3_REQ whose data the frame lacks", truncatedData, DecodeResult::Malformed},
        {"unknown command", message(0x33, kReq, {}), DecodeResult::Malformed},
        {"CONF subcommand 0x84", message(CAPI_LISTEN, 0x84, {}), DecodeResult::Malformed},
        {"length beyond the frame", Bytes{40, 0, 1, 0, 5, 0x80, 1, 0, 1, 0, 0, 0},
         DecodeResult::Malformed},
        {"shorter than a header", Bytes{8, 0, 1, 0, 5, 0x80, 1, 0}, DecodeResult::Malformed},
    };
    MessageDecoder decoder;
    for (const Case& c : cases) {
        ReceivedMessage decoded;
        std::string error;
        EXPECT_EQ(decoder.decode(c.body, decoded, error), c.want) << c.what << ": " << error;
    }
}

TEST(OutMessage, EncodesWithTheLibraryAndDescribesInOneLine) {
    OutMessage ind(CAPI_INFO, kInd, 0x101);
    ind.fields().InfoNumber = 0x8001;
    ind.setStruct(&_cmsg::InfoElement, "");
    const Bytes bytes = ind.encode(3, 0x42);
    EXPECT_EQ(bytes, (Bytes{15, 0, 3, 0, 0x08, 0x82, 0x42, 0, 1, 1, 0, 0, 1, 0x80, 0}));
    EXPECT_EQ(describeMessage(bytes.data()),
              "INFO_IND ID=003 #0x0042 LEN=0015 | Controller/PLCI/NCCI = 0x101 | "
              "InfoNumber = 0x8001 | InfoElement = default");
}

}  // namespace
}  // namespace isdnsim
