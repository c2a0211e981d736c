// Our message coder against the Linux CAPI library's own coder (capi_cmsg2message and
// capi_message2cmsg of libcapi20): the same field values must give the same bytes, and the
// library's bytes must decode to the same fields.
#include <capiutils.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"
#include "tests/capi/coding/library_coder.h"

namespace korvane {
namespace {

using namespace testing;

// The library's field for each parameter index of our table.
struct LibField {
    _cbyte _cmsg::*byteField = nullptr;
    _cword _cmsg::*wordField = nullptr;
    _cdword _cmsg::*dwordField = nullptr;
    _cstruct _cmsg::*structField = nullptr;
    _cmstruct _cmsg::*compoundField = nullptr;
};

LibField libField(uint8_t index) {
    LibField f;
    switch (index) {
        case kCapiAdditionalInfo:
            f.compoundField = &_cmsg::AdditionalInfo;
            break;
        case kCapiB1configuration:
            f.structField = &_cmsg::B1configuration;
            break;
        case kCapiB1protocol:
            f.wordField = &_cmsg::B1protocol;
            break;
        case kCapiB2configuration:
            f.structField = &_cmsg::B2configuration;
            break;
        case kCapiB2protocol:
            f.wordField = &_cmsg::B2protocol;
            break;
        case kCapiB3configuration:
            f.structField = &_cmsg::B3configuration;
            break;
        case kCapiB3protocol:
            f.wordField = &_cmsg::B3protocol;
            break;
        case kCapiBC:
            f.structField = &_cmsg::BC;
            break;
        case kCapiBChannelinformation:
            f.structField = &_cmsg::BChannelinformation;
            break;
        case kCapiBProtocol:
            f.compoundField = &_cmsg::BProtocol;
            break;
        case kCapiCalledPartyNumber:
            f.structField = &_cmsg::CalledPartyNumber;
            break;
        case kCapiCalledPartySubaddress:
            f.structField = &_cmsg::CalledPartySubaddress;
            break;
        case kCapiCallingPartyNumber:
            f.structField = &_cmsg::CallingPartyNumber;
            break;
        case kCapiCallingPartySubaddress:
            f.structField = &_cmsg::CallingPartySubaddress;
            break;
        case kCapiCIPmask:
            f.dwordField = &_cmsg::CIPmask;
            break;
        case kCapiCIPmask2:
            f.dwordField = &_cmsg::CIPmask2;
            break;
        case kCapiCIPValue:
            f.wordField = &_cmsg::CIPValue;
            break;
        case kCapiClass:
            f.dwordField = &_cmsg::Class;
            break;
        case kCapiConnectedNumber:
            f.structField = &_cmsg::ConnectedNumber;
            break;
        case kCapiConnectedSubaddress:
            f.structField = &_cmsg::ConnectedSubaddress;
            break;
        case kCapiDataHandle:
            f.wordField = &_cmsg::DataHandle;
            break;
        case kCapiDataLength:
            f.wordField = &_cmsg::DataLength;
            break;
        case kCapiFacilityConfirmationParameter:
            f.structField = &_cmsg::FacilityConfirmationParameter;
            break;
        case kCapiFacilitydataarray:
            f.structField = &_cmsg::Facilitydataarray;
            break;
        case kCapiFacilityIndicationParameter:
            f.structField = &_cmsg::FacilityIndicationParameter;
            break;
        case kCapiFacilityRequestParameter:
            f.structField = &_cmsg::FacilityRequestParameter;
            break;
        case kCapiFacilityResponseParameters:
            f.structField = &_cmsg::FacilityResponseParameters;
            break;
        case kCapiFacilitySelector:
            f.wordField = &_cmsg::FacilitySelector;
            break;
        case kCapiFlags:
            f.wordField = &_cmsg::Flags;
            break;
        case kCapiFunction:
            f.dwordField = &_cmsg::Function;
            break;
        case kCapiHLC:
            f.structField = &_cmsg::HLC;
            break;
        case kCapiInfo:
            f.wordField = &_cmsg::Info;
            break;
        case kCapiInfoElement:
            f.structField = &_cmsg::InfoElement;
            break;
        case kCapiInfoMask:
            f.dwordField = &_cmsg::InfoMask;
            break;
        case kCapiInfoNumber:
            f.wordField = &_cmsg::InfoNumber;
            break;
        case kCapiKeypadfacility:
            f.structField = &_cmsg::Keypadfacility;
            break;
        case kCapiLLC:
            f.structField = &_cmsg::LLC;
            break;
        case kCapiManuData:
            f.structField = &_cmsg::ManuData;
            break;
        case kCapiManuID:
            f.dwordField = &_cmsg::ManuID;
            break;
        case kCapiNCPI:
            f.structField = &_cmsg::NCPI;
            break;
        case kCapiReason:
            f.wordField = &_cmsg::Reason;
            break;
        case kCapiReason_B3:
            f.wordField = &_cmsg::Reason_B3;
            break;
        case kCapiReject:
            f.wordField = &_cmsg::Reject;
            break;
        case kCapiUseruserdata:
            f.structField = &_cmsg::Useruserdata;
            break;
        case kCapiGlobalconfiguration:
            f.structField = &_cmsg::Globalconfiguration;
            break;
        case kCapiSendingComplete:
            f.structField = &_cmsg::SendingComplete;
            break;
        default:
            break;
    }
    return f;
}

enum class StructStyle { Random, Full };

// One message with the same field values in our record and in the library's _cmsg.
class TwinMessage {
  public:
    TwinMessage(int index, std::mt19937& rng, StructStyle style) : rng_(rng), style_(style) {
        const auto [command, subcommand] = commandOf(index);
        const uint16_t appl = static_cast<uint16_t>(rng_());
        const uint16_t number = static_cast<uint16_t>(rng_());
        const uint32_t address = static_cast<uint32_t>(rng_());
        CapiFillHeader(ours, appl, command, subcommand, number, address);
        std::memset(&lib, 0, sizeof lib);
        capi_cmsg_header(&lib, appl, command, subcommand, number, address);
        const std::span<const uint8_t> list = CapiMessageParameters(index);
        fillList(list.data(), false);
    }

