// The coders of the messages that carry structs (the call control) against the walk over the
// parameter table: the same bytes, the same length and the same fault for every buffer size,
// for structs that do not match their prefix, for compounds and messages too long for the
// short prefix or the 16-bit length.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"
#include "tests/capi/coding/library_coder.h"

namespace korvane {
namespace {

using namespace testing;

Bytes structOf(size_t dataLength, uint8_t fill) {
    Bytes s;
    if (dataLength < 255) {
        s.push_back(static_cast<uint8_t>(dataLength));
    } else {
        s = {0xFF, static_cast<uint8_t>(dataLength), static_cast<uint8_t>(dataLength >> 8)};
    }
    s.resize(s.size() + dataLength, fill);
    return s;
}

// Encodes with both coders into buffers of the given size; status, length and bytes agree.
void expectBothAgree(const TCapiMessageRecord& record, size_t bufferSize,
                     const std::string& where) {
    Bytes fastBuffer(bufferSize, 0xEE);
    Bytes tableBuffer(bufferSize, 0xEE);
    TCapiMessageRecord fast = record;
    TCapiMessageRecord byTable = record;
    const CapiCodingStatus status = CapiRecordToMessage(fast, fastBuffer);
    ASSERT_EQ(status, CapiRecordToMessageByTable(byTable, tableBuffer))
        << where << ": " << CapiCodingStatusText(status);
    ASSERT_EQ(fast.Length, byTable.Length) << where;
    ASSERT_EQ(fast.Message.size(), byTable.Message.size()) << where;
    if (status == CapiCodingStatus::Ok) {
        ASSERT_EQ(fast.Message.data(), fastBuffer.data()) << where;
        ASSERT_EQ(hex(fast.Message), hex(byTable.Message)) << where;
        ASSERT_EQ(fast.Length, CapiEncodedLength(record)) << where;
    } else {
        ASSERT_EQ(fast.Length, 0u) << where;
        if (bufferSize > 0) {
            ASSERT_EQ(fastBuffer[0], 0xEE) << where << ": no length written";
        }
    }
}

// Every buffer size from none to a few bytes past the message.
void expectAgreeAtEverySize(const TCapiMessageRecord& record, const std::string& what) {
    const size_t length = CapiEncodedLength(record);
    ASSERT_GT(length, 0u) << what;
    for (size_t size = 0; size <= length + 2; ++size) {
        expectBothAgree(record, size, what + " in " + std::to_string(size) + " bytes");
    }
}

struct Structs {
    Bytes called = structOf(10, '3');
    Bytes calling = structOf(11, '0');
    Bytes bc = structOf(3, 0x80);
    Bytes config = structOf(6, 1);
    Bytes uus = structOf(30, 'u');
    Bytes keypad = structOf(4, '*');
};

// CONNECT_REQ with every struct set, its compounds in the mode given.
TCapiMessageRecord connectReq(const Structs& s, uint8_t bProtocol, uint8_t additionalInfo) {
    TCapiMessageRecord r;
    CapiFillHeader(r, 3, kCommandConnect, kCapiReq, 0x1234, 0x81);
    r.CIPValue = 16;
    r.CalledPartyNumber = s.called;
    r.CallingPartyNumber = s.calling;
    r.BC = s.bc;
    r.BProtocol = bProtocol;
    r.B1protocol = 1;
    r.B2protocol = 2;
    r.B3protocol = 3;
    r.B1configuration = s.config;
    r.B3configuration = s.config;
    r.AdditionalInfo = additionalInfo;
    r.Keypadfacility = s.keypad;
    r.Useruserdata = s.uus;
    return r;
}

TEST(CapiStructLayout, EveryCompoundModeAtEveryBufferSize) {
    const Structs s;
    // Any mode but the default composes, as the table walk reads it.
    const uint8_t modes[] = {kCapiCompose, kCapiDefault, 7};
    for (uint8_t bProtocol : modes) {
        for (uint8_t additionalInfo : modes) {
            expectAgreeAtEverySize(connectReq(s, bProtocol, additionalInfo),
                                   "CONNECT_REQ B protocol " + std::to_string(bProtocol) +
                                       ", additional info " + std::to_string(additionalInfo));
        }
    }
}

TEST(CapiStructLayout, EveryCallControlMessageAtEveryBufferSize) {
    const Structs s;
    for (int index : tableMessages()) {
        const auto [command, subcommand] = commandOf(index);
        TCapiMessageRecord r;
        CapiFillHeader(r, 1, command, subcommand, 2, 0x10101);
        for (uint8_t p : CapiMessageParameters(index)) {
            if (CapiParameterTable(p).type == CapiParameterType::Struct) {
                CapiSetParameterStruct(r, p, s.uus);
            } else if (p != kCapiAddress) {
                CapiSetParameterNumber(r, p, 0x0102);
            }
        }
        expectAgreeAtEverySize(r, std::string(CapiMessageName(index)));
    }
}

// A struct shorter than its prefix says, in each place a struct can stand: before and inside
// the B protocol, inside the additional info, last; with room and without.
TEST(CapiStructLayout, BadStructInEveryPlace) {
    const Structs s;
    const Bytes bad = {9, 'a', 'b'};
    const Bytes badLong = {0xFF, 0x00};
    for (const Bytes* broken : {&bad, &badLong}) {
        for (uint8_t p : {kCapiCalledPartyNumber, kCapiB1configuration, kCapiGlobalconfiguration,
                          kCapiHLC, kCapiBChannelinformation, kCapiSendingComplete}) {
            TCapiMessageRecord r = connectReq(s, kCapiCompose, kCapiCompose);
            CapiSetParameterStruct(r, p, *broken);
            const std::string where = "bad " + std::string(CapiParameterTable(p).name);
            for (size_t size : {size_t{0}, size_t{8}, size_t{40}, size_t{100}, size_t{2048}}) {
                expectBothAgree(r, size, where + " in " + std::to_string(size) + " bytes");
            }
            TCapiMessageRecord fast = r;
            Bytes buffer(2048);
            EXPECT_EQ(CapiRecordToMessage(fast, buffer), CapiCodingStatus::BadStruct) << where;
        }
    }
}

// A compound of 255 bytes or more takes the long prefix; its members move behind it.
TEST(CapiStructLayout, CompoundsAroundTheLongPrefix) {
    const Structs s;
    // Besides the user-user data's contents the additional info holds nine bytes: the
    // prefix of the data, three empty members and the keypad's five bytes.
    for (size_t compoundLength :
         {size_t{9}, size_t{200}, size_t{254}, size_t{255}, size_t{256}, size_t{600}}) {
        const size_t uusLength = compoundLength - 9 - (compoundLength - 9 < 255 ? 0 : 2);
        const Bytes uus = structOf(uusLength, 'x');
        TCapiMessageRecord r = connectReq(s, kCapiCompose, kCapiCompose);
        r.Useruserdata = uus;
        const std::string what =
            "CONNECT_REQ with additional info of " + std::to_string(compoundLength) + " bytes";
        expectAgreeAtEverySize(r, what);
        Bytes buffer(2048);
        ASSERT_EQ(CapiRecordToMessage(r, buffer), CapiCodingStatus::Ok) << what;
        // The additional info is the message's last parameter.
        const size_t prefix = compoundLength < 255 ? 1 : 3;
        const std::span<const uint8_t> compound = r.Message.last(prefix + compoundLength);
        if (prefix == 1) {
            EXPECT_EQ(compound[0], compoundLength) << what;
        } else {
            EXPECT_EQ(hex(compound.first(3)), hex(Bytes{0xFF, static_cast<uint8_t>(compoundLength),
                                                        static_cast<uint8_t>(compoundLength >> 8)}))
                << what;
        }
    }
}

// Messages and compounds past the 16-bit length are refused as the table walk refuses them.
TEST(CapiStructLayout, MessagesPastTheSixteenBitLength) {
    const Bytes big = structOf(40000, 'b');
    const Bytes nearlyAll = structOf(0xFFFF - 8 - 4 - 2 - 3, 'n');
    struct Case {
        const char* what;
        uint8_t command;
        uint8_t parameterA;
        uint8_t parameterB;
        const Bytes* structA;
        const Bytes* structB;
    };
    const Case cases[] = {
        {"two large numbers", kCommandConnect, kCapiCalledPartyNumber, kCapiCallingPartyNumber,
         &big, &big},
        {"a compound past 65535 bytes", kCommandConnect, kCapiKeypadfacility, kCapiUseruserdata,
         &big, &big},
        {"a FACILITY_REQ of exactly 65535 bytes", kCommandFacility, kCapiFacilityRequestParameter,
         kCapiFacilityRequestParameter, &nearlyAll, &nearlyAll},
    };
    for (const Case& c : cases) {
        TCapiMessageRecord r;
        CapiFillHeader(r, 1, c.command, kCapiReq, 1, 1);
        CapiSetParameterStruct(r, c.parameterA, *c.structA);
        CapiSetParameterStruct(r, c.parameterB, *c.structB);
        for (size_t size : {size_t{1000}, size_t{0xFFFF}, size_t{0x20000}}) {
            expectBothAgree(r, size, std::string(c.what) + " in " + std::to_string(size));
        }
    }
}

}  // namespace
}  // namespace korvane
