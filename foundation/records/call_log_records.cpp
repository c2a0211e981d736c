/*
 * Moves call-journal entries between memory and the stream, and classifies, searches, sorts and
 * appends them. Deflection and recording have no stream fields of their own: saving folds them
 * into one composite text with Text2 through BuildCompositeText, and loading takes them apart
 * again with ParseCompositeText. The charge stays in its six stored bytes and is converted only
 * when Charge or SetCharge is called. The call class is not stored either; CallClass derives it
 * each time, and CallClassRank turns it into the order of column 0.
 */
#include "foundation/records/call_log_records.h"

#include <cmath>

#include "foundation/records/record_fields.h"
#include "foundation/text.h"

namespace korvane {

void TJISDNCallLogData::LoadFromStream(RecordReader& stream, bool /*extended*/) {
    Time = stream.ReadF64();
    Party1 = ReadPartyBlock(stream);
    Party2 = ReadPartyBlock(stream);
    TRecordArena* arena = stream.Arena();
    // The texts are assigned with the stream's arena, which is where a loaded journal keeps them.
    Text1.Assign(stream.ReadText(kMaxText), arena);
    const std::string_view composite = stream.ReadText(kMaxText);
    // This branch gives what ParseCompositeText would give for a text without the separator, but
    // spares its temporary strings for each entry.
    if (composite.find(kCompositeSeparator) == std::string_view::npos) {
        // The common entry without deflection or recording: the text is Text2 alone.
        Text2.Assign(composite, arena);
        // The resets matter when a record that already holds values is loaded again: a former
        // deflection or recording would otherwise stay.
        Deflection = TJDeflectionInfo{};
        Message.Assign({});
        MessageNew = false;
        VoiceBoxMessage = false;
    } else {
        const TJCallLogTexts texts = ParseCompositeText(composite);
        Text2.Assign(texts.Text2, arena);
        Deflection.Deflected = texts.Deflected;
        Deflection.Number.Assign(texts.DeflectedTo, arena);
        Message.Assign(texts.Message, arena);
        MessageNew = texts.MessageNew;
        VoiceBoxMessage = texts.VoiceBoxMessage;
    }
    Reason = stream.ReadU16();
    Duration = stream.ReadI32();
    // The bytes are taken over undecoded, so loading and saving cannot change a charge by
    // rounding.
    charge_ = stream.ReadArray<6>();
    Direction = stream.ReadU8();
}

void TJISDNCallLogData::SaveToStream(RecordWriter& stream, bool /*extended*/) const {
    stream.WriteF64(Time);
    WritePartyBlock(stream, Party1);
    WritePartyBlock(stream, Party2);
    WriteString(stream, Text1, kMaxText);
    // The marks are tested besides the message because a mark alone must survive too: MessageNew
    // with an empty message is saved as "MSG","!". A deflection number counts only together with
    // the Deflected flag.
    if (!Deflection.Deflected && Message.empty() && !MessageNew && !VoiceBoxMessage) {
        // No items: the composite text is Text2 alone, cut as the writer cuts it.
        WriteString(stream, Text2, kMaxText);
    } else {
        // The values are matched by position, so they must follow the member order of
        // TJCallLogTexts; swapping the last two would still compile and would exchange the two
        // marks.
        const TJCallLogTexts texts{Text2.Str(),   Deflection.Deflected, Deflection.Number.Str(),
                                   Message.Str(), MessageNew,           VoiceBoxMessage};
        WriteString(stream, BuildCompositeText(texts, kMaxText), kMaxText);
    }
    stream.WriteU16(Reason);
    stream.WriteI32(Duration);
    stream.WriteBytes(charge_);
    stream.WriteU8(Direction);
}

std::int32_t TJISDNCallLogData::MatchText(std::string_view text) const {
    // The first field that contains the text ends the search. The deflected-to number is not among
    // the fields searched.
    for (const std::string_view field :
         {Text1.View(), Text2.View(), std::string_view(Party1.Digits),
          std::string_view(Party2.Digits), Message.View()}) {
        if (cp1252ContainsText(field, text)) {
            return 3;
        }
    }
    return 0;
}

void TJISDNCallLogData::DescribeFields(RecordFieldList& out) const {
    AddDateTimeField(out, "Time", Time);
    AddPartyField(out, "Party1", Party1);
    AddPartyField(out, "Party2", Party2);
    AddField(out, "Text1", Text1.Str());
    AddField(out, "Text2", Text2.Str());
    AddNumberField(out, "Deflected", Deflection.Deflected ? 1 : 0);
    AddField(out, "DeflectedTo", Deflection.Number.Str());
    AddField(out, "Message", Message.Str());
    AddNumberField(out, "MessageNew", MessageNew ? 1 : 0);
    AddNumberField(out, "VoiceBoxMessage", VoiceBoxMessage ? 1 : 0);
    AddNumberField(out, "Reason", Reason);
    AddNumberField(out, "Duration", Duration);
    char charge[32];
    // Twelve significant digits with sign, point and exponent take at most 19 characters, so the
    // buffer is large enough for any finite double.
    std::snprintf(charge, sizeof charge, "%.12g", Charge());
    AddField(out, "Charge", charge);
    AddNumberField(out, "Direction", Direction);
    AddField(out, "CallClass", std::string(1, CallClass()));
}

char TJISDNCallLogData::CallClass() const {
    // Deflection is tested before the duration, so a deflected call with a Duration of 90 is 'D',
    // not 'A' or 'B'.
    if (Deflection.Deflected) {
        return 'D';
    }
    if (Duration >= 1) {
        // Any direction other than 1 counts as the 'B' side, here and for unconnected calls below.
        return Direction == 1 ? 'A' : 'B';
    }
    if (Duration == 0) {
        return Direction == 1 ? 'a' : 'b';
    }
    return '?';
}

double TJISDNCallLogData::Charge() const {
    return decodeReal48(charge_);
}

void TJISDNCallLogData::SetCharge(double charge) {
    // AddCall has already appended its entry when it gets here, so an exception let through would
    // leave that entry half filled and not posted.
    try {
        charge_ = encodeReal48(charge);
    } catch (const ByteFormatError&) {
        charge_ = Real48Bytes{};
    }
}

std::int32_t CallClassRank(char letter) {
    // The ranks put each unconnected class right after its connected one, where plain character
    // order would give A, B, D, a, b. The '?' of an unknown duration falls to the default and
    // sorts last.
    switch (letter) {
        case 'A':
            return 10;
        case 'a':
            return 20;
        case 'B':
            return 30;
        case 'b':
            return 40;
        case 'D':
            return 50;
        default:
            return 1000;
    }
}

std::optional<std::string> TJISDNCallLogTable::NotOfThisList(const TJRecord& rec,
                                                             bool /*withHeader*/) const {
    const auto& call = static_cast<const TJISDNCallLogData&>(rec);
    return FirstMisfit({DateTimeMisfit("call's time", call.Time), PartyMisfit("own", call.Party1),
                        PartyMisfit("other party's", call.Party2)});
}

std::int32_t TJISDNCallLogTable::CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                                std::int32_t column) const {
    const auto& a = static_cast<const TJISDNCallLogData&>(rec1);
    const auto& b = static_cast<const TJISDNCallLogData&>(rec2);
    switch (column) {
        case 0:
            return CompareValues(CallClassRank(a.CallClass()), CallClassRank(b.CallClass()));
        case 1:
            return CompareDoubles(a.Time, b.Time);
        case 2:
            return CompareTexts(a.Party2.Digits, b.Party2.Digits);
        case 3:
            return CompareTexts(a.Party1.Digits, b.Party1.Digits);
        case 4:
            return CompareValues(a.Duration, b.Duration);
        case 5:
            // The charges are decoded for comparing because the order of their stored bytes does
            // not follow their value.
            return CompareDoubles(a.Charge(), b.Charge());
        default:
            return TJTable::CompareRecords(rec1, rec2, column);
    }
}

