// The simulator's messages: compounds of the first CAPI 2.0 edition are completed, messages
// whose parameters do not fit are told apart from good ones, and what is sent and read
// agrees with the Linux CAPI library's own coder.

#include <capiutils.h>
#include <gtest/gtest.h>

#include <functional>

#include "tools/isdnsim/capi_message.h"
#include "tools/isdnsim/compound_fix.h"

namespace isdnsim {
namespace {

// Builds a frame with application id 1, message number 7 and address 1 in its twelve-byte header,
// then the parameters. Only the low length byte is filled in, so parameters may take at most 243
// bytes; the 14 bytes of the LISTEN_REQ below give a length of 26.
Bytes message(std::uint8_t command, std::uint8_t subcommand, const Bytes& parameters) {
    Bytes m = {0, 0, 1, 0, command, subcommand, 7, 0, 1, 0, 0, 0};
    m.insert(m.end(), parameters.begin(), parameters.end());
    m[0] = static_cast<std::uint8_t>(m.size());
    return m;
}

// The B protocol's length of 9 covers three words and three empty configurations, 6 + 3 bytes. The
// global configuration would be a seventh member; a decoder that looked for it without completing
// the compound would run on into the BC that follows.
TEST(CompoundFix, FirstEditionConnectRequestDecodes) {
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
    // The literal is split because a hex escape takes every hex digit after it: the digits of the
    // number would otherwise join the 0x80.
    EXPECT_EQ(structContents(decoded.cmsg.CalledPartyNumber),
              "\x80"
              "100");
    EXPECT_EQ(decoded.cmsg.B1protocol, 1);
    EXPECT_EQ(decoded.cmsg.B2protocol, 1);
    EXPECT_EQ(decoded.cmsg.B3protocol, 0);
    EXPECT_EQ(structContents(decoded.cmsg.BC), "") << "BC must not be read as a member";
    // The struct is present with a length of 4, so it reads as composed of members although each
    // of them is empty; a zero length would read as CAPI_DEFAULT.
    EXPECT_EQ(decoded.cmsg.AdditionalInfo, CAPI_COMPOSE);
}

TEST(CompoundFix, MembersThatOverrunTheirCompoundAreRefused) {
    struct Case {
        const char* what;
        Bytes parameters;
    };
    // In the first case the three words use 6 of the 9 bytes, and the first configuration then
    // claims 5 where 2 remain. In the second, 2 bytes cannot hold 6 bytes of words. In the third,
    // 40 bytes are claimed and 2 follow.
    const Case cases[] = {
        {"B protocol member longer than the compound", {9, 1, 0, 1, 0, 0, 0, 5, 0, 0}},
        {"B protocol too short for its words", {2, 1, 0}},
        {"compound longer than the message", {40, 1, 0}},
    };
    for (const Case& c : cases) {
        // SELECT_B_PROTOCOL_REQ has the B protocol as its only parameter, so the compound under
        // test starts right after the header.
        const Bytes m = message(CAPI_SELECT_B_PROTOCOL, kReq, c.parameters);
        Bytes out;
        std::string error;
        EXPECT_FALSE(completeCompounds(m.data(), m.size(), out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// BadCoding is for a known message whose parameters do not fit. Malformed is for a frame that
// cannot be taken as a message at all: an unknown command or subcommand, a wrong length or missing
// data.
TEST(MessageDecoder, SortsFramesIntoGoodBadCodingAndMalformed) {
    struct Case {
        const char* what;
        Bytes body;
        DecodeResult want;
    };
    // The parameters are a four-byte data pointer, data length 100, handle 1 and flags 0. The
    // frame ends there, without the 100 bytes it announces.
    Bytes truncatedData = message(CAPI_DATA_B3, kReq, {0, 0, 0, 0, 100, 0, 1, 0, 0, 0});
    // A complete LISTEN_REQ has three four-byte masks and two empty structs, 14 bytes; the second
    // case drops the two struct bytes and keeps 12.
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
    // One decoder serves all the frames, so a refused frame must not affect the result of the
    // next.
    MessageDecoder decoder;
    for (const Case& c : cases) {
        ReceivedMessage decoded;
        std::string error;
        EXPECT_EQ(decoder.decode(c.body, decoded, error), c.want) << c.what << ": " << error;
    }
}

// The simulator codes with the telephone's coder and never loads the Linux CAPI library; what
// it sends is what the library's own coder makes of the same fields, and what it reads of a
// message the library's decoder reads too.
TEST(OutMessage, EncodesAndDecodesAsTheLinuxCapiLibrary) {
    struct Case {
        const char* what;
        std::function<OutMessage()> make;
    };
    const Case cases[] = {
        {"INFO_IND with an empty struct",
         [] {
             OutMessage m(CAPI_INFO, kInd, 0x101);
             m.fields().InfoNumber = 0x8001;
             m.setStruct(&_cmsg::InfoElement, "");
             return m;
         }},
        {"CONNECT_IND with numbers and B channel",
         [] {
             OutMessage m(CAPI_CONNECT, kInd, 0x10101);
             m.fields().CIPValue = 16;
             // Split for the same reason as above: the digits of the number must not run into the
             // hex escape.
             m.setStruct(&_cmsg::CalledPartyNumber,
                         "\x80"
                         "5551");
             m.setStruct(&_cmsg::CallingPartyNumber,
                         "\x01\x80"
                         "030123");
             m.setStruct(&_cmsg::BC, "\x80\x90\xa3");
             // One zero byte is the contents here, not an empty struct. A plain "\0" literal
             // converted to a string would come out empty.
             m.setStruct(&_cmsg::BChannelinformation, std::string(1, '\0'));
             return m;
         }},
        {"FACILITY_IND with a long struct",
         [] {
             OutMessage m(CAPI_FACILITY, kInd, 0x10101);
             m.fields().FacilitySelector = 3;
             // 300 bytes do not fit a single length byte, so this case covers the long form with
             // its 0xFF mark and two-byte length.
             m.setStruct(&_cmsg::FacilityIndicationParameter, std::string(300, '\x42'));
             return m;
         }},
        {"CONNECT_CONF",
         [] {
             OutMessage m(CAPI_CONNECT, kConf, 0x10101);
             m.fields().Info = 0x2002;
             return m;
         }},
        {"DISCONNECT_IND",
         [] {
             OutMessage m(CAPI_DISCONNECT, kInd, 0x10101);
             m.fields().Reason = 0x3491;
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutMessage out = c.make();
        const Bytes ours = out.encode(3, 0x42);
        ASSERT_GE(ours.size(), 12u);
        _cmsg fields = out.fields();
        // encode takes the application id and message number as arguments, so the copy given to
        // the library's coder needs the same two values for the bytes to match.
        fields.ApplId = 3;
        fields.Messagenumber = 0x42;
        std::uint8_t theirs[4096] = {};
        capi_cmsg2message(&fields, theirs);
        // The library writes into a larger buffer, so only the bytes counted by its own length
        // field are compared.
        EXPECT_EQ(ours, Bytes(theirs, theirs + readLe16(theirs)));

        // Read back by both decoders.
        const Bytes& request = ours;
        MessageDecoder decoder;
        ReceivedMessage decoded;
        std::string error;
        ASSERT_EQ(decoder.decode(request, decoded, error), DecodeResult::Ok) << error;
        _cmsg library{};
        // The library's decoder takes a writable buffer and leaves struct pointers into it, so
        // this copy has to live until the comparisons below are done.
        Bytes copy = request;
        capi_message2cmsg(&library, copy.data());
        // Every case goes through all these comparisons, so the decoders must also agree on fields
        // a message does not carry, such as CIPValue in DISCONNECT_IND.
        EXPECT_EQ(decoded.cmsg.Command, library.Command);
        EXPECT_EQ(decoded.cmsg.adr.adrController, library.adr.adrController);
        EXPECT_EQ(decoded.cmsg.CIPValue, library.CIPValue);
        EXPECT_EQ(decoded.cmsg.Reason, library.Reason);
        EXPECT_EQ(decoded.cmsg.FacilitySelector, library.FacilitySelector);
        EXPECT_EQ(structContents(decoded.cmsg.CalledPartyNumber),
                  structContents(library.CalledPartyNumber));
        EXPECT_EQ(structContents(decoded.cmsg.CallingPartyNumber),
                  structContents(library.CallingPartyNumber));
        EXPECT_EQ(structContents(decoded.cmsg.BC), structContents(library.BC));
        EXPECT_EQ(structContents(decoded.cmsg.FacilityRequestParameter),
                  structContents(library.FacilityRequestParameter));
    }
}

TEST(OutMessage, IsDescribedInOneLine) {
    OutMessage ind(CAPI_INFO, kInd, 0x101);
    ind.fields().InfoNumber = 0x8001;
    ind.setStruct(&_cmsg::InfoElement, "");
    const Bytes bytes = ind.encode(3, 0x42);
    // The length of 15 is the twelve-byte header, two bytes of InfoNumber and one zero byte for
    // the empty struct. Words are little-endian: 0x8001 is sent as 01 80, and address 0x101 as 01
    // 01 00 00.
    EXPECT_EQ(bytes, (Bytes{15, 0, 3, 0, 0x08, 0x82, 0x42, 0, 1, 1, 0, 0, 1, 0x80, 0}));
    // LEN is printed in decimal, while the message number, address and InfoNumber are in hex. An
    // empty struct is shown as "default".
    EXPECT_EQ(describeMessage(bytes.data()),
              "INFO_IND ID=003 #0x0042 LEN=0015 | Controller/PLCI/NCCI = 0x101 | "
              "InfoNumber = 0x8001 | InfoElement = default");
}

}  // namespace
}  // namespace isdnsim
