/*
 * Fills records with random values, all drawn from the one generator the caller passes in. Small
 * helpers make texts, bytes, numbers and times. The plausible fillers combine them with word lists
 * and narrow ranges, while the arbitrary ones spread over whole bytes and long texts except where
 * fields depend on each other. The record fillers cast the record without a check, so the caller
 * must pass the type that belongs to the function. An added, removed or moved draw changes
 * everything drawn after it, and a seed repeats its records only within the same build, as the
 * distributions are left to the standard library.
 */
#include "foundation/records/sample_records.h"

#include <algorithm>
#include <array>
#include <bit>

#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "foundation/text.h"

namespace korvane::samples {
namespace {

// The lists are written in UTF-8 and converted when an entry is picked, so a new entry should use
// only characters that Windows-1252 has, as "ü" and "Ä" are.
constexpr std::array kFirstNames = {"Anna",   "Bernd",   "Claudia", "Dieter",  "Elke",   "Frank",
                                    "Gisela", "Heinz",   "Ingrid",  "Jürgen",  "Karin",  "Lutz",
                                    "Monika", "Norbert", "Petra",   "Rüdiger", "Sabine", "Uwe"};
constexpr std::array kSurnames = {"Müller",   "Schmidt", "Schneider", "Fischer", "Weber",
                                  "Meyer",    "Wagner",  "Becker",    "Schulz",  "Hoffmann",
                                  "Koch",     "Bauer",   "Richter",   "Klein",   "Wolf",
                                  "Schröder", "Neumann", "Braun"};
constexpr std::array kAreaCodes = {"030", "040", "069", "089", "0221", "0211", "0711", "0341"};
// The empty entry is one of six, so about every sixth phone book record has no category.
constexpr std::array kCategories = {"", "Familie", "Freunde", "Arbeit", "Kunden", "Ärzte"};
constexpr std::array kSubjects = {"Rückruf",    "Termin abstimmen", "Angebot besprechen",
                                  "Geburtstag", "Reklamation",      "Nachfassen"};

// Draws an index from 0 to size - 1, both included. The list must not be empty: size() - 1 would
// wrap round to the largest index.
template <class List>
std::string pick(SampleRandom& random, const List& list) {
    return utf8ToCp1252(
        list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]);
}

// Both ends can be drawn, so between(random, 0, 9) == 0 holds one time in ten. Low must not be
// above high. The fillers use this for their odds as well as for their values.
int between(SampleRandom& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Builds the digits as text, so leading zeros stay and the result has exactly count characters; a
// count of 0 gives an empty text.
std::string digits(SampleRandom& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>('0' + between(random, 0, 9)));
    }
    return out;
}

// The length comes from the array's type, so a field that changes its size is still filled to its
// last byte.
template <std::size_t N>
void arbitraryBlock(SampleRandom& random, std::array<std::uint8_t, N>& block) {
    for (auto& b : block) {
        b = ArbitraryByte(random);
    }
}

// The planner's stream holds its entry in the short layout, without these fields.
void shortLayoutOnly(TJTelefonbuchData& entry) {
    // This has to run after the phone book filler, because the arbitrary one may set all three
    // fields again.
    entry.SetMarkerFlag(false);
    entry.SetExtraText({});
    entry.SetNote({});
}

}  // namespace

// One text in ten is empty and one in ten has the full maxLen. The others have 0 to 40 characters,
// which keeps most records small even where the field's limit is high.
std::string ArbitraryText(SampleRandom& random, std::size_t maxLen) {
    std::size_t length = 0;
    switch (between(random, 0, 9)) {
        case 0:
            length = 0;
            break;
        case 1:
            length = maxLen;
            break;
        default:
            // The smaller bound counts: with a maxLen of 20 the range is 0 to 20, so the field's
            // limit is kept here too.
            length = std::uniform_int_distribution<std::size_t>(
                0, std::min<std::size_t>(maxLen, 40))(random);
    }
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // Values above 127 may turn negative as a char, but the byte stays the same: 255 is stored
        // as 0xFF.
        text.push_back(static_cast<char>(between(random, 1, 255)));
    }
    return text;
}

