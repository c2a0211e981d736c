/*
 * Exercises the coder that turns a TCapiMessageRecord into CAPI message bytes and back. Tests fill
 * a record with CapiFillHeader, set fields, encode it and compare bytes, or decode hand-written
 * bytes and check fields and status. Decoded structs and B3 data are views, not copies, so each
 * byte buffer has to outlive the record that refers to it. Expected bytes count from the start of
 * the message: 8 header bytes, the 4-byte address, then parameters from byte 12, with numbers low
 * byte first.
 */
#include "capi/coding/capi_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "capi/coding/capi_trace_text.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the record by reference because the encoder stores the message length in it, and that
// length then trims the buffer. A failed encoding sets Length to 0, so the caller gets an empty
// vector as well as the failed expectation.
Bytes encode(TCapiMessageRecord& record, size_t capacity = 2048) {
    Bytes buffer(capacity);
    EXPECT_EQ(CapiRecordToMessage(record, buffer), CapiCodingStatus::Ok);
    buffer.resize(record.Length);
    return buffer;
}

// A DATA_B3 message of application 3, number 9, on NCCI 0x10101, naming the given data.
Bytes dataB3Message(uint8_t subcommand, std::span<const uint8_t> data, uint16_t handle) {
    // The message holds the address of the data and not the data itself, so the caller's array has
    // to stay alive for as long as the result is decoded or compared.
    TCapiMessageRecord r;
    CapiFillHeader(r, 3, 0x86, subcommand, 9, 0x10101);
    r.Data = data.data();
    r.DataLength = static_cast<uint16_t>(data.size());
    r.DataHandle = handle;
    return encode(r);
}

// Skips the 8 header bytes and the 4 address bytes; the message must hold at least those 12, or
// the iterators run past its end.
Bytes params(const Bytes& message) {
    return Bytes(message.begin() + 12, message.end());
}

TEST(CapiCommandIndex, FollowsTheIndexRule) {
    struct Case {
        uint8_t command, subcommand;
        int index;
    };
    // Successive subcommands of one command lie 18 rows apart, as the 0xFF cases show: 24, 42, 60,
    // 78.
    const Case cases[] = {{0x41, 0x80, 10}, {0x86, 0x82, 51}, {0xFF, 0x80, 24}, {0xFF, 0x81, 42},
                          {0xFF, 0x82, 60}, {0xFF, 0x83, 78}, {0x02, 0x80, 2},  {0x88, 0x83, 71}};
    for (const Case& c : cases) {
        EXPECT_EQ(CapiCommandIndex(c.command, c.subcommand), c.index)
            << std::hex << int{c.command} << " " << int{c.subcommand};
    }
}

// Walks all 65536 pairs of command and subcommand, because the index is used to address a table
// and a received message can carry any byte in either place.
TEST(CapiCommandIndex, IsBoundedForEveryCommandByte) {
    int messages = 0;
    for (int command = 0; command <= 0xFF; ++command) {
        for (int subcommand = 0; subcommand <= 0xFF; ++subcommand) {
            const int index =
                CapiCommandIndex(static_cast<uint8_t>(command), static_cast<uint8_t>(subcommand));
            ASSERT_GE(index, -1);
            ASSERT_LT(index, kCapiMessageTableSize);
            if (index >= 0) {
                ++messages;
                EXPECT_FALSE(CapiMessageName(index).empty());
            }
        }
    }
    // A pair that strayed onto another message's row would still pass the range and name checks
    // above; the exact count is what exposes it.
    EXPECT_EQ(messages, 48);
    // Command 0x10 would land on RESET_B3_REQ's row, 0x06 on an empty one.
    EXPECT_EQ(CapiCommandIndex(0x10, 0x80), -1);
    EXPECT_EQ(CapiCommandIndex(0x06, 0x80), -1);
    // 0x83 is the last subcommand, so 0x84 has no row even for a command that is known.
    EXPECT_EQ(CapiCommandIndex(0x02, 0x84), -1);
}

TEST(CapiRecordToMessage, DefaultCompoundsAreSingleZeroBytes) {
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x02, kCapiReq, 7, 1);
    r.BProtocol = kCapiDefault;
    r.AdditionalInfo = kCapiDefault;
    r.B1protocol = 9;  // members of a default compound are not sent
    const Bytes m = encode(r);
    // CIPValue, four empty structs, BProtocol, BC, LLC, HLC, AdditionalInfo.
    EXPECT_EQ(params(m), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 12 bytes of header and address plus 11 parameter bytes give 23, in the message's own length
    // field as in the record.
    EXPECT_EQ(m[0], 23);
    EXPECT_EQ(r.Length, 23u);
}

