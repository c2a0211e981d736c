// Field helpers shared by the list records: the rule time window of call-deflection rules
// and voice-box profiles, fixed byte blocks, and the text form of fields for listings.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "foundation/records/jrecord.h"
#include "foundation/records/record_stream.h"

namespace korvane {

template <std::size_t N>
using ByteBlock = std::array<std::uint8_t, N>;

template <std::size_t N>
ByteBlock<N> ReadBlock(RecordReader& stream) {
    ByteBlock<N> block{};
    stream.ReadBytes(block);
    return block;
}

// Caller conditions of rules and profiles.
inline constexpr std::uint8_t kCallerEvery = 0;
inline constexpr std::uint8_t kCallerWithoutNumber = 1;
inline constexpr std::uint8_t kCallerNumberSuppressed = 2;
inline constexpr std::uint8_t kCallerMatchingNumber = 3;

// Time modes of rules and profiles.
inline constexpr std::uint8_t kTimeWholeDay = 0;
inline constexpr std::uint8_t kTimeBetween = 1;
inline constexpr std::uint8_t kTimeExceptBetween = 2;

// When a rule applies: a time mode, the window of modes 1 and 2 (date-times of which only
// the time of day counts) and one byte per weekday, Sunday first (non-zero = applies).
// Stream: mode (1), from (8), to (8), weekdays (7). The rule records have these fields as
// their own (TimeMode, TimeFrom, TimeTo, WeekDays).
struct TJTimeWindow {
    std::uint8_t TimeMode = kTimeWholeDay;
    TDateTime TimeFrom = 0;
    TDateTime TimeTo = 0;
    ByteBlock<7> WeekDays{};

    void ReadTimeWindow(RecordReader& stream);
    void WriteTimeWindow(RecordWriter& stream) const;
    void DescribeTimeWindow(RecordFieldList& out) const;
    // Why the window is none that the rule editors write (see FieldMisfit), or nothing.
    std::optional<std::string> TimeWindowMisfit() const;
};

// Why a field read from a file holds a value that no writer of the lists gives (the bytes of
// another list, or random bytes, read in this layout), for TJTable::NotOfThisList; nothing
// when the value may be the field's.
using FieldMisfit = std::optional<std::string>;
// A date-time of the years 1 to 9999 (0 is the empty date).
FieldMisfit DateTimeMisfit(std::string_view field, TDateTime value);
// A switch the editors write as 0 (off) or 255 (on).
FieldMisfit OnOffMisfit(std::string_view field, std::uint8_t value);
// A choice of 0 to `most`.
FieldMisfit ChoiceMisfit(std::string_view field, unsigned value, unsigned most);
// A text without control characters (names, numbers, file names); with LineBreaks, tabs and
// line breaks may stand in it (comments).
FieldMisfit PlainTextMisfit(std::string_view field, std::string_view text, bool lineBreaks = false);
// A party number as the network and the editors give it: type 0..7, plan 0..15,
// presentation and screening 0..3, plain digits.
FieldMisfit PartyMisfit(std::string_view field, const TCapiPartyNumber& number);
// The first of several checks that found a misfit.
FieldMisfit FirstMisfit(std::initializer_list<FieldMisfit> checks);
// The caller condition of a rule (kCallerEvery .. kCallerMatchingNumber).
inline FieldMisfit CallerConditionMisfit(std::uint8_t condition) {
    return ChoiceMisfit("caller condition", condition, kCallerMatchingNumber);
}

// The 30-byte party block (number record) and the 23-byte subaddress block. A length byte
// beyond the block's room is read as the room (25 digits, 20 characters) and noted as an
// irregularity of the stream.
TCapiPartyNumber ReadPartyBlock(RecordReader& stream);
void WritePartyBlock(RecordWriter& stream, const TCapiPartyNumber& number);
TCapiSubaddress ReadSubaddressBlock(RecordReader& stream);
void WriteSubaddressBlock(RecordWriter& stream, const TCapiSubaddress& subaddress);

// Text forms of field values for listings.
void AddField(RecordFieldList& out, std::string name, std::string value);
void AddNumberField(RecordFieldList& out, std::string name, std::int64_t value);
void AddDateTimeField(RecordFieldList& out, std::string name, TDateTime value);
void AddBytesField(RecordFieldList& out, std::string name, std::span<const std::uint8_t> bytes);
void AddPartyField(RecordFieldList& out, const std::string& name, const TCapiPartyNumber& number);
void AddSubaddressField(RecordFieldList& out, const std::string& name,
                        const TCapiSubaddress& subaddress);

}  // namespace korvane
