/*
 * Stores, checks and describes one call-deflection rule. LoadFromStream and SaveToStream are
 * mirror images: the stream carries no field names, so a field added, dropped or moved in one must
 * change in the other as well, or everything behind it is read from the wrong place. The time
 * window comes from the TJTimeWindow base and sits between BasicService and Word1.
 */
#include "foundation/records/call_deflection_records.h"

namespace korvane {

// The flag is ignored here and in SaveToStream, so the layout is the same for both of its values.
void TJCallDeflectionData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    PresentationAllowed = stream.ReadU8();
    Target = ReadPartyBlock(stream);
    Subaddress = ReadSubaddressBlock(stream);
    Active = stream.ReadU8();
    Msn = ReadString(stream, kMaxText);
    CallerNumber = ReadString(stream, kMaxText);
    CallerFilter = stream.ReadU8();
    BasicService = stream.ReadU8();
    ReadTimeWindow(stream);
    Word1 = stream.ReadU16();
    Word2 = stream.ReadU16();
    stream.ReadBytes(Block5);
}

void TJCallDeflectionData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    stream.WriteU8(PresentationAllowed);
    WritePartyBlock(stream, Target);
    WriteSubaddressBlock(stream, Subaddress);
    stream.WriteU8(Active);
    WriteString(stream, Msn, kMaxText);
    WriteString(stream, CallerNumber, kMaxText);
    stream.WriteU8(CallerFilter);
    stream.WriteU8(BasicService);
    WriteTimeWindow(stream);
    stream.WriteU16(Word1);
    stream.WriteU16(Word2);
    stream.WriteBytes(Block5);
}

std::optional<std::string> TJCallDeflectionTable::NotOfThisList(const TJRecord& rec,
                                                                bool /*withHeader*/) const {
    // The cast is unchecked and relies on the table holding TJCallDeflectionData records, the
    // class its constructor passes to TJTable.
    const auto& rule = static_cast<const TJCallDeflectionData&>(rec);
    // PresentationAllowed, Subaddress, BasicService, Word1, Word2 and Block5 are not examined, so
    // unusual values there do not count against a record.
    return FirstMisfit({OnOffMisfit("active", rule.Active), PartyMisfit("target", rule.Target),
                        PlainTextMisfit("own number", rule.Msn),
                        PlainTextMisfit("caller's number", rule.CallerNumber),
                        CallerConditionMisfit(rule.CallerFilter), rule.TimeWindowMisfit()});
}

// Lists the fields in stream order, including those NotOfThisList leaves unchecked.
void TJCallDeflectionData::DescribeFields(RecordFieldList& out) const {
    AddNumberField(out, "PresentationAllowed", PresentationAllowed);
    AddPartyField(out, "Target", Target);
    AddSubaddressField(out, "Subaddress", Subaddress);
    AddNumberField(out, "Active", Active);
    AddField(out, "Msn", Msn);
    AddField(out, "CallerNumber", CallerNumber);
    AddNumberField(out, "CallerFilter", CallerFilter);
    AddNumberField(out, "BasicService", BasicService);
    DescribeTimeWindow(out);
    AddNumberField(out, "Word1", Word1);
    AddNumberField(out, "Word2", Word2);
    AddBytesField(out, "Block5", Block5);
}

}  // namespace korvane