TEST(CapiRecordToMessage, ComposedAdditionalInfoOfEmptyMembers) {
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x02, kCapiResp, 7, 0x101);
    r.BProtocol = kCapiDefault;
    const Bytes m = encode(r);
    // Reject, BProtocol, ConnectedNumber, ConnectedSubaddress, LLC, then AdditionalInfo
    // with its five members (Sending complete being the fifth, as CAPI 2.0 defines it).
    EXPECT_EQ(params(m), (Bytes{0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0}));
}

TEST(CapiRecordToMessage, LongCompoundGetsTheLongPrefix) {
    Bytes uus = {0xFF, 0x25, 0x01};  // 293 data bytes: the members come to 300 bytes
    // The length after the 0xFF is 0x0125, low byte first, which is 293. The struct takes 3 + 293
    // = 296 bytes, and the four other members are empty at one byte each, which makes the 300.
    uus.resize(3 + 293, 'x');
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x01, kCapiReq, 7, 1);
    r.Useruserdata = uus;
    const Bytes m = encode(r);
    // Address and header take 12 bytes, the compound's long prefix 3 and its members 300. The
    // prefix is checked below as 0xFF followed by 300 = 0x012C, low byte first.
    ASSERT_EQ(m.size(), 12u + 3u + 300u);
    EXPECT_EQ(m[12], 0xFF);
    EXPECT_EQ(m[13], 0x2C);
    EXPECT_EQ(m[14], 0x01);
    EXPECT_EQ(m[15], 0);  // BChannelinformation
    // Byte 16 is the empty Keypadfacility, so the user data, with a long prefix of its own, begins
    // at byte 17.
    EXPECT_EQ(m[17], 0xFF);
    EXPECT_EQ(m.back(), 0);  // SendingComplete
    TCapiMessageRecord back;
    ASSERT_EQ(CapiMessageToRecord(back, m), CapiCodingStatus::Ok);
    EXPECT_EQ(back.Useruserdata.size(), uus.size());
}

TEST(CapiRecordToMessage, DataB3CarriesTheSixtyFourBitPointer) {
    const uint8_t voice[4] = {1, 2, 3, 4};
    const Bytes m = dataB3Message(kCapiReq, voice, 5);
    if (sizeof(void*) != 8) {
        GTEST_SKIP() << "Data64 is used on 64-bit systems only";
    }
    ASSERT_EQ(m.size(), 30u);
    // The 32-bit data field cannot hold the address and is sent as zero; the full pointer follows
    // the flags, in bytes 22 to 29.
    EXPECT_EQ((Bytes{m.begin() + 12, m.begin() + 16}), (Bytes{0, 0, 0, 0}));
    uint64_t pointer = 0;
    // The pointer is stored low byte first, so the loop starts at its top byte, 29, and shifts
    // down to byte 22.
    for (int i = 7; i >= 0; --i) {
        pointer = (pointer << 8) | m[22 + static_cast<size_t>(i)];
    }
    EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(voice));
    TCapiMessageRecord back;
    ASSERT_EQ(CapiMessageToRecord(back, m), CapiCodingStatus::Ok);
    // Compares addresses, not contents: decoding hands back the sender's own array.
    EXPECT_EQ(back.Data, voice);
}

