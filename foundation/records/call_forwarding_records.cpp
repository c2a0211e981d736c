/*
 * Turns call-forwarding entries into fixed 113-byte stream records and back, lists their fields as
 * named texts, and gives their table its validity check and column order. Loading and saving walk
 * the same fields in the same order, so the two must change together. The info value and request
 * handle have no fields of their own: their accessors work inside StatusBytes, which travels as
 * one raw block. The list of state names also sets the highest state the table accepts.
 */
#include "foundation/records/call_forwarding_records.h"

#include <array>

namespace korvane {
namespace {

// The info value takes bytes 2 and 3 and the handle bytes 4 to 7, ending just before
// kTaskResultOffset, so neither setter touches its neighbours.
constexpr std::size_t kInfoOffset = 2;
constexpr std::size_t kRequestHandleOffset = 4;

// The position in this list is the state's value, so the order must follow TJAwsState; a new state
// needs its name here before NotOfThisList lets it through.
constexpr std::array<std::string_view, 10> kStateNames = {
    "jasActivateOff",       "jasDeActivateOff",      "jasActivateError",   "jasDeactivateError",
    "jasDoActivate",        "jasDoDeactivate",       "jasActivatePending", "jasDeactivatePending",
    "jasActivateConfirmed", "jasDeactivateConfirmed"};

}  // namespace

std::string_view AwsStateName(std::uint8_t state) {
    return state < kStateNames.size() ? kStateNames[state] : std::string_view();
}

std::uint16_t TJAwsData::Info() const {
    return ByteReader(std::span(StatusBytes).subspan(kInfoOffset, 2)).u16();
}

void TJAwsData::SetInfo(std::uint16_t info) {
    // Low byte first: 0x1234 puts 0x34 in byte 2 and 0x12 in byte 3.
    StatusBytes[kInfoOffset] = static_cast<std::uint8_t>(info);
    StatusBytes[kInfoOffset + 1] = static_cast<std::uint8_t>(info >> 8);
}

std::uint32_t TJAwsData::RequestHandle() const {
    return ByteReader(std::span(StatusBytes).subspan(kRequestHandleOffset, 4)).u32();
}

void TJAwsData::SetRequestHandle(std::uint32_t handle) {
    // Also low byte first: the shifts are 0, 8, 16 and 24, so 0x01020304 is stored as 04 03 02 01.
    for (std::size_t i = 0; i < 4; ++i) {
        StatusBytes[kRequestHandleOffset + i] = static_cast<std::uint8_t>(handle >> (8 * i));
    }
}

void TJAwsData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    stream.ReadBytes(StatusBytes);
    ForwardingType = stream.ReadU16();
    BasicService = stream.ReadU16();
    ServedNumber = ReadPartyBlock(stream);
    ForwardedToNumber = ReadPartyBlock(stream);
    ForwardedToSubaddress = ReadSubaddressBlock(stream);
    AwsState = stream.ReadU8();
    // The reserved bytes are kept only so that a loaded entry is saved with the same content.
    stream.ReadBytes(Reserved);
}

void TJAwsData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    stream.WriteBytes(StatusBytes);
    stream.WriteU16(ForwardingType);
    stream.WriteU16(BasicService);
    WritePartyBlock(stream, ServedNumber);
    WritePartyBlock(stream, ForwardedToNumber);
    WriteSubaddressBlock(stream, ForwardedToSubaddress);
    stream.WriteU8(AwsState);
    stream.WriteBytes(Reserved);
}

void TJAwsData::DescribeFields(RecordFieldList& out) const {
    AddBytesField(out, "StatusBytes", StatusBytes);
    AddNumberField(out, "ForwardingType", ForwardingType);
    AddNumberField(out, "BasicService", BasicService);
    AddPartyField(out, "ServedNumber", ServedNumber);
    AddPartyField(out, "ForwardedToNumber", ForwardedToNumber);
    AddSubaddressField(out, "ForwardedToSubaddress", ForwardedToSubaddress);
    // State 4 gives "4 jasDoActivate"; for a state without a name, such as 12, the number still
    // shows.
    AddField(out, "AwsState", std::to_string(AwsState) + " " + std::string(AwsStateName(AwsState)));
    AddBytesField(out, "Reserved", Reserved);
}

std::optional<std::string> TJAwsTable::NotOfThisList(const TJRecord& rec,
                                                     bool /*withHeader*/) const {
    const auto& entry = static_cast<const TJAwsData&>(rec);
    return FirstMisfit({ChoiceMisfit("activation state", entry.AwsState, kStateNames.size() - 1),
                        ChoiceMisfit("forwarding procedure", entry.ForwardingType, 2),
                        PartyMisfit("served", entry.ServedNumber),
                        PartyMisfit("forwarded-to", entry.ForwardedToNumber)});
}

std::int32_t TJAwsTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                        std::int32_t column) const {
    const auto& a = static_cast<const TJAwsData&>(rec1);
    const auto& b = static_cast<const TJAwsData&>(rec2);
    switch (column) {
        case 0:
            // Only the digits decide, so entries whose numbers differ in other parts of the party
            // block tie here.
            return CompareTexts(a.ServedNumber.Digits, b.ServedNumber.Digits);
        case 1:
            return CompareTexts(a.ForwardedToNumber.Digits, b.ForwardedToNumber.Digits);
        case 2:
            return CompareValues(a.ForwardingType, b.ForwardingType);
        case 3:
            return CompareValues(a.BasicService, b.BasicService);
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

}  // namespace korvane