// Drawn as an int and then narrowed, since the standard does not allow uniform_int_distribution
// for 8-bit types.
std::uint8_t ArbitraryByte(SampleRandom& random) {
    return static_cast<std::uint8_t>(between(random, 0, 255));
}

double ArbitraryDouble(SampleRandom& random) {
    // The generator gives 32 bits a call, so two draws fill the double. The first is widened
    // before the shift, as moving a 32-bit value by 32 places is undefined.
    const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) | random();
    return std::bit_cast<double>(bits);
}

double PlausibleDateTime(SampleRandom& random) {
    // 1 January 2019 is day 43466; whole minutes over seven years.
    const int minutes = between(random, 0, 7 * 365 * 24 * 60);
    // A day has 1440 minutes, so 2160 minutes give 43467.5, noon of the second day. Leap days are
    // not counted in the range, which keeps its end inside the seventh year.
    return 43466.0 + minutes / 1440.0;
}

std::string PlausibleName(SampleRandom& random) {
    return pick(random, kFirstNames) + " " + pick(random, kSurnames);
}

std::string PlausibleNumber(SampleRandom& random) {
    // One number in four starts with 0151 to 0179 and has 12 digits in all, such as 0163 and eight
    // more.
    if (between(random, 0, 3) == 0) {
        return "01" + std::to_string(between(random, 51, 79)) + digits(random, 8);
    }
    // An area code of three or four digits and five to eight more make 8 to 12 digits.
    return pick(random, kAreaCodes) + digits(random, between(random, 5, 8));
}

// Seven digits with a fixed 5 in front, so unlike the results of PlausibleNumber it never starts
// with a zero or an area code.
std::string PlausibleMsn(SampleRandom& random) {
    std::string msn = "5";
    msn += digits(random, 6);  // (a leading literal "+" upsets g++ 12's -Wrestrict)
    return msn;
}

void PlausibleMsnRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJMSNData&>(record);
    r.SetName(pick(random, kFirstNames) + " privat");
    r.SetMsn(PlausibleMsn(random));
    r.SetOption(static_cast<std::uint8_t>(between(random, 0, 1)));
}

// Both texts may reach the field's limit and hold control characters or bytes above 127, so
// nothing here can be expected to look like a number.
void ArbitraryMsnRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJMSNData&>(record);
    r.SetName(ArbitraryText(random, TJMSNData::kMaxText));
    r.SetMsn(ArbitraryText(random, TJMSNData::kMaxText));
    r.SetOption(ArbitraryByte(random));
}

void PlausibleNumberRecord(TJRecord& record, SampleRandom& random) {
    static_cast<TJNumberData&>(record).SetNumber(PlausibleNumber(random));
}

void ArbitraryNumberRecord(TJRecord& record, SampleRandom& random) {
    static_cast<TJNumberData&>(record).SetNumber(ArbitraryText(random, TJNumberData::kMaxText));
}

// Speed dial and own MSN are set in about one record in ten each, independently. Otherwise those
// fields are left untouched, not cleared, so a record used before keeps its old values.
void PlausiblePhoneBookRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJTelefonbuchData&>(record);
    r.SetName(pick(random, kSurnames) + ", " + pick(random, kFirstNames));
    r.SetNumber(PlausibleNumber(random));
    r.SetCategory(pick(random, kCategories));
    if (between(random, 0, 9) == 0) {
        r.SetSpeedDialKey(static_cast<std::uint8_t>(between(random, 1, 10)));
        r.SetSpeedDialShift(static_cast<std::uint8_t>(between(random, 0, 2)));
    }
    if (between(random, 0, 9) == 0) {
        r.SetUseOwnMsn(true);
        r.SetOwnMsn(PlausibleMsn(random));
    }
}

void ArbitraryPhoneBookRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJTelefonbuchData&>(record);
    r.SetName(ArbitraryText(random, TJTelefonbuchData::kMaxText));
    r.SetNumber(ArbitraryText(random, TJTelefonbuchData::kMaxText));
    // These options stay within small ranges instead of taking any byte, unlike the option of an
    // MSN record.
    r.SetOption1(static_cast<std::uint8_t>(between(random, 0, 10)));
    r.SetOption2(static_cast<std::uint8_t>(between(random, 0, 3)));
    // Reads back the first option, which therefore has to be set before. When it is 0, the third
    // option is 0 too and no number is drawn for it.
    r.SetOption3(r.Option1() == 0 ? 0 : static_cast<std::uint8_t>(between(random, 0, 2)));
    r.SetMarkerFlag(between(random, 0, 1) == 1);
    // The extra text goes with the marker flag: without the flag none is set, and with it the text
    // stays one character below the usual limit.
    if (r.MarkerFlag()) {
        r.SetExtraText(ArbitraryText(random, TJTelefonbuchData::kMaxText - 1));
    }
    r.SetNote(ArbitraryText(random, TJTelefonbuchData::kMaxText));
}

void PlausibleVoiceBoxRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJVoiceBoxData&>(record);
    r.Active = between(random, 0, 1) ? 255 : 0;
    r.Name = "Profil " + std::to_string(between(random, 1, 99));
    r.DelayUntilAccept = static_cast<std::uint16_t>(between(random, 0, 30));
    r.AnnouncementFile = "ansage" + std::to_string(between(random, 1, 5)) + ".wav";
    r.BeepFile = "beep.wav";
    r.MaxRecordTime = static_cast<std::uint16_t>(between(random, 30, 300));
    r.Msns = PlausibleMsn(random);
    r.CallerFilter = static_cast<std::uint8_t>(between(random, 0, 3));
    // A number is drawn only for the filter that compares with one; for the other filters
    // CallerNumber keeps what it held.
    if (r.CallerFilter == kCallerMatchingNumber) {
        r.CallerNumber = PlausibleNumber(random);
    }
    r.TimeMode = static_cast<std::uint8_t>(between(random, 0, 2));
    // Times are fractions of a day: 6 / 24.0 is 0.25, six in the morning. From ends at hour 11 and
    // To starts at hour 12, so the span is never empty and never crosses midnight.
    r.TimeFrom = between(random, 0, 11) / 24.0;
    r.TimeTo = between(random, 12, 23) / 24.0;
    // Each day is on four times in five, independently, so in rare cases all seven are off.
    for (auto& day : r.WeekDays) {
        day = between(random, 0, 4) ? 1 : 0;
    }
}

void ArbitraryVoiceBoxRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJVoiceBoxData&>(record);
    constexpr auto kMax = TJVoiceBoxData::kMaxText;
    r.Active = ArbitraryByte(random);
    r.Name = ArbitraryText(random, kMax);
    // The cast keeps the low 16 bits of the draw, so the whole range from 0 to 65535 occurs.
    r.DelayUntilAccept = static_cast<std::uint16_t>(random());
    r.HardReject = ArbitraryByte(random);
    r.AnnouncementFile = ArbitraryText(random, kMax);
    r.BeepFile = ArbitraryText(random, kMax);
    r.BeforeHangUpAnnouncementFile = ArbitraryText(random, kMax);
    r.MaxRecordTime = static_cast<std::uint16_t>(random());
    r.AnnouncementOnly = ArbitraryByte(random);
    r.StartRecordingWithAnnouncement = ArbitraryByte(random);
    r.Msns = ArbitraryText(random, kMax);
    r.CallerNumber = ArbitraryText(random, kMax);
    r.CallerFilter = ArbitraryByte(random);
    r.ConditionByte = ArbitraryByte(random);
    r.TimeMode = ArbitraryByte(random);
    // Either time may be NaN, which is not equal even to itself, so a check that a record reads
    // back unchanged has to compare bits or bytes.
    r.TimeFrom = ArbitraryDouble(random);
    r.TimeTo = ArbitraryDouble(random);
    arbitraryBlock(random, r.WeekDays);
    r.FurtherText1 = ArbitraryText(random, kMax);
    arbitraryBlock(random, r.Value8);
    r.FurtherByte = ArbitraryByte(random);
    r.FurtherText2 = ArbitraryText(random, kMax);
    r.Value32 = static_cast<std::uint32_t>(random());
}

// Digits takes any bytes from 1 to 255 up to the limit, not just the characters 0 to 9.
TCapiPartyNumber ArbitraryParty(SampleRandom& random) {
    TCapiPartyNumber party;
    party.TypeOfNumber = ArbitraryByte(random);
    party.NumberingPlan = ArbitraryByte(random);
    party.Presentation = ArbitraryByte(random);
    party.Screening = ArbitraryByte(random);
    party.Digits = ArbitraryText(random, kMaxPartyDigits);
    return party;
}