    TCapiMessageRecord ours;
    _cmsg lib;

  private:
    const uint8_t* fillList(const uint8_t* p, bool inCompound) {
        for (; *p != kCapiEnd; ++p) {
            const LibField f = libField(*p);
            switch (CapiParameterTable(*p).type) {
                case CapiParameterType::Word: {
                    const uint16_t v = static_cast<uint16_t>(rng_());
                    CapiSetParameterNumber(ours, *p, v);
                    lib.*f.wordField = v;
                    break;
                }
                case CapiParameterType::DWord:
                    if (*p == kCapiAddress) {
                        break;
                    }
                    if (*p == kCapiData) {
                        const uint64_t v = (uint64_t{rng_()} << 32) | rng_();
                        CapiSetParameterNumber(ours, *p, v);
                        lib.Data = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(v));
                    } else {
                        const uint32_t v = rng_();
                        CapiSetParameterNumber(ours, *p, v);
                        lib.*f.dwordField = v;
                    }
                    break;
                case CapiParameterType::Struct: {
                    const Bytes& s = randomStruct(inCompound);
                    CapiSetParameterStruct(ours, *p, s);
                    lib.*f.structField = s.empty() ? nullptr : const_cast<uint8_t*>(s.data());
                    break;
                }
                case CapiParameterType::Compound: {
                    const bool compose = style_ == StructStyle::Full || rng_() % 4 != 0;
                    CapiSetParameterNumber(ours, *p, compose ? kCapiCompose : kCapiDefault);
                    lib.*f.compoundField = compose ? CAPI_COMPOSE : CAPI_DEFAULT;
                    p = fillList(p + 1, true);
                    break;
                }
                default:
                    break;
            }
        }
        return p;
    }

