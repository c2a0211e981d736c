// The straight-line coders of the messages whose parameters are all numbers (DATA_B3 in all
// four directions, most confirmations and responses) against the walk over the parameter
// table and against the Linux CAPI library's own coder: the same bytes out, the same fields
// back, the same faults.
#include <capiutils.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"
#include "tests/capi/coding/library_coder.h"

namespace korvane {
namespace {

using namespace testing;

constexpr bool k64Bit = sizeof(void*) == 8;

// Every field of a record in one line, so that two records compare with a readable diff.
std::string fields(const TCapiMessageRecord& r) {
    std::string text = "appl " + std::to_string(r.ApplID) + " cmd " + std::to_string(r.Command) +
                       " sub " + std::to_string(r.Subcommand) + " nr " +
                       std::to_string(r.Messagenumber) + " data " +
                       std::to_string(reinterpret_cast<uintptr_t>(r.Data));
    for (size_t p = kCapiAddress; p < kCapiParameterCount; ++p) {
        const CapiStructRef s = CapiParameterStruct(r, p);
        text += " " + std::string(CapiParameterTable(p).name) + "=" +
                std::to_string(CapiParameterNumber(r, p));
        if (!s.empty()) {
            text += "@" + std::to_string(reinterpret_cast<uintptr_t>(s.data())) + "+" +
                    std::to_string(s.size());
        }
    }
    return text + " length " + std::to_string(r.Length) + " message " +
           std::to_string(reinterpret_cast<uintptr_t>(r.Message.data())) + "+" +
           std::to_string(r.Message.size());
}

Bytes encodeFast(TCapiMessageRecord record) {
    Bytes buffer(0x10000);
    EXPECT_EQ(CapiRecordToMessage(record, buffer), CapiCodingStatus::Ok);
    buffer.resize(record.Length);
    return buffer;
}

Bytes encodeByTable(TCapiMessageRecord record) {
    Bytes buffer(0x10000);
    EXPECT_EQ(CapiRecordToMessageByTable(record, buffer), CapiCodingStatus::Ok);
    buffer.resize(record.Length);
    return buffer;
}

// Decodes with both coders; both must give the same status and the same record.
CapiCodingStatus decodeBothWays(std::span<const uint8_t> message, TCapiMessageRecord& record,
                                const std::string& where) {
    TCapiMessageRecord byTable;
    const CapiCodingStatus tableStatus = CapiMessageToRecordByTable(byTable, message);
    const CapiCodingStatus status = CapiMessageToRecord(record, message);
    EXPECT_EQ(status, tableStatus) << where;
    EXPECT_EQ(fields(record), fields(byTable)) << where;
    return status;
}

constexpr uint8_t kSubcommands[] = {kCapiReq, kCapiConf, kCapiInd, kCapiResp};

// The DATA_B3 field values of one case; each message takes the fields it has.
struct DataB3Case {
    const char* what;
    uint16_t applId;
    uint16_t number;
    uint32_t address;
    uint64_t data;
    uint16_t dataLength;
    uint16_t handle;
    uint16_t flags;
    uint16_t info;
};

const DataB3Case kDataB3Cases[] = {
    {"all zero", 0, 0, 0, 0, 0, 0, 0, 0},
    {"all ones", 0xFFFF, 0xFFFF, 0xFFFFFFFF, ~uint64_t{0}, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {"one voice block", 1, 7, 0x00010101, 0x5555AAAA1000, 160, 3, 0, 0},
    {"largest B3 block", 2, 0x8000, 0x00020102, 0x7F0000001000, 2048, 0x7FFF, 0, 0},
    {"delivery confirmation", 3, 1, 0x7F0101, 0x1000, 32, 8, 0x0004, 0},
    {"qualifier, more data and break flags", 4, 2, 0x10101, 0x2000, 1, 0x100, 0x000B, 0},
    {"pointer above 4 GiB, low word zero", 5, 3, 0x10101, 0x0000000100000000, 160, 0xFFFE, 0, 0},
    {"pointer in the low 4 GiB", 6, 4, 0x10101, 0xFFFFFFFF, 160, 1, 0, 0},
    {"confirmation with a fault", 7, 5, 0x80010101, 0, 0, 9, 0, 0x300C},
    {"handle and number wrap", 0xFFFE, 0xFFFF, 0x00FF0101, 0x1000, 160, 0xFFFF, 0x0004, 0x0001},
};

void fillDataB3(const DataB3Case& c, uint8_t subcommand, TCapiMessageRecord& ours, _cmsg& lib) {
    const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(c.data));
    CapiFillHeader(ours, c.applId, kCommandDataB3, subcommand, c.number, c.address);
    ours.Data = data;
    ours.DataLength = c.dataLength;
    ours.DataHandle = c.handle;
    ours.Flags = c.flags;
    ours.Info = c.info;
    std::memset(&lib, 0, sizeof lib);
    capi_cmsg_header(&lib, c.applId, kCommandDataB3, subcommand, c.number, c.address);
    lib.Data = const_cast<uint8_t*>(data);
    lib.DataLength = c.dataLength;
    lib.DataHandle = c.handle;
    lib.Flags = c.flags;
    lib.Info = c.info;
}

std::string dataB3Name(uint8_t subcommand) {
    return std::string(CapiMessageName(CapiCommandIndex(kCommandDataB3, subcommand)));
}

size_t dataB3Length(uint8_t subcommand) {
    switch (subcommand) {
        case kCapiReq:
        case kCapiInd:
            return k64Bit ? 30 : 22;
        case kCapiConf:
            return 16;
        default:
            return 14;
    }
}

TEST(CapiFixedLayout, DataB3CodesAsTheTableWalkAndTheLibrary) {
    for (const DataB3Case& c : kDataB3Cases) {
        for (uint8_t subcommand : kSubcommands) {
            const std::string where = dataB3Name(subcommand) + ", " + c.what;
            TCapiMessageRecord ours;
            _cmsg lib;
            fillDataB3(c, subcommand, ours, lib);
            const Bytes fast = encodeFast(ours);
            EXPECT_EQ(hex(fast), hex(encodeByTable(ours))) << where;
            EXPECT_EQ(hex(fast), hex(encodeLibrary(lib))) << where;
            ASSERT_EQ(fast.size(), dataB3Length(subcommand)) << where;
            if (k64Bit && fast.size() == 30) {
                // The pointer travels in Data64 behind the parameters; the 32-bit Data is 0.
                uint64_t data64 = 0;
                for (int i = 7; i >= 0; --i) {
                    data64 = data64 << 8 | fast[22 + static_cast<size_t>(i)];
                }
                EXPECT_EQ(data64, c.data) << where;
                EXPECT_EQ(hex(std::span(fast).subspan(12, 4)), "00 00 00 00 ") << where;
            }

            // The library's bytes decode alike in both our decoders and in the library's.
            Bytes wire = encodeLibrary(lib);
            ASSERT_EQ(decodeBothWays(wire, ours, where), CapiCodingStatus::Ok) << where;
            EXPECT_EQ(ours.Length, wire.size()) << where;

            _cmsg back;
            std::memset(&back, 0, sizeof back);
            capi_message2cmsg(&back, wire.data());
            EXPECT_EQ(ours.ApplID, back.ApplId) << where;
            EXPECT_EQ(ours.Messagenumber, back.Messagenumber) << where;
            EXPECT_EQ(ours.Address, back.adr.adrController) << where;
            EXPECT_EQ(ours.DataHandle, back.DataHandle) << where;
            if (subcommand == kCapiReq || subcommand == kCapiInd) {
                EXPECT_EQ(ours.Data, back.Data) << where;
                EXPECT_EQ(ours.DataLength, back.DataLength) << where;
                EXPECT_EQ(ours.Flags, back.Flags) << where;
            }
            if (subcommand == kCapiConf) {
                EXPECT_EQ(ours.Info, back.Info) << where;
            }
        }
    }
}

// Random numbers in every parameter of every message (structs stay empty): the message
// coded straight and by the table is the same, and both decode it alike.
TEST(CapiFixedLayout, EveryMessageAgreesWithTheTableWalk) {
    std::mt19937_64 rng(18);
    for (int round = 0; round < 50; ++round) {
        for (int index : tableMessages()) {
            const auto [command, subcommand] = commandOf(index);
            const std::string where(CapiMessageName(index));
            TCapiMessageRecord record;
            CapiFillHeader(record, static_cast<uint16_t>(rng()), command, subcommand,
                           static_cast<uint16_t>(rng()), static_cast<uint32_t>(rng()));
            for (uint8_t p : CapiMessageParameters(index)) {
                if (p != kCapiAddress && CapiParameterTable(p).type != CapiParameterType::Struct &&
                    CapiParameterTable(p).type != CapiParameterType::Compound) {
                    CapiSetParameterNumber(record, p, rng());
                }
            }
            const Bytes fast = encodeFast(record);
            ASSERT_EQ(hex(fast), hex(encodeByTable(record))) << where;
            TCapiMessageRecord decoded;
            EXPECT_EQ(decodeBothWays(fast, decoded, where), CapiCodingStatus::Ok);
            EXPECT_EQ(hex(encodeFast(decoded)), hex(fast)) << where;
        }
    }
}

// A buffer one byte short fails both ways and leaves nothing; an exact one is enough.
TEST(CapiFixedLayout, BufferOfEveryLengthUpToTheMessage) {
    for (uint8_t subcommand : kSubcommands) {
        TCapiMessageRecord record;
        _cmsg unused;
        fillDataB3(kDataB3Cases[2], subcommand, record, unused);
        const size_t length = dataB3Length(subcommand);
        for (size_t size = 0; size <= length; ++size) {
            const std::string where =
                dataB3Name(subcommand) + " in " + std::to_string(size) + " bytes";
            Bytes fastBuffer(size);
            Bytes tableBuffer(size);
            TCapiMessageRecord fast = record;
            TCapiMessageRecord byTable = record;
            const CapiCodingStatus status = CapiRecordToMessage(fast, fastBuffer);
            EXPECT_EQ(status, CapiRecordToMessageByTable(byTable, tableBuffer)) << where;
            EXPECT_EQ(status,
                      size < length ? CapiCodingStatus::BufferTooSmall : CapiCodingStatus::Ok)
                << where;
            EXPECT_EQ(fast.Length, byTable.Length) << where;
            EXPECT_EQ(fast.Message.size(), byTable.Message.size()) << where;
            if (status == CapiCodingStatus::Ok) {
                EXPECT_EQ(hex(fastBuffer), hex(tableBuffer)) << where;
            }
        }
    }
}

// Every cut of each DATA_B3 message, with its length field telling the truth, claiming the
// whole message, or claiming more; the 32-bit form of DATA_B3_IND (length 22, no Data64);
// bytes beyond the declared length. Both decoders agree on status and fields.
TEST(CapiFixedLayout, CutAndOverlongMessagesDecodeAlike) {
    for (uint8_t subcommand : kSubcommands) {
        TCapiMessageRecord unused;
        _cmsg lib;
        fillDataB3(kDataB3Cases[1], subcommand, unused, lib);
        const Bytes whole = encodeLibrary(lib);
        const std::string name = dataB3Name(subcommand);
        for (size_t cut = 0; cut <= whole.size() + 4; ++cut) {
            for (size_t declared : {cut, whole.size(), size_t{22}, whole.size() + 4}) {
                Bytes message(whole);
                message.resize(cut, 0xEE);
                if (cut >= 2) {
                    message[0] = static_cast<uint8_t>(declared);
                    message[1] = static_cast<uint8_t>(declared >> 8);
                }
                TCapiMessageRecord record;
                decodeBothWays(message, record,
                               name + " cut at " + std::to_string(cut) + ", length field " +
                                   std::to_string(declared));
            }
        }
    }
}

}  // namespace
}  // namespace korvane
