// The call journal: one entry per incoming or outgoing call.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "foundation/real48.h"
#include "foundation/records/call_log_text.h"
#include "foundation/records/jtable.h"
#include "foundation/records/record_text.h"

namespace korvane {

// Whether a call was deflected, and where to.
struct TJDeflectionInfo {
    bool Deflected = false;
    TRecordText Number;
};

// Stream: Time (8-byte date-time), Party1 and Party2 (30-byte party blocks), Text1 (text,
// max 500), the composite text (max 500: Text2, deflection and message, see
// call_log_text.h), Reason (2), Duration (4, signed), Charge (6-byte real), Direction (1).
//
// The texts are record texts (8 bytes each; a loaded journal keeps them in its arena): a
// journal of many years holds a great many entries.
class TJISDNCallLogData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJISDNCallLogData";
    static constexpr std::size_t kMaxText = 500;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    // 3 when Text occurs (ignoring case) in Text1, Text2, either number or Message, else 0.
    std::int32_t MatchText(std::string_view text) const override;
    void DescribeFields(RecordFieldList& out) const override;

    // 'D' deflected; else with Duration >= 1 'A' (Direction 1) or 'B'; with Duration 0 'a'
    // or 'b'; with a negative Duration '?'.
    char CallClass() const;

    double Charge() const;
    // A charge the 6-byte real cannot hold (not finite, too large) is stored as 0.
    void SetCharge(double charge);
    const Real48Bytes& ChargeBytes() const { return charge_; }
    void SetChargeBytes(const Real48Bytes& bytes) { charge_ = bytes; }

    TDateTime Time = 0;             // start of the call
    TCapiPartyNumber Party1;        // the called own number
    TCapiPartyNumber Party2;        // the remote number
    TRecordText Text1;              // the caller's name as found for the number
    TRecordText Text2;              // a further name text
    std::int32_t Duration = 0;      // connected seconds; 0 not connected; < 0 unknown
    std::int32_t RunTimeValue = 0;  // total seconds of the call (not stored)
    std::uint16_t Reason = 0;       // CAPI info or reason value
    std::uint8_t Direction = 0;     // 1 for the 'A'/'a' direction
    TJDeflectionInfo Deflection;    // the call was deflected, and where to
    TRecordText Message;            // file name of a recording made during the call
    bool MessageNew = false;        // "!": a recording exists for a connected call
    bool VoiceBoxMessage = false;   // "%": the recording is a voice-box recording

    // The names the forms use for the same fields.
    TDateTime CallTime() const { return Time; }
    const TCapiPartyNumber& OwnNumber() const { return Party1; }
    const TCapiPartyNumber& PartyNumber() const { return Party2; }
    const TRecordText& PartyName() const { return Text1; }
    const TJDeflectionInfo& DeflectedTo() const { return Deflection; }

  private:
    Real48Bytes charge_{};
};

// Sort rank of a call class letter: A 10, a 20, B 30, b 40, D 50, any other 1000.
std::int32_t CallClassRank(char letter);

// Columns: 0 call class rank, 1 Time, 2 Party2 number, 3 Party1 number, 4 Duration,
// 5 Charge; others as the base table.
class TJISDNCallLogTable : public TJTable {
  public:
    explicit TJISDNCallLogTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJISDNCallLogData>()) {}
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;

    // Appends an entry for a call, makes it current and posts it (one notification).
    // Returns its id, or kNoRecordId when no entry could be appended.
    std::int32_t AddCall(const TCapiPartyNumber& party1, const TCapiPartyNumber& party2,
                         TDateTime time, const TJDeflectionInfo& deflection, std::uint16_t reason,
                         const std::string& text1, const std::string& text2, std::uint8_t direction,
                         std::int32_t duration, std::int32_t runTimeValue, double charge,
                         const std::string& message, bool percentFlag);

  protected:
    // A call has a date, and numbers of at most 25 digits.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
};

}  // namespace korvane