std::int32_t TJISDNCallLogTable::AddCall(const TCapiPartyNumber& party1,
                                         const TCapiPartyNumber& party2, TDateTime time,
                                         const TJDeflectionInfo& deflection, std::uint16_t reason,
                                         const std::string& text1, const std::string& text2,
                                         std::uint8_t direction, std::int32_t duration,
                                         std::int32_t runTimeValue, double charge,
                                         const std::string& message, bool percentFlag) {
    auto* rec = static_cast<TJISDNCallLogData*>(Append());
    // Nothing has been filled in or posted at this point, so the caller only has to check for
    // kNoRecordId.
    if (rec == nullptr) {
        return kNoRecordId;
    }
    rec->Party1 = party1;
    rec->Party2 = party2;
    rec->Time = time;
    rec->Deflection = deflection;
    rec->Reason = reason;
    rec->Text1 = text1;
    rec->Text2 = text2;
    rec->Direction = direction;
    rec->Duration = duration;
    rec->RunTimeValue = runTimeValue;
    rec->SetCharge(charge);
    rec->Message = message;
    rec->VoiceBoxMessage = percentFlag;
    // A recording is new only if it has a name and the call was connected: with a name, a duration
    // of 12 sets the mark, while 0 or -1 does not.
    rec->MessageNew = !message.empty() && duration > 0;
    // Posting comes last so that the single notification covers a completely filled entry.
    PostCurrent();
    return rec->Id();
}

}  // namespace korvane
