/*
 * Turns stored fields into values, values back into bytes, and either into text for listings or
 * complaints about bytes that belong to something else. Reading doesn't judge: the time window and
 * the party and subaddress blocks come in as stored, apart from length bytes, which are clamped so
 * that the codecs stay within their block. Judging comes afterwards through the misfit checks,
 * which return nothing for an acceptable value and a sentence fragment otherwise. The listing
 * helpers all end in AddField, so fields appear in the order of the calls.
 */
#include "foundation/records/record_fields.h"

#include <cstdio>

namespace korvane {

// The fields have no tags, so their order and widths are the format: 1 + 8 + 8 + 7 = 24 bytes.
// WriteTimeWindow must change together with this method, or every later field of a record shifts.
void TJTimeWindow::ReadTimeWindow(RecordReader& stream) {
    TimeMode = stream.ReadU8();
    TimeFrom = stream.ReadF64();
    TimeTo = stream.ReadF64();
    stream.ReadBytes(WeekDays);
}

void TJTimeWindow::WriteTimeWindow(RecordWriter& stream) const {
    stream.WriteU8(TimeMode);
    stream.WriteF64(TimeFrom);
    stream.WriteF64(TimeTo);
    stream.WriteBytes(WeekDays);
}

void TJTimeWindow::DescribeTimeWindow(RecordFieldList& out) const {
    AddNumberField(out, "TimeMode", TimeMode);
    AddDateTimeField(out, "TimeFrom", TimeFrom);
    AddDateTimeField(out, "TimeTo", TimeTo);
    AddBytesField(out, "WeekDays", WeekDays);
}

// Checks the mode and both date-times but not WeekDays, where any non-zero byte counts as set. A
// mode of 3 yields "the time mode is 3, above 2".
FieldMisfit TJTimeWindow::TimeWindowMisfit() const {
    return FirstMisfit({ChoiceMisfit("time mode", TimeMode, kTimeExceptBetween),
                        DateTimeMisfit("start of the time window", TimeFrom),
                        DateTimeMisfit("end of the time window", TimeTo)});
}

FieldMisfit DateTimeMisfit(std::string_view field, TDateTime value) {
    constexpr TDateTime kFirstDay = -693593.0;  // 1 January 0001
    constexpr TDateTime kLastDay = 2958466.0;   // after 31 December 9999
    // The upper bound is exclusive so that times during the last day still pass: 2958465.75 fits,
    // 2958466.0 doesn't. NaN fails both comparisons and is therefore reported as a misfit, which
    // random bytes read as a double can well produce.
    if (value >= kFirstDay && value < kLastDay) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return "the " + std::string(field) + " is " + text + ", no date";
}

FieldMisfit OnOffMisfit(std::string_view field, std::uint8_t value) {
    // Only the two values the editors write pass; even 1 is a misfit, although code testing for
    // non-zero would take it as on.
    if (value == 0 || value == 255) {
        return std::nullopt;
    }
    return "the " + std::string(field) + " switch is " + std::to_string(value) +
           ", neither 0 nor 255";
}

FieldMisfit ChoiceMisfit(std::string_view field, unsigned value, unsigned most) {
    if (value <= most) {
        return std::nullopt;
    }
    return "the " + std::string(field) + " is " + std::to_string(value) + ", above " +
           std::to_string(most);
}

FieldMisfit PlainTextMisfit(std::string_view field, std::string_view text, bool lineBreaks) {
    for (const char c : text) {
        // The cast matters where char is signed: Windows-1252 letters from 0x80 up would be
        // negative there, and so count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 &&
            !(lineBreaks && (c == '\t' || c == '\r' || c == '\n'))) {
            return "the " + std::string(field) + " holds the control character " +
                   std::to_string(static_cast<unsigned char>(c));
        }
    }
    return std::nullopt;
}

FieldMisfit PartyMisfit(std::string_view field, const TCapiPartyNumber& number) {
    const std::string name(field);
    // All five checks run before FirstMisfit looks at them; their order only decides which
    // complaint is reported when several fail.
    return FirstMisfit({ChoiceMisfit(name + " number's type", number.TypeOfNumber, 7),
                        ChoiceMisfit(name + " number's plan", number.NumberingPlan, 15),
                        ChoiceMisfit(name + " number's presentation", number.Presentation, 3),
                        ChoiceMisfit(name + " number's screening", number.Screening, 3),
                        PlainTextMisfit(name + " number", number.Digits)});
}

FieldMisfit FirstMisfit(std::initializer_list<FieldMisfit> checks) {
    for (const FieldMisfit& check : checks) {
        if (check) {
            return check;
        }
    }
    return std::nullopt;
}