// The receive path reads a DATA_B3_IND's data without the full decode: whatever the
// message's shape, it must name exactly the bytes the full decode names.
TEST(CapiDataB3IndData, NamesTheBytesTheFullDecodeNames) {
    const uint8_t voice[6] = {1, 2, 3, 4, 5, 6};
    const Bytes whole = dataB3Message(kCapiInd, voice, 2);
    // Rewrites only the length field and leaves the bytes alone, so the declared length and the
    // real size can be made to disagree.
    const auto withLength = [](Bytes m, size_t declared) {
        m[0] = static_cast<uint8_t>(declared);
        m[1] = static_cast<uint8_t>(declared >> 8);
        return m;
    };
    const auto patched = [&](size_t at, uint8_t value) {
        Bytes m = whole;
        m[at] = value;
        return m;
    };
    // Clears both places that can carry the address. The 64-bit one exists only in a 30-byte
    // message, hence the size check before touching bytes 22 to 29.
    Bytes noPointer = whole;
    std::fill(noPointer.begin() + 12, noPointer.begin() + 16, 0);
    if (noPointer.size() >= 30) {
        std::fill(noPointer.begin() + 22, noPointer.begin() + 30, 0);
    }
    Bytes longer = whole;
    longer.resize(whole.size() + 5, 0xEE);
    struct Case {
        const char* name;
        Bytes message;
    };
    // Offsets follow the DATA_B3 layout: subcommand at byte 5, data length at 16, 64-bit pointer
    // at 22. In a 30-byte message a declared length of 26 therefore ends in the middle of the
    // pointer.
    const Case cases[] = {
        {"whole", whole},
        {"no data length", patched(16, 0)},
        {"no pointer", noPointer},
        {"without the 64-bit pointer", withLength(Bytes(whole.begin(), whole.begin() + 22), 22)},
        {"cut short of its length", Bytes(whole.begin(), whole.end() - 1)},
        {"length short of its bytes", withLength(whole, 26)},
        {"bytes after its length", longer},
        {"a confirmation", patched(5, kCapiConf)},
        {"a request", patched(5, kCapiReq)},
        {"only a header", withLength(Bytes(whole.begin(), whole.begin() + 8), 8)},
        {"less than a header", Bytes(whole.begin(), whole.begin() + 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCapiMessageRecord decoded;
        // The full decode serves as the reference. Data counts as named only if decoding succeeds,
        // the message is a DATA_B3_IND and the pointer is not null; otherwise the quick reader has
        // to return a null, empty span.
        const bool ok = CapiMessageToRecord(decoded, c.message) == CapiCodingStatus::Ok &&
                        decoded.Command == 0x86 && decoded.Subcommand == kCapiInd &&
                        decoded.Data != nullptr;
        const std::span<const uint8_t> data = CapiDataB3IndData(c.message);
        EXPECT_EQ(data.data(), ok ? decoded.Data : nullptr);
        EXPECT_EQ(data.size(), ok ? decoded.DataLength : 0u);
    }
    // The loop would also pass if both readers always found nothing, so the intact message is
    // pinned to the real array and its 6 bytes.
    EXPECT_EQ(CapiDataB3IndData(whole).data(), voice);
    EXPECT_EQ(CapiDataB3IndData(whole).size(), 6u);
}

TEST(CapiRecordToMessage, RefusesWhatDoesNotFitInsteadOfCuttingIt) {
    // The struct takes 201 bytes, so the message needs 12 + 201 = 213 and cannot fit the 100-byte
    // buffer. The 0xEE fill shows whether the length field was touched.
    Bytes ncpi = {200};
    ncpi.resize(201, 'n');
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x82, kCapiReq, 1, 0x101);
    r.NCPI = ncpi;
    Bytes buffer(100, 0xEE);
    EXPECT_EQ(CapiRecordToMessage(r, buffer), CapiCodingStatus::BufferTooSmall);
    EXPECT_EQ(r.Length, 0u);
    EXPECT_EQ(buffer[0], 0xEE) << "no length was written";

    // The prefix claims 9 bytes and one follows. The buffer is now large enough, so the status can
    // only come from the struct. CapiEncodedLength reports the same fault as 0.
    const Bytes bad = {0x09, 'a'};
    r.NCPI = bad;
    buffer.assign(2048, 0);
    EXPECT_EQ(CapiRecordToMessage(r, buffer), CapiCodingStatus::BadStruct);
    EXPECT_EQ(CapiEncodedLength(r), 0u);

    // NCPI is still broken here, so the result also shows that an unknown message is reported
    // ahead of a bad struct.
    r.Command = 0x06;
    EXPECT_EQ(CapiRecordToMessage(r, buffer), CapiCodingStatus::UnknownMessage);
    EXPECT_FALSE(CapiCodingStatusText(CapiCodingStatus::BufferTooSmall).empty());
}

TEST(CapiRecordToMessage, MessagesOfNumbersFitABufferOfTheirExactLength) {
    TCapiMessageRecord r;
    CapiFillHeader(r, 2, 0x86, kCapiResp, 9, 0x10101);
    r.DataHandle = 0x1234;
    // Twelve bytes of header and address plus the 2-byte handle make 14. That exact size must
    // succeed and 13 must fail, which catches a bounds check that is off by one either way.
    const Bytes want = {14, 0, 2, 0, 0x86, 0x83, 9, 0, 1, 1, 1, 0, 0x34, 0x12};
    EXPECT_EQ(encode(r, 14), want);
    EXPECT_EQ(encode(r, 100), want);
    Bytes small(13);
    EXPECT_EQ(CapiRecordToMessage(r, small), CapiCodingStatus::BufferTooSmall);
    EXPECT_EQ(r.Length, 0u);
}

TEST(CapiRecordToMessage, EncodedLengthAgreesWithTheEncoder) {
    // A struct of 259 bytes, used both as a plain parameter and inside the additional info. There
    // it joins four empty members, 263 bytes in all, so the compound needs a long prefix too and
    // the length calculation has to count both.
    Bytes big = {0xFF, 0x00, 0x01};
    big.resize(3 + 256, 'b');
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x02, kCapiReq, 1, 1);
    r.CalledPartyNumber = big;
    r.Useruserdata = big;
    EXPECT_EQ(CapiEncodedLength(r), encode(r).size());
}

