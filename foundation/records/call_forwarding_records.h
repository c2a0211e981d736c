// Call-forwarding entries of the network: a forwarding procedure for a served own number,
// activated and deactivated through the supplementary services.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/party_number.h"
#include "foundation/records/jtable.h"
#include "foundation/records/record_fields.h"

namespace korvane {

// Forwarding procedures.
inline constexpr std::uint16_t kForwardUnconditional = 0;  // CFU
inline constexpr std::uint16_t kForwardOnBusy = 1;         // CFB
inline constexpr std::uint16_t kForwardOnNoReply = 2;      // CFNR

// Activation states, as the user interface names them.
enum TJAwsState : std::uint8_t {
    jasActivateOff = 0,
    jasDeActivateOff = 1,
    jasActivateError = 2,
    jasDeactivateError = 3,
    jasDoActivate = 4,
    jasDoDeactivate = 5,
    jasActivatePending = 6,
    jasDeactivatePending = 7,
    jasActivateConfirmed = 8,
    jasDeactivateConfirmed = 9,
};
// "jasActivateOff" .. "jasDeactivateConfirmed"; empty for a value outside 0..9.
std::string_view AwsStateName(std::uint8_t state);

// Stream: StatusBytes (15), ForwardingType (2), BasicService (2), ServedNumber and
// ForwardedToNumber (30-byte party blocks), ForwardedToSubaddress (23), AwsState (1),
// Reserved (10): 113 bytes.
class TJAwsData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJAwsData";
    static constexpr std::size_t kStreamSize = 113;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    // Inside the status bytes: the info value of the last request (16-bit at byte 2), its
    // request handle (32-bit at byte 4) and the task result (from byte 8; first byte 0 =
    // none). Stored and loaded unchanged.
    std::uint16_t Info() const;
    void SetInfo(std::uint16_t info);
    std::uint32_t RequestHandle() const;
    void SetRequestHandle(std::uint32_t handle);
    static constexpr std::size_t kTaskResultOffset = 8;

    ByteBlock<15> StatusBytes{};
    std::uint16_t ForwardingType = kForwardUnconditional;
    std::uint16_t BasicService = 0;
    TCapiPartyNumber ServedNumber;       // the own number that is forwarded
    TCapiPartyNumber ForwardedToNumber;  // where its calls go
    TCapiSubaddress ForwardedToSubaddress;
    std::uint8_t AwsState = jasActivateOff;
    ByteBlock<10> Reserved{};
};

// Columns: 0 served numbers, 1 forwarded-to numbers (texts, case-sensitive), 2 forwarding
// procedure, 3 basic service; others as the base table.
class TJAwsTable : public TJTable {
  public:
    explicit TJAwsTable(TComponent* owner = nullptr) : TJTable(owner, RecordClassOf<TJAwsData>()) {}
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;

  protected:
    // An entry's activation state is one of the ten, its numbers of at most 25 digits.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
};

}  // namespace korvane
