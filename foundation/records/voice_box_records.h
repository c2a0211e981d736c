// Voice-box (answering machine) profiles.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/records/jtable.h"
#include "foundation/records/record_fields.h"

namespace korvane {

// Stream, in order: Active (1), Name (text), DelayUntilAccept (2), HardReject (1),
// AnnouncementFile, BeepFile, BeforeHangUpAnnouncementFile (texts), MaxRecordTime (2),
// AnnouncementOnly (1), StartRecordingWithAnnouncement (1), Msns, CallerNumber (texts),
// CallerFilter (1), ConditionByte (1), time window (24), FurtherText1 (text), Value8 (8),
// FurtherByte (1), FurtherText2 (text), Value32 (4). Every text max 1000. The record keeps
// every field as it is and interprets none.
class TJVoiceBoxData : public TJRecord, public TJTimeWindow {
  public:
    static constexpr std::string_view kClassName = "TJVoiceBoxData";
    static constexpr std::size_t kMaxText = 1000;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    std::uint8_t Active = 0;  // 255 active, 0 inactive
    std::string Name;
    std::uint16_t DelayUntilAccept = 0;
    std::uint8_t HardReject = 0;  // 255 reject the call outright, 0 accept it
    std::string AnnouncementFile;
    std::string BeepFile;
    std::string BeforeHangUpAnnouncementFile;
    std::uint16_t MaxRecordTime = 0;  // seconds
    std::uint8_t AnnouncementOnly = 0;
    std::uint8_t StartRecordingWithAnnouncement = 0;
    std::string Msns;
    std::string CallerNumber;
    std::uint8_t CallerFilter = kCallerEvery;
    std::uint8_t ConditionByte = 0;
    std::string FurtherText1;
    ByteBlock<8> Value8{};
    std::uint8_t FurtherByte = 0;
    std::string FurtherText2;
    std::uint32_t Value32 = 0;
};

// Columns: 0 active profiles first, 1 Name (case-insensitive); others as the base table.
class TJVoiceBoxTable : public TJTable {
  public:
    explicit TJVoiceBoxTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJVoiceBoxData>()) {}
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;

  protected:
    // A profile's switches are 0 or 255, with a caller condition and a time window the
    // editor writes.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
};

}  // namespace korvane