TEST(CapiMessageToRecord, DisconnectB3IndReadsReasonAndRefersToNcpi) {
    // The 17 bytes are 12 of header and address, the reason 01 33, read as 0x3301, and an NCPI of
    // 3 bytes with its prefix.
    const Bytes m = {17, 0, 1, 0, 0x84, 0x82, 3, 0, 0x01, 0x01, 0x01, 0, 0x01, 0x33, 2, 'o', 'k'};
    TCapiMessageRecord r;
    ASSERT_EQ(CapiMessageToRecord(r, m), CapiCodingStatus::Ok);
    EXPECT_EQ(r.Reason_B3, 0x3301);
    // The NCPI view includes the prefix byte and points into m itself.
    EXPECT_EQ(r.NCPI.data(), m.data() + 14);
    EXPECT_EQ(r.NCPI.size(), 3u);
    EXPECT_EQ(r.Address, 0x010101u);
    EXPECT_EQ(r.Messagenumber, 3);
    EXPECT_EQ(r.Length, 17u);
}

TEST(CapiMessageToRecord, StructOverrunningTheMessageLeavesTheLaterFieldsEmpty) {
    // CONNECT_IND whose called party number claims 40 bytes.
    Bytes m = {0, 0, 1, 0, 0x02, 0x82, 1, 0, 0x01, 0x01, 0, 0, 0x10, 0, 40, 0x81, '1', '2', 3};
    m[0] = static_cast<uint8_t>(m.size());
    TCapiMessageRecord r;
    EXPECT_EQ(CapiMessageToRecord(r, m), CapiCodingStatus::Truncated);
    // What was read before the fault is kept.
    EXPECT_EQ(r.CIPValue, 0x10);
    EXPECT_TRUE(r.CalledPartyNumber.empty());
    EXPECT_TRUE(r.CallingPartyNumber.empty());
    EXPECT_EQ(r.AdditionalInfo, kCapiCompose);
}

TEST(CapiMessageToRecord, NeverReadsPastTheGivenBytesOrTheLengthField) {
    // A DISCONNECT_IND whose only parameter is the reason in bytes 12 and 13. Cut to 13 bytes it
    // still holds half of it, and that half must not show up in Reason.
    const Bytes full = {14, 0, 1, 0, 0x04, 0x82, 1, 0, 0x01, 0x01, 0, 0, 0x90, 0x34};
    for (size_t n = 0; n < full.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past it.
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        TCapiMessageRecord r;
        EXPECT_EQ(CapiMessageToRecord(r, cut), CapiCodingStatus::Truncated) << n;
        EXPECT_EQ(r.Reason, 0) << n;
    }
    // The message's own length field bounds the decoder even when more bytes follow.
    Bytes shortLength = full;
    // 15 bytes are present but 13 are declared, so the second reason byte is there in memory and
    // still out of bounds.
    shortLength[0] = 13;
    shortLength.push_back(0x77);
    TCapiMessageRecord r;
    EXPECT_EQ(CapiMessageToRecord(r, shortLength), CapiCodingStatus::Truncated);
    EXPECT_EQ(r.Reason, 0);
    // The same record is decoded into again, so nothing from the failed attempt may linger.
    ASSERT_EQ(CapiMessageToRecord(r, full), CapiCodingStatus::Ok);
    EXPECT_EQ(r.Reason, 0x3490);
}

