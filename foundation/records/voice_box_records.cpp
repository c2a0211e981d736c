/*
 * Turns a voice-box profile into a flat run of bytes and back, and gives its table the check and
 * the sort order for such records. The stream carries no field names, so loading and saving agree
 * only through the order of their calls, and a change to one needs the same change in the other.
 * Loading judges no value; that is left to the table's check. The time window comes from a base
 * class, which handles its own part in each step.
 */
#include "foundation/records/voice_box_records.h"

#include "foundation/text.h"

namespace korvane {

// Each read takes up where the last one stopped, so a skipped or swapped read shifts all later
// fields. Apart from the eight texts the fields take 47 bytes, 24 of them the time window. Fields
// are filled in place: if a read throws, those before it already hold new values.
void TJVoiceBoxData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    Active = stream.ReadU8();
    Name = ReadString(stream, kMaxText);
    DelayUntilAccept = stream.ReadU16();
    HardReject = stream.ReadU8();
    AnnouncementFile = ReadString(stream, kMaxText);
    BeepFile = ReadString(stream, kMaxText);
    BeforeHangUpAnnouncementFile = ReadString(stream, kMaxText);
    MaxRecordTime = stream.ReadU16();
    AnnouncementOnly = stream.ReadU8();
    StartRecordingWithAnnouncement = stream.ReadU8();
    Msns = ReadString(stream, kMaxText);
    CallerNumber = ReadString(stream, kMaxText);
    CallerFilter = stream.ReadU8();
    ConditionByte = stream.ReadU8();
    ReadTimeWindow(stream);
    FurtherText1 = ReadString(stream, kMaxText);
    stream.ReadBytes(Value8);
    FurtherByte = stream.ReadU8();
    FurtherText2 = ReadString(stream, kMaxText);
    Value32 = stream.ReadU32();
}

// Uses the same text limit as loading. The extended flag is ignored in both, so the layout does
// not depend on it.
void TJVoiceBoxData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    stream.WriteU8(Active);
    WriteString(stream, Name, kMaxText);
    stream.WriteU16(DelayUntilAccept);
    stream.WriteU8(HardReject);
    WriteString(stream, AnnouncementFile, kMaxText);
    WriteString(stream, BeepFile, kMaxText);
    WriteString(stream, BeforeHangUpAnnouncementFile, kMaxText);
    stream.WriteU16(MaxRecordTime);
    stream.WriteU8(AnnouncementOnly);
    stream.WriteU8(StartRecordingWithAnnouncement);
    WriteString(stream, Msns, kMaxText);
    WriteString(stream, CallerNumber, kMaxText);
    stream.WriteU8(CallerFilter);
    stream.WriteU8(ConditionByte);
    WriteTimeWindow(stream);
    WriteString(stream, FurtherText1, kMaxText);
    stream.WriteBytes(Value8);
    stream.WriteU8(FurtherByte);
    WriteString(stream, FurtherText2, kMaxText);
    stream.WriteU32(Value32);
}

// Passes the stored numbers on untranslated: an active profile goes out as 255, not as a word.
void TJVoiceBoxData::DescribeFields(RecordFieldList& out) const {
    AddNumberField(out, "Active", Active);
    AddField(out, "Name", Name);
    AddNumberField(out, "DelayUntilAccept", DelayUntilAccept);
    AddNumberField(out, "HardReject", HardReject);
    AddField(out, "AnnouncementFile", AnnouncementFile);
    AddField(out, "BeepFile", BeepFile);
    AddField(out, "BeforeHangUpAnnouncementFile", BeforeHangUpAnnouncementFile);
    AddNumberField(out, "MaxRecordTime", MaxRecordTime);
    AddNumberField(out, "AnnouncementOnly", AnnouncementOnly);
    AddNumberField(out, "StartRecordingWithAnnouncement", StartRecordingWithAnnouncement);
    AddField(out, "Msns", Msns);
    AddField(out, "CallerNumber", CallerNumber);
    AddNumberField(out, "CallerFilter", CallerFilter);
    AddNumberField(out, "ConditionByte", ConditionByte);
    DescribeTimeWindow(out);
    AddField(out, "FurtherText1", FurtherText1);
    AddBytesField(out, "Value8", Value8);
    AddNumberField(out, "FurtherByte", FurtherByte);
    AddField(out, "FurtherText2", FurtherText2);
    AddNumberField(out, "Value32", Value32);
}

std::optional<std::string> TJVoiceBoxTable::NotOfThisList(const TJRecord& rec,
                                                          bool /*withHeader*/) const {
    const auto& profile = static_cast<const TJVoiceBoxData&>(rec);
    // The checks are all worked out before FirstMisfit gets the list. DelayUntilAccept,
    // MaxRecordTime, ConditionByte and the Further and Value fields are not looked at, so odd
    // values there do not keep a record out.
    return FirstMisfit(
        {OnOffMisfit("active", profile.Active), PlainTextMisfit("profile name", profile.Name),
         PlainTextMisfit("announcement file", profile.AnnouncementFile),
         PlainTextMisfit("beep file", profile.BeepFile),
         PlainTextMisfit("closing announcement file", profile.BeforeHangUpAnnouncementFile),
         PlainTextMisfit("own numbers", profile.Msns),
         PlainTextMisfit("caller's number", profile.CallerNumber),
         OnOffMisfit("reject", profile.HardReject),
         OnOffMisfit("announcement-only", profile.AnnouncementOnly),
         OnOffMisfit("early recording", profile.StartRecordingWithAnnouncement),
         CallerConditionMisfit(profile.CallerFilter), profile.TimeWindowMisfit()});
}

std::int32_t TJVoiceBoxTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                             std::int32_t column) const {
    const auto& a = static_cast<const TJVoiceBoxData&>(rec1);
    const auto& b = static_cast<const TJVoiceBoxData&>(rec2);
    switch (column) {
        // The arguments stand in reverse, b before a, which brings active profiles to the front.
        // Comparing with 0 folds the bytes to yes or no, so 1 and 255 rank alike.
        case 0:
            // Active before inactive; profiles of the same state are equal.
            return CompareValues(b.Active != 0, a.Active != 0);
        case 1:
            return cp1252CompareText(a.Name, b.Name);
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

}  // namespace korvane