namespace {

// Clamps the length byte at Offset of a block to Room before the block is decoded.
template <std::size_t N>
void clampLength(RecordReader& stream, std::array<std::uint8_t, N>& block, std::size_t offset,
                 std::size_t room, std::size_t blockStart, const char* what) {
    // A length equal to the room is valid. For a party block starting at 100 with a length byte of
    // 40, the issue is noted at offset 104 and the byte becomes 25. It's noted before the
    // overwrite so that the message quotes the stored value, and as an issue rather than a break
    // because the block's size is fixed and later fields stay in place.
    if (block[offset] > room) {
        stream.NoteIssue(blockStart + offset,
                         std::string("a ") + what + " claims " + std::to_string(block[offset]) +
                             " characters, more than its " + std::to_string(room));
        block[offset] = static_cast<std::uint8_t>(room);
    }
}

}  // namespace

TCapiPartyNumber ReadPartyBlock(RecordReader& stream) {
    // Taken before the block is read, since ReadArray moves the position and the issue must name
    // the length byte's place in the stream.
    const std::size_t start = stream.Position();
    // Consumes the whole block however few digits it holds. If the stream ends inside it, the rest
    // reads as zeros and the reader notes a break.
    auto block = stream.ReadArray<kPartyNumberBlockSize>();
    clampLength(stream, block, 4, kMaxPartyDigits, start, "party number");
    ByteReader reader(block, "party number");
    return readPartyNumber(reader);
}

void WritePartyBlock(RecordWriter& stream, const TCapiPartyNumber& number) {
    writePartyNumber(stream.Raw(), number);
}

TCapiSubaddress ReadSubaddressBlock(RecordReader& stream) {
    const std::size_t start = stream.Position();
    auto block = stream.ReadArray<kSubaddressBlockSize>();
    // The subaddress has its length byte at offset 2, where the party number has it at 4.
    clampLength(stream, block, 2, kMaxSubaddressLength, start, "subaddress");
    ByteReader reader(block, "subaddress");
    return readSubaddress(reader);
}

void WriteSubaddressBlock(RecordWriter& stream, const TCapiSubaddress& subaddress) {
    writeSubaddress(stream.Raw(), subaddress);
}

void AddPartyField(RecordFieldList& out, const std::string& name, const TCapiPartyNumber& number) {
    // The four small fields share one listing entry, in this order: type 2, plan 1, presentation 0
    // and screening 3 show as "02 01 00 03".
    const std::uint8_t head[] = {number.TypeOfNumber, number.NumberingPlan, number.Presentation,
                                 number.Screening};
    AddBytesField(out, name + ".Info", head);
    AddField(out, name + ".Digits", number.Digits);
}

void AddSubaddressField(RecordFieldList& out, const std::string& name,
                        const TCapiSubaddress& subaddress) {
    const std::uint8_t head[] = {subaddress.Type, subaddress.OddEven};
    AddBytesField(out, name + ".Info", head);
    AddField(out, name + ".Subaddress", subaddress.Subaddress);
}

void AddField(RecordFieldList& out, std::string name, std::string value) {
    out.push_back(RecordField{std::move(name), std::move(value)});
}

void AddNumberField(RecordFieldList& out, std::string name, std::int64_t value) {
    AddField(out, std::move(name), std::to_string(value));
}

void AddDateTimeField(RecordFieldList& out, std::string name, TDateTime value) {
    // Days 1 January 0001 to 31 December 9999 have a calendar form; any other stored value
    // is shown as the number it is.
    constexpr TDateTime kFirstDay = -693593.0;
    constexpr TDateTime kLastDay = 2958466.0;
    char text[96];
    // Keeps values without a calendar form, NaN among them, away from DecodeDateTime. The bounds
    // match those of DateTimeMisfit, so a value shown as a bare number here is also one that check
    // rejects.
    if (value >= kFirstDay && value < kLastDay) {
        const DateTimeParts p = DecodeDateTime(value);
        // The raw number follows in 17 significant digits, enough to tell any two doubles apart
        // even when they show the same millisecond.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d (%.17g)", p.Year,
                      p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond, value);
    } else {
        std::snprintf(text, sizeof text, "%.17g", value);
    }
    AddField(out, std::move(name), text);
}

void AddBytesField(RecordFieldList& out, std::string name, std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        // The separator goes before each byte but the first, so the bytes 0x0a and 0xff give "0a
        // ff" and an empty span gives an empty text.
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    AddField(out, std::move(name), text);
}

}  // namespace korvane