TEST(CapiMessageToRecord, UnknownCommandKeepsOnlyTheHeader) {
    // Bytes 8 to 11 are not taken over as an address: for an unknown command, Address counts as a
    // parameter and stays 0.
    const Bytes m = {16, 0, 1, 0, 0x10, 0x80, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    TCapiMessageRecord r;
    EXPECT_EQ(CapiMessageToRecord(r, m), CapiCodingStatus::UnknownMessage);
    EXPECT_EQ(r.Command, 0x10);
    EXPECT_EQ(r.Messagenumber, 4);
    EXPECT_EQ(r.Address, 0u);
}

TEST(CapiMessageToRecord, CompoundIsReadWithinItsOwnLength) {
    // SELECT_B_PROTOCOL_REQ whose B protocol has a member we do not know after the global
    // configuration, and a CONNECT_RESP whose B protocol stops after B3protocol.
    const Bytes select = {0, 0, 1, 0, 0x41, 0x80, 1, 0, 1, 0, 0, 0,  12,
                          1, 0, 1, 0, 0,    0,    0, 0, 0, 0, 1, 'z'};
    Bytes m = select;
    m[0] = static_cast<uint8_t>(m.size());
    TCapiMessageRecord r;
    ASSERT_EQ(CapiMessageToRecord(r, m), CapiCodingStatus::Ok);
    EXPECT_EQ(r.B1protocol, 1);
    EXPECT_EQ(r.B2protocol, 1);
    EXPECT_EQ(r.Length, m.size());

    // This B protocol is 6 bytes, just the three words. The 2 after it belongs to ConnectedNumber;
    // a decoder ignoring the compound's end would take it for B1configuration and shift everything
    // behind it.
    Bytes resp = {0, 0, 1, 0, 0x02, 0x83, 1, 0, 1,   0,   0, 0, 0, 0,
                  6, 1, 0, 1, 0,    0,    0, 2, '1', '2', 0, 0, 0};
    resp[0] = static_cast<uint8_t>(resp.size());
    ASSERT_EQ(CapiMessageToRecord(r, resp), CapiCodingStatus::Ok);
    EXPECT_EQ(r.B3protocol, 0);
    EXPECT_TRUE(r.B1configuration.empty());
    ASSERT_EQ(r.ConnectedNumber.size(), 3u);
    EXPECT_EQ(r.ConnectedNumber[1], '1');
}

TEST(CapiMessageTraceText, ShowsTheHeadAndOneLinePerParameter) {
    const Bytes called = {3, 0x81, '1', '2'};
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x02, kCapiReq, 0x2A, 1);
    r.CalledPartyNumber = called;
    r.BProtocol = kCapiDefault;
    std::string text;
    // The record was never encoded, so LEN is worked out for the trace: 12 + 2 for CIPValue + 4
    // for the called number + 8 empty or default parameters + 5 for the composed additional info =
    // 31.
    CapiMessageTraceText(r, text, "\n", CapiTraceTime{9, 5, 7, 42});
    const std::string want =
        "\nCONNECT_REQ                ID=001 #0x002a LEN=0031     09:05:07:042\n"
        "  Controller/PLCI/NCCI = 0x1\n"
        "  CIPValue = 0x0\n"
        "  CalledPartyNumber = <81>12\n"
        "  CallingPartyNumber = default\n"
        "  CalledPartySubaddress = default\n"
        "  CallingPartySubaddress = default\n"
        "  BProtocol = default\n"
        "  BC = default\n"
        "  LLC = default\n"
        "  HLC = default\n"
        "  AdditionalInfo\n"
        "   BChannelinformation = default\n"
        "   Keypadfacility = default\n"
        "   Useruserdata = default\n"
        "   Facilitydataarray = default\n"
        "   SendingComplete = default\n";
    EXPECT_EQ(text, want);
}

TEST(CapiMessageTraceText, DataB3IndDumpsTheVoiceBytes) {
    // 0x2A and 0x2B are printable characters yet are expected in hex. Neighbouring hex bytes share
    // one pair of brackets, while letters and the space appear as themselves.
    const uint8_t voice[] = {'A', 0x2A, 0x2B, 'b', ' '};
    TCapiMessageRecord r;
    CapiFillHeader(r, 1, 0x86, kCapiInd, 1, 0x10101);
    r.Data = voice;
    r.DataLength = sizeof voice;
    std::string text;
    // The line separator is the caller's; a visible one lets the searches below pin where a line
    // starts and ends.
    CapiMessageTraceText(r, text, "|", CapiTraceTime{});
    EXPECT_NE(text.find("|  Data = A<2a 2b>b |"), std::string::npos) << text;
    EXPECT_NE(text.find("DataLength = 0x5|"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvane
