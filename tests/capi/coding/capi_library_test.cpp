// Our message coder against the Linux CAPI library's own coder (capi_cmsg2message and
// capi_message2cmsg of libcapi20): the same field values must give the same bytes, and the
// library's bytes must decode to the same fields.
#include <capiutils.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/coding/capi_message.h"
#include "capi/coding/facility.h"
#include "tests/capi/coding/library_coder.h"

namespace korvane {
namespace {

using namespace testing;

// The library's field for each parameter index of our table.
struct LibField {
    // libField sets at most one of these pointers to members, and the set one tells which type the
    // library gives the parameter. Callers test it for null before use, or pick it by the
    // parameter's type in our table.
    _cbyte _cmsg::*byteField = nullptr;
    _cword _cmsg::*wordField = nullptr;
    _cdword _cmsg::*dwordField = nullptr;
    _cstruct _cmsg::*structField = nullptr;
    _cmstruct _cmsg::*compoundField = nullptr;
};

// Lets the tests reach a field of _cmsg by parameter index: for kCapiCIPValue the result holds
// wordField = &_cmsg::CIPValue, so lib.*f.wordField = v writes lib.CIPValue. A parameter new to
// the table needs a case here with the pointer that fits its table type. Otherwise TwinMessage
// would write through a null pointer to member.
LibField libField(uint8_t index) {
    LibField f;
    switch (index) {
        // For a compound the library's field holds only the mode, composed or default. The members
        // have cases of their own.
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
        // The address and kCapiData end here with all pointers null. The library keeps the address
        // in a union and Data as a pointer, so the callers handle both by hand.
        default:
            break;
    }
    return f;
}

// Full composes each compound and gives each struct 1 to 40 data bytes, so that no field is left
// out. Random also draws default compounds, unset and zero-length structs, and long ones.
enum class StructStyle { Random, Full };

// One message with the same field values in our record and in the library's _cmsg.
class TwinMessage {
  public:
    // Draws each value once and stores it in both records, so any difference in the encoded bytes
    // comes from the coders. The order of the draws is part of the test data: an added draw
    // changes all later values of the same seed.
    TwinMessage(int index, std::mt19937& rng, StructStyle style) : rng_(rng), style_(style) {
        const auto [command, subcommand] = commandOf(index);
        const uint16_t appl = static_cast<uint16_t>(rng_());
        const uint16_t number = static_cast<uint16_t>(rng_());
        const uint32_t address = static_cast<uint32_t>(rng_());
        CapiFillHeader(ours, appl, command, subcommand, number, address);
        // _cmsg is a plain C struct without initial values. Zeroing it makes the struct pointers
        // that are never set null instead of random addresses.
        std::memset(&lib, 0, sizeof lib);
        capi_cmsg_header(&lib, appl, command, subcommand, number, address);
        const std::span<const uint8_t> list = CapiMessageParameters(index);
        // fillList gets a bare pointer and stops at kCapiEnd, not at the size of the span, so the
        // table's list has to end with that marker.
        fillList(list.data(), false);
    }

    // The struct pointers in lib point into pool_, so this object must live until both records are
    // encoded. A copy of it would still point into the pool of the original.
    TCapiMessageRecord ours;
    _cmsg lib;

  private:
    // Fills the parameters from p up to the next kCapiEnd and returns the address of that marker.
    // A compound's members follow it in the same flat list and end with a kCapiEnd of their own,
    // so one recursive call handles them.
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
                    // The constructor has already put the address into both headers. libField has
                    // no dword field for it, so going on would write through a null pointer to
                    // member.
                    if (*p == kCapiAddress) {
                        break;
                    }
                    // Data is a pointer and may need 64 bits, which takes two 32-bit draws. The
                    // compiler may choose the order of the two calls, which does no harm, since v
                    // is formed once and then given to both records.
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
                    // Has to stay a reference to the pooled bytes: lib keeps only the address, and
                    // a local copy would be gone before the message is encoded.
                    const Bytes& s = randomStruct(inCompound);
                    CapiSetParameterStruct(ours, *p, s);
                    // An empty vector may return any address from data(), so an unset struct is
                    // passed as an explicit null. The const_cast is needed because _cstruct points
                    // to non-const bytes.
                    lib.*f.structField = s.empty() ? nullptr : const_cast<uint8_t*>(s.data());
                    break;
                }
                case CapiParameterType::Compound: {
                    // In Random style one draw in four on average leaves the compound at its
                    // default. In Full style the || skips the draw.
                    const bool compose = style_ == StructStyle::Full || rng_() % 4 != 0;
                    CapiSetParameterNumber(ours, *p, compose ? kCapiCompose : kCapiDefault);
                    lib.*f.compoundField = compose ? CAPI_COMPOSE : CAPI_DEFAULT;
                    // The members are filled even when the compound is default, so the comparison
                    // also covers values that stand behind a default mode. p lands on the
                    // compound's kCapiEnd, and the loop's ++p then steps to the parameter after
                    // it.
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
        // Kind 0 leaves s empty, meaning no struct is set. Kind 1 is a struct of length zero, the
        // single byte 0. Kinds 2 to 7 carry data, and only 7 outside a compound gets the long
        // form.
        const unsigned kind = style_ == StructStyle::Full ? 2 : rng_() % 8;
        if (kind == 1) {
            s = {0};
        } else if (kind >= 2) {
            // With its prefix a member takes at most 41 bytes, so the five structs of the
            // additional info reach 205 bytes at most and stay below the limit of 255.
            size_t length = 1 + rng_() % 40;
            if (kind == 7 && !inCompound) {
                length = 255 + rng_() % 300;
            }
            if (length < 255) {
                s.push_back(static_cast<uint8_t>(length));
            } else {
                // 0xFF marks the long form, so 255 is the first length that needs it. The length
                // follows low byte first: 300 is 0x012C and gives FF 2C 01.
                s = {0xFF, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
            }
            for (size_t i = 0; i < length; ++i) {
                s.push_back(static_cast<uint8_t>(rng_()));
            }
        }
        pool_.push_back(std::move(s));
        return pool_.back();
    }

    // The generator belongs to the test and is shared by all its twins, so each message continues
    // the sequence instead of repeating the values of the one before.
    std::mt19937& rng_;
    StructStyle style_;
    // Holds the bytes the struct fields point to. A deque keeps references to its elements valid
    // when more are appended, so earlier structs stay in place while the list is filled.
    std::deque<Bytes> pool_;
};

// Takes the record by reference because the coder writes the message length into it, and that
// length then trims the buffer.
Bytes encodeOurs(TCapiMessageRecord& record) {
    // One byte more than the largest value of the 16-bit length field, so a message whose length
    // can be stated at all fits.
    Bytes buffer(0x10000);
    const CapiCodingStatus status = CapiRecordToMessage(record, buffer);
    // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and do not
    // compile in a function that returns Bytes.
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
    // adr is a union of controller, PLCI and NCCI, so this one member gives the 32-bit address
    // whatever the message calls it.
    EXPECT_EQ(ours.Address, lib.adr.adrController) << where;
    // The list is flat, so members of a default compound are visited too. Neither decoder finds
    // them in the message, and they have to be equal all the same.
    for (uint8_t p : CapiMessageParameters(index)) {
        const LibField f = libField(p);
        const std::string name(CapiParameterTable(p).name);
        if (f.wordField) {
            EXPECT_EQ(CapiParameterNumber(ours, p), lib.*f.wordField) << where << " " << name;
        } else if (f.dwordField) {
            EXPECT_EQ(CapiParameterNumber(ours, p), lib.*f.dwordField) << where << " " << name;
        } else if (f.compoundField) {
            // Compares the raw numbers of the modes, so kCapiCompose and kCapiDefault must have
            // the values of the library's enum.
            EXPECT_EQ(CapiParameterNumber(ours, p), static_cast<uint32_t>(lib.*f.compoundField))
                << where << " " << name;
        } else if (f.structField) {
            // Compares addresses, not contents: both decoders leave structs in the message and
            // point to them, so equal pointers mean the same offset. This works only if both
            // records were decoded from one and the same buffer.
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
    // Ends the check when the encodings differ, since decoding would then only add follow-up
    // failures. ASSERT leaves just this function, so a caller that wants to stop has to ask
    // HasFailure().
    ASSERT_EQ(hex(ours), hex(theirs)) << where;

    TCapiMessageRecord decoded;
    // Both decoders read theirs and not a copy each, because expectSameFields compares pointers
    // into it.
    ASSERT_EQ(CapiMessageToRecord(decoded, theirs), CapiCodingStatus::Ok) << where;
    _cmsg libDecoded;
    std::memset(&libDecoded, 0, sizeof libDecoded);
    capi_message2cmsg(&libDecoded, const_cast<uint8_t*>(theirs.data()));
    expectSameFields(decoded, libDecoded, index);
    EXPECT_EQ(decoded.Length, theirs.size()) << where;
}

TEST(CapiLibraryCoder, TableHasEveryMessageOfTheLibrary) {
    // The other tests loop over tableMessages(), so a message missing there would go untested
    // without any failure. The fixed count makes that visible.
    EXPECT_EQ(tableMessages().size(), 48u);
}

TEST(CapiLibraryCoder, EveryMessageWithAllFieldsSetEncodesAndDecodesAlike) {
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 rng(1);
    for (int index : tableMessages()) {
        TwinMessage twin(index, rng, StructStyle::Full);
        checkBothWays(twin, index);
    }
}

TEST(CapiLibraryCoder, EveryMessageWithEmptyFieldsEncodesAndDecodesAlike) {
    for (int index : tableMessages()) {
        const auto [command, subcommand] = commandOf(index);
        // Only the header is filled. The test thereby ties the initial state of our record,
        // compound modes included, to that of a zeroed _cmsg: both must encode to the same bytes.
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
            // A failed ASSERT in checkBothWays returns only from that function. Without this stop
            // the remaining rounds would run on and bury the first mismatch, and the round number
            // would not be reported.
            if (HasFailure()) {
                FAIL() << "round " << round;
            }
            // The decoded record points to structs inside encoded, so encoded has to stay alive
            // until the second encoding is done.
            const Bytes encoded = encodeOurs(twin.ours);
            TCapiMessageRecord back;
            ASSERT_EQ(CapiMessageToRecord(back, encoded), CapiCodingStatus::Ok);
            // Encodes again and compares bytes instead of fields, because different field values
            // can stand for the same message: a struct left unset and one of length zero both take
            // a single byte.
            const Bytes again = encodeOurs(back);
            ASSERT_EQ(hex(again), hex(encoded)) << CapiMessageName(index);
        }
    }
}

// A struct in wire form around the given data (the long prefix from 255 bytes on).
Bytes wrap(const Bytes& data) {
    // 254 bytes get the prefix FE, 255 bytes get FF FF 00. The long form has two length bytes, so
    // data must not exceed 65535 bytes.
    Bytes s;
    if (data.size() < 255) {
        s.push_back(static_cast<uint8_t>(data.size()));
    } else {
        s = {0xFF, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
    }
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

// Gives the bare characters, with neither length prefix nor terminating zero. The caller adds the
// length through wrap or as a first byte counted by hand.
Bytes text(std::string_view chars) {
    return Bytes(chars.begin(), chars.end());
}

// Joins the parts without a prefix. In the braces of a call {4} is one byte of value 4, not four
// zero bytes, since the initializer-list constructor of the vector wins.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A message as the telephone sends it, with structs inside structs: its numbers (a compound's
// value is its mode) and its structs by parameter index.
struct NestedCase {
    // Appears only in failure messages, to tell which case went wrong.
    const char* what;
    uint8_t command;
    uint8_t subcommand;
    // The order of the entries does not matter, here or in structs: values are stored by parameter
    // index, and the coders write them in the order of the message's parameters.
    std::vector<std::pair<uint8_t, uint32_t>> numbers;
    // The bytes include the length prefix. The library's record gets pointers straight into these
    // vectors, so the case has to outlive the encoding.
    std::vector<std::pair<uint8_t, Bytes>> structs;
};

std::vector<NestedCase> nestedCases() {
    // Fax G3 B3 configuration: resolution, format, and the station id and headline structs.
    const Bytes faxConfiguration =
        wrap(concat({{1, 0, 0, 0}, wrap(text("+49 30 1234")), wrap(text("Korvane fax"))}));
    // Three words, low byte first (0, 1, 0), then four structs of length zero: 10 bytes, which
    // wrap turns into 11 with the prefix 0A.
    const Bytes bProtocol = wrap(concat({{0, 0, 1, 0, 0, 0}, {0}, {0}, {0}, {0}}));
    // The length is counted by hand here: 11 is the byte 0x81 plus ten digits, and the 12 below is
    // two bytes plus ten digits. Other digits need another count.
    const Bytes calledNumber = concat({{11, 0x81}, text("0301234567")});
    const Bytes callingNumber = concat({{12, 0x21, 0x83}, text("0891111111")});
    // Members of a compound stand beside it in the same lists, not inside it. A composed compound
    // may leave members out, which then travel as empty structs, as in the CONNECT_REQ with the
    // default B protocol.
    return {
        {"FACILITY_REQ call deflection with number and subaddress",
         kCommandFacility,
         kCapiReq,
         {{kCapiFacilitySelector, 3}},
         {{kCapiFacilityRequestParameter,
           BuildSupplCallDeflection(true, TCapiPartyNumber{2, 1, 0, 0, "0301234567"},
                                    TCapiSubaddress{0, 0, "12"})}}},
        {"FACILITY_REQ call forwarding activation with three numbers",
         kCommandFacility,
         kCapiReq,
         {{kCapiFacilitySelector, 3}},
         {{kCapiFacilityRequestParameter,
           BuildSupplCFActivate(0x11223344, 1, 0, TCapiPartyNumber{2, 1, 0, 0, "301111"},
                                TCapiPartyNumber{2, 1, 0, 0, "0301234567"},
                                TCapiSubaddress{0, 0, "7"})}}},
        {"FACILITY_REQ CCBS call carrying a B protocol",
         kCommandFacility,
         kCapiReq,
         {{kCapiFacilitySelector, 3}},
         {{kCapiFacilityRequestParameter, BuildSupplCcbsCall(5, 16, bProtocol)}}},
        {"FACILITY_REQ DTMF digits",
         kCommandFacility,
         kCapiReq,
         {{kCapiFacilitySelector, 1}},
         {{kCapiFacilityRequestParameter, BuildDtmfRequest(3, 40, 40, "0123456789*#")}}},
        {"FACILITY_REQ parameter with the long prefix",
         kCommandFacility,
         kCapiReq,
         {{kCapiFacilitySelector, 0x80}},
         {{kCapiFacilityRequestParameter, wrap(Bytes(300, 0x5A))}}},
        {"CONNECT_REQ with B protocol and additional info composed",
         kCommandConnect,
         kCapiReq,
         {{kCapiCIPValue, 4},
          {kCapiBProtocol, kCapiCompose},
          {kCapiB1protocol, 4},
          {kCapiB2protocol, 4},
          {kCapiB3protocol, 4},
          {kCapiAdditionalInfo, kCapiCompose}},
         {{kCapiCalledPartyNumber, calledNumber},
          {kCapiCallingPartyNumber, callingNumber},
          {kCapiCalledPartySubaddress, wrap({0x80, '1', '2'})},
          {kCapiB1configuration, wrap({0x80, 0x25, 0, 0, 0, 0, 0, 0})},
          {kCapiB3configuration, faxConfiguration},
          {kCapiGlobalconfiguration, wrap({0, 0})},
          {kCapiBC, wrap({0x80, 0x90, 0xA3})},
          {kCapiLLC, wrap({0x88, 0x90})},
          {kCapiHLC, wrap({0x91, 0x84})},
          {kCapiBChannelinformation, wrap({0, 0})},
          {kCapiKeypadfacility, wrap(text("*21#"))},
          {kCapiUseruserdata, wrap(concat({{4}, text("hello")}))},
          {kCapiFacilitydataarray, wrap(concat({{0x91, 0xA1}, wrap({2, 1, 1, 2, 1, 0x22})}))},
          {kCapiSendingComplete, wrap({1, 0})}}},
        {"CONNECT_REQ with the default B protocol and empty additional info members",
         kCommandConnect,
         kCapiReq,
         {{kCapiCIPValue, 1}, {kCapiBProtocol, kCapiDefault}, {kCapiAdditionalInfo, kCapiCompose}},
         {{kCapiCalledPartyNumber, calledNumber}, {kCapiBC, wrap({0x80, 0x90, 0xA3})}}},
        {"CONNECT_RESP answering with B protocol and connected number",
         kCommandConnect,
         kCapiResp,
         {{kCapiReject, 0},
          {kCapiBProtocol, kCapiCompose},
          {kCapiB1protocol, 1},
          {kCapiB2protocol, 1},
          {kCapiB3protocol, 0},
          {kCapiAdditionalInfo, kCapiDefault}},
         {{kCapiConnectedNumber, concat({{6, 0x01, 0x80}, text("1234")})},
          {kCapiB2configuration, wrap({1, 3, 7, 7})}}},
        {"INFO_REQ overlap digits with keypad",
         kCommandInfo,
         kCapiReq,
         {{kCapiAdditionalInfo, kCapiCompose}},
         {{kCapiCalledPartyNumber, concat({{3, 0x81}, text("12")})},
          {kCapiKeypadfacility, wrap(text("#31#"))}}},
        {"ALERT_REQ with user-user data",
         kCommandAlert,
         kCapiReq,
         {{kCapiAdditionalInfo, kCapiCompose}},
         {{kCapiUseruserdata, wrap(concat({{4}, text("ringing")}))}}},
        {"DISCONNECT_REQ with a facility data array",
         kCommandDisconnect,
         kCapiReq,
         {{kCapiAdditionalInfo, kCapiCompose}},
         {{kCapiFacilitydataarray, wrap({0x91, 0xA1, 3, 2, 1, 5})}}},
        {"SELECT_B_PROTOCOL_REQ to fax",
         kCommandSelectBProtocol,
         kCapiReq,
         {{kCapiBProtocol, kCapiCompose},
          {kCapiB1protocol, 4},
          {kCapiB2protocol, 4},
          {kCapiB3protocol, 4}},
         {{kCapiB3configuration, faxConfiguration}}},
    };
}

// Structs that nest, in each call-control message that carries them: ours and the library
// write the same bytes, and both read them back alike.
TEST(CapiLibraryCoder, NestedStructsAsTheTelephoneSendsThem) {
    // The loop keeps the returned vector alive until it ends, so the pointers stored in lib stay
    // valid for the whole pass.
    for (const NestedCase& c : nestedCases()) {
        TCapiMessageRecord ours;
        CapiFillHeader(ours, 1, c.command, c.subcommand, 0x4711, 0x10101);
        _cmsg lib;
        std::memset(&lib, 0, sizeof lib);
        capi_cmsg_header(&lib, 1, c.command, c.subcommand, 0x4711, 0x10101);
        for (const auto& [parameter, value] : c.numbers) {
            CapiSetParameterNumber(ours, parameter, value);
            const LibField f = libField(parameter);
            // The cases hold only words and compound modes. A dword among the numbers would need a
            // branch of its own here, or it would reach ours but not lib.
            if (f.wordField) {
                lib.*f.wordField = static_cast<_cword>(value);
            } else if (f.compoundField) {
                lib.*f.compoundField = value == kCapiDefault ? CAPI_DEFAULT : CAPI_COMPOSE;
            }
        }
        for (const auto& [parameter, bytes] : c.structs) {
            CapiSetParameterStruct(ours, parameter, bytes);
            // Each parameter listed in structs must have a struct case in libField, as the pointer
            // to member is used without a test for null.
            lib.*libField(parameter).structField = const_cast<uint8_t*>(bytes.data());
        }
        const int index = CapiCommandIndex(c.command, c.subcommand);
        const Bytes mine = encodeOurs(ours);
        const Bytes theirs = encodeLibrary(lib);
        // This stands in the test body itself, so a mismatch ends the test and the cases after it
        // do not run.
        ASSERT_EQ(hex(mine), hex(theirs)) << c.what;

        TCapiMessageRecord decoded;
        ASSERT_EQ(CapiMessageToRecord(decoded, theirs), CapiCodingStatus::Ok) << c.what;
        _cmsg libDecoded;
        std::memset(&libDecoded, 0, sizeof libDecoded);
        capi_message2cmsg(&libDecoded, const_cast<uint8_t*>(theirs.data()));
        expectSameFields(decoded, libDecoded, index);
        EXPECT_EQ(hex(encodeOurs(decoded)), hex(mine)) << c.what;
    }
}

// The library writes a compound of 255 bytes or more with the long prefix but counts the
// message two bytes short, cutting its end; ours keeps the whole message.
TEST(CapiLibraryCoder, LongCompoundKeepsTheWholeMessage) {
    // A struct in the long form with 250 bytes of data, 253 in all. The long prefix is legal below
    // 255 too, and the size expected further down shows that it is copied as given.
    Bytes uus = {0xFF, 250, 0};
    uus.resize(253, 'u');
    TCapiMessageRecord ours;
    CapiFillHeader(ours, 1, 0x01, kCapiReq, 5, 1);
    // The mode of the additional info is not set on either side. The expected size counts its
    // members, so an untouched compound is coded as composed.
    ours.Useruserdata = uus;
    const Bytes mine = encodeOurs(ours);
    // Header 12, compound prefix 3, members 1 + 1 + 253 + 1 + 1.
    ASSERT_EQ(mine.size(), 12u + 3u + 257u);
    // The compound starts right after the 12-byte header. Its 257 bytes are 0x0101, so the prefix
    // reads FF 01 01.
    EXPECT_EQ(mine[12], 0xFF);
    EXPECT_EQ(mine[13] | (mine[14] << 8), 257);

    _cmsg lib;
    std::memset(&lib, 0, sizeof lib);
    capi_cmsg_header(&lib, 1, 0x01, kCapiReq, 5, 1);
    lib.Useruserdata = uus.data();
    // The buffer stays larger than the message, because the two bytes the library writes beyond
    // its own count are needed below.
    Bytes theirs(0x10000);
    capi_cmsg2message(&lib, theirs.data());
    // The library states 270 where ours states 272.
    EXPECT_EQ(CAPIMSG_LEN(theirs.data()), mine.size() - 2);
    // Cuts by our length, not by the library's, which keeps the last two bytes for the comparison.
    theirs.resize(mine.size());
    // Bytes 0 and 1 are the length field, 0E 01 from the library against 10 01 from ours. Taking
    // ours over leaves the rest of the message to be compared.
    theirs[0] = mine[0];
    theirs[1] = mine[1];
    EXPECT_EQ(hex(mine), hex(theirs)) << "apart from the length the bytes agree";
}

}  // namespace
}  // namespace korvane