TCapiSubaddress ArbitrarySubaddress(SampleRandom& random) {
    TCapiSubaddress subaddress;
    subaddress.Type = ArbitraryByte(random);
    subaddress.OddEven = ArbitraryByte(random);
    subaddress.Subaddress = ArbitraryText(random, kMaxSubaddressLength);
    return subaddress;
}

void PlausibleJournalRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJISDNCallLogData&>(record);
    r.Time = PlausibleDateTime(random);
    r.Party1.Digits = PlausibleMsn(random);
    r.Party1.NumberingPlan = 1;
    // One call in ten has no second number; the name below is missing in one of three, drawn
    // separately, so a name can stand without a number.
    r.Party2.Digits = between(random, 0, 9) ? PlausibleNumber(random) : "";
    r.Party2.NumberingPlan = 1;
    r.Text1 = between(random, 0, 2) ? PlausibleName(random) : "";
    r.Direction = static_cast<std::uint8_t>(between(random, 1, 2));
    r.Duration = between(random, 0, 2) ? between(random, 1, 3600) : 0;
    // Follows from the duration, which must be set first: a call that lasted gets 0x3490, one of 0
    // seconds gets either of the other two codes.
    r.Reason = r.Duration > 0 ? 0x3490
                              : static_cast<std::uint16_t>(between(random, 0, 1) ? 0x34A2 : 0x3491);
    if (between(random, 0, 4) == 0) {
        // Drawn in hundredths, so 250 becomes 2.5 and the range is 0.01 to 5.00.
        r.SetCharge(between(random, 1, 500) / 100.0);
    }
    if (between(random, 0, 19) == 0) {
        r.Deflection = TJDeflectionInfo{true, PlausibleNumber(random)};
    }
    // Only a call that lasted can have a recording. Two calls in three last and one in ten of
    // those gets a message, which makes about one record in fifteen.
    if (r.Duration > 0 && between(random, 0, 9) == 0) {
        r.Message = "aufnahme_" + std::to_string(between(random, 1, 9999)) + ".wav";
        r.MessageNew = true;
        r.VoiceBoxMessage = r.Direction != 1;
    }
}

void ArbitraryJournalRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJISDNCallLogData&>(record);
    r.Time = ArbitraryDouble(random);
    r.Party1 = ArbitraryParty(random);
    r.Party2 = ArbitraryParty(random);
    r.Text1 = ArbitraryText(random, TJISDNCallLogData::kMaxText);
    // The composite text must read back as it was written: a further text without the
    // separator's "#", a message without the flag characters in front, and room for all.
    std::string text2 = ArbitraryText(random, 100);
    // Replaced rather than removed, so the length stays as drawn.
    std::replace(text2.begin(), text2.end(), '#', '-');
    r.Text2 = text2;
    r.Deflection.Deflected = between(random, 0, 1) == 1;
    // With 100 characters for each of the other two texts and 50 here, the three reach 250 at
    // most. Raising one of these limits uses up room that the separators and flags need.
    r.Deflection.Number = r.Deflection.Deflected ? ArbitraryText(random, 50) : "";
    std::string message = ArbitraryText(random, 100);
    // Only the first character matters: "!%a" becomes "x%a", and the same characters further on
    // may stay.
    if (!message.empty() && (message[0] == '!' || message[0] == '%')) {
        message[0] = 'x';
    }
    r.Message = message;
    r.MessageNew = between(random, 0, 1) == 1;
    r.VoiceBoxMessage = between(random, 0, 1) == 1;
    r.Reason = static_cast<std::uint16_t>(random());
    // The draw fills all 32 bits, so about half of the durations are negative.
    r.Duration = static_cast<std::int32_t>(random());
    Real48Bytes charge{};
    arbitraryBlock(random, charge);
    // Set as raw bytes instead of as an amount, so any bit pattern can occur.
    r.SetChargeBytes(charge);
    r.Direction = ArbitraryByte(random);
}

void PlausibleDeflectionRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJCallDeflectionData&>(record);
    r.PresentationAllowed = 255;
    r.Target.Digits = PlausibleNumber(random);
    r.Active = between(random, 0, 1) ? 255 : 0;
    r.Msn = PlausibleMsn(random);
    r.CallerFilter = static_cast<std::uint8_t>(between(random, 0, 3));
    if (r.CallerFilter == kCallerMatchingNumber) {
        r.CallerNumber = PlausibleNumber(random);
    }
    r.BasicService = static_cast<std::uint8_t>(between(random, 0, 2));
    // All days are on, unlike in the voice box records, where each day is drawn.
    r.WeekDays.fill(1);
}

void ArbitraryDeflectionRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJCallDeflectionData&>(record);
    r.PresentationAllowed = ArbitraryByte(random);
    r.Target = ArbitraryParty(random);
    r.Subaddress = ArbitrarySubaddress(random);
    r.Active = ArbitraryByte(random);
    r.Msn = ArbitraryText(random, TJCallDeflectionData::kMaxText);
    r.CallerNumber = ArbitraryText(random, TJCallDeflectionData::kMaxText);
    r.CallerFilter = ArbitraryByte(random);
    r.BasicService = ArbitraryByte(random);
    r.TimeMode = ArbitraryByte(random);
    r.TimeFrom = ArbitraryDouble(random);
    r.TimeTo = ArbitraryDouble(random);
    arbitraryBlock(random, r.WeekDays);
    r.Word1 = static_cast<std::uint16_t>(random());
    r.Word2 = static_cast<std::uint16_t>(random());
    arbitraryBlock(random, r.Block5);
}

void PlausibleAwsRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJAwsData&>(record);
    r.ForwardingType = static_cast<std::uint16_t>(between(random, 0, 2));
    r.ServedNumber.Digits = PlausibleMsn(random);
    r.ForwardedToNumber.Digits = PlausibleNumber(random);
    // Either of two states with even odds; the arbitrary filler takes any byte, including values
    // that name no state.
    r.AwsState =
        static_cast<std::uint8_t>(between(random, 0, 1) ? jasActivateConfirmed : jasDoActivate);
}

void ArbitraryAwsRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJAwsData&>(record);
    arbitraryBlock(random, r.StatusBytes);
    r.ForwardingType = static_cast<std::uint16_t>(random());
    r.BasicService = static_cast<std::uint16_t>(random());
    r.ServedNumber = ArbitraryParty(random);
    r.ForwardedToNumber = ArbitraryParty(random);
    r.ForwardedToSubaddress = ArbitrarySubaddress(random);
    r.AwsState = ArbitraryByte(random);
    // The reserved bytes are filled too, so a layout that loses them shows up when the bytes are
    // compared.
    arbitraryBlock(random, r.Reserved);
}

void PlausiblePlannerRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJCallPlannerData&>(record);
    r.SetProject(pick(random, kSubjects));
    // Two of three entries have no comment, and below one in four is marked as done.
    r.SetComment(between(random, 0, 2) ? "" : "bitte vormittags");
    r.SetDone(between(random, 0, 3) ? 0 : 1);
    r.SetDueTime(PlausibleDateTime(random));
    // The entry inside is a whole phone book record, so a change to that filler changes the
    // planner's samples as well.
    PlausiblePhoneBookRecord(r.Entry(), random);
    shortLayoutOnly(r.Entry());
}

void ArbitraryPlannerRecord(TJRecord& record, SampleRandom& random) {
    auto& r = static_cast<TJCallPlannerData&>(record);
    constexpr auto kMax = TJCallPlannerData::kMaxText;
    r.SetSubject(ArbitraryText(random, kMax));
    r.SetSecondText(ArbitraryText(random, kMax));
    r.SetThirdText(ArbitraryText(random, kMax));
    r.SetDone(ArbitraryByte(random));
    r.SetDue(ArbitraryDouble(random));
    ArbitraryPhoneBookRecord(r.Entry(), random);
    // Clears the marker, extra text and note that the line above may have set; left in, they would
    // be lost in the stream and the record would not read back equal.
    shortLayoutOnly(r.Entry());
    r.SetFourthText(ArbitraryText(random, kMax));
    ByteBlock<15> block{};
    arbitraryBlock(random, block);
    r.SetBlock(block);
}

}  // namespace korvane::samples
