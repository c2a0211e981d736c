/*
 * Packs a line status into a record of fixed layout and unpacks it again. Both directions walk the
 * fields in the same order, four numbers, three short texts and six long ones, with no tags or
 * lengths between them, so a field's place in the lists is its place in the record.
 */
#include "daemon/links/line_status_record.h"

#include "daemon/links/record_text.h"
#include "daemon/links/tsp_records.h"

namespace korvane {

std::array<std::uint8_t, TLineStatusRecord::kSize> TLineStatusRecord::encode() const {
    ByteWriter writer;
    writer.u32(Kind).u32(Active).u32(Line).i32(CallState);
    for (const auto* text : {&CallStateText, &ShortText2, &ShortText3}) {
        writeFullWidthText(writer, *text, kShortText);
    }
    for (const auto* text :
         {&MsnNumber, &MsnName, &LongText3, &PartyNumber, &LongText5, &PartyName}) {
        writeFullWidthText(writer, *text, kLongText);
    }
    return fixedRecord<kSize>(writer, "the line-status record");
}

TLineStatusRecord TLineStatusRecord::decode(std::span<const std::uint8_t> data) {
    // Every offset is fixed, so the length is the one check needed before reading: 4 * 4 + 3 * 15
    // + 6 * 50 = 361.
    if (data.size() != kSize) {
        throw ERecordError("a line-status record of " + std::to_string(data.size()) +
                           " bytes is not the 361 bytes it must be; it is ignored");
    }
    ByteReader reader(data, "line-status record");
    TLineStatusRecord record;
    record.Kind = reader.u32();
    record.Active = reader.u32();
    record.Line = reader.u32();
    record.CallState = reader.i32();
    for (auto* text : {&record.CallStateText, &record.ShortText2, &record.ShortText3}) {
        *text = readFullWidthText(reader, kShortText);
    }
    // Must list the same texts in the same order as encode, or values land in the wrong fields.
    for (auto* text : {&record.MsnNumber, &record.MsnName, &record.LongText3, &record.PartyNumber,
                       &record.LongText5, &record.PartyName}) {
        *text = readFullWidthText(reader, kLongText);
    }
    return record;
}

}  // namespace korvane