    // Compound members stay short: the library cuts a compound of 255 bytes or more by two
    // bytes (see LongCompound below).
    const Bytes& randomStruct(bool inCompound) {
        Bytes s;
        const unsigned kind = style_ == StructStyle::Full ? 2 : rng_() % 8;
        if (kind == 1) {
            s = {0};
        } else if (kind >= 2) {
            size_t length = 1 + rng_() % 40;
            if (kind == 7 && !inCompound) {
                length = 255 + rng_() % 300;
            }
            if (length < 255) {
                s.push_back(static_cast<uint8_t>(length));
            } else {
                s = {0xFF, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
            }
            for (size_t i = 0; i < length; ++i) {
                s.push_back(static_cast<uint8_t>(rng_()));
            }
        }
        pool_.push_back(std::move(s));
        return pool_.back();
    }

    std::mt19937& rng_;
    StructStyle style_;
    std::deque<Bytes> pool_;
};

Bytes encodeOurs(TCapiMessageRecord& record) {
    Bytes buffer(0x10000);
    const CapiCodingStatus status = CapiRecordToMessage(record, buffer);
    EXPECT_EQ(status, CapiCodingStatus::Ok) << CapiCodingStatusText(status);
    buffer.resize(record.Length);
    return buffer;
}

// Compares the fields of our decoding with the library's decoding of the same bytes.
void expectSameFields(const TCapiMessageRecord& ours, const _cmsg& lib, int index) {
    const std::string where(CapiMessageName(index));
    EXPECT_EQ(ours.ApplID, lib.ApplId) << where;
    EXPECT_EQ(ours.Command, lib.Command) << where;
    EXPECT_EQ(ours.Subcommand, lib.Subcommand) << where;
    EXPECT_EQ(ours.Messagenumber, lib.Messagenumber) << where;
    EXPECT_EQ(ours.Address, lib.adr.adrController) << where;
    for (uint8_t p : CapiMessageParameters(index)) {
        const LibField f = libField(p);
        const std::string name(CapiParameterTable(p).name);
        if (f.wordField) {
            EXPECT_EQ(CapiParameterNumber(ours, p), lib.*f.wordField) << where << " " << name;
        } else if (f.dwordField) {
            EXPECT_EQ(CapiParameterNumber(ours, p), lib.*f.dwordField) << where << " " << name;
        } else if (f.compoundField) {
            EXPECT_EQ(CapiParameterNumber(ours, p), static_cast<uint32_t>(lib.*f.compoundField))
                << where << " " << name;
        } else if (f.structField) {
            const CapiStructRef s = CapiParameterStruct(ours, p);
            EXPECT_EQ(s.empty() ? nullptr : s.data(), lib.*f.structField) << where << " " << name;
        } else if (p == kCapiData) {
            EXPECT_EQ(ours.Data, lib.Data) << where;
        }
    }
}

void checkBothWays(TwinMessage& twin, int index) {
    const std::string where(CapiMessageName(index));
    const Bytes ours = encodeOurs(twin.ours);
    const Bytes theirs = encodeLibrary(twin.lib);
    ASSERT_EQ(hex(ours), hex(theirs)) << where;

    TCapiMessageRecord decoded;
    ASSERT_EQ(CapiMessageToRecord(decoded, theirs), CapiCodingStatus::Ok) << where;
    _cmsg libDecoded;
    std::memset(&libDecoded, 0, sizeof libDecoded);
    capi_message2cmsg(&libDecoded, const_cast<uint8_t*>(theirs.data()));
    expectSameFields(decoded, libDecoded, index);
    EXPECT_EQ(decoded.Length, theirs.size()) << where;
}

TEST(CapiLibraryCoder, TableHasEveryMessageOfTheLibrary) {
    EXPECT_EQ(tableMessages().size(), 48u);
}

TEST(CapiLibraryCoder, EveryMessageWithAllFieldsSetEncodesAndDecodesAlike) {
    std::mt19937 rng(1);
    for (int index : tableMessages()) {
        TwinMessage twin(index, rng, StructStyle::Full);
        checkBothWays(twin, index);
    }
}

TEST(CapiLibraryCoder, EveryMessageWithEmptyFieldsEncodesAndDecodesAlike) {
    for (int index : tableMessages()) {
        const auto [command, subcommand] = commandOf(index);
        TCapiMessageRecord ours;
        CapiFillHeader(ours, 1, command, subcommand, 2, 3);
        _cmsg lib;
        std::memset(&lib, 0, sizeof lib);
        capi_cmsg_header(&lib, 1, command, subcommand, 2, 3);
        const Bytes mine = encodeOurs(ours);
        const Bytes theirs = encodeLibrary(lib);
        EXPECT_EQ(hex(mine), hex(theirs)) << CapiMessageName(index);
    }
}

// Random field values for every message: ours and the library's bytes agree, both decode
// the bytes to the same fields, and our decoding of our encoding gives the values back.
TEST(CapiLibraryCoder, RandomFieldValuesRoundTrip) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        for (int index : tableMessages()) {
            TwinMessage twin(index, rng, StructStyle::Random);
            checkBothWays(twin, index);
            if (HasFailure()) {
                FAIL() << "round " << round;
            }
            const Bytes encoded = encodeOurs(twin.ours);
            TCapiMessageRecord back;
            ASSERT_EQ(CapiMessageToRecord(back, encoded), CapiCodingStatus::Ok);
            const Bytes again = encodeOurs(back);
            ASSERT_EQ(hex(again), hex(encoded)) << CapiMessageName(index);
        }
    }
}

// The library writes a compound of 255 bytes or more with the long prefix but counts the
// message two bytes short, cutting its end; ours keeps the whole message.
TEST(CapiLibraryCoder, LongCompoundKeepsTheWholeMessage) {
    Bytes uus = {0xFF, 250, 0};
    uus.resize(253, 'u');
    TCapiMessageRecord ours;
    CapiFillHeader(ours, 1, 0x01, kCapiReq, 5, 1);
    ours.Useruserdata = uus;
    const Bytes mine = encodeOurs(ours);
    // Header 12, compound prefix 3, members 1 + 1 + 253 + 1 + 1.
    ASSERT_EQ(mine.size(), 12u + 3u + 257u);
    EXPECT_EQ(mine[12], 0xFF);
    EXPECT_EQ(mine[13] | (mine[14] << 8), 257);

    _cmsg lib;
    std::memset(&lib, 0, sizeof lib);
    capi_cmsg_header(&lib, 1, 0x01, kCapiReq, 5, 1);
    lib.Useruserdata = uus.data();
    Bytes theirs(0x10000);
    capi_cmsg2message(&lib, theirs.data());
    EXPECT_EQ(CAPIMSG_LEN(theirs.data()), mine.size() - 2);
    theirs.resize(mine.size());
    theirs[0] = mine[0];
    theirs[1] = mine[1];
    EXPECT_EQ(hex(mine), hex(theirs)) << "apart from the length the bytes agree";
}

}  // namespace
}  // namespace korvane
