/*
 * Ties each short list name to a factory for its table and two fillers for its records, so that
 * callers can choose a list by text without knowing the concrete classes. A caller makes a table
 * with an entry's factory and hands it, with a filler of the same entry, to the sample appender.
 * Nothing here checks that table and filler belong together, as both go through base types.
 */
#include "foundation/records/record_catalog.h"

#include <algorithm>
#include <array>

#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/sample_records.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {
namespace {

// One plain function per table class, all of the signature that the create pointer needs; the
// caller owns the result.
template <class Table>
std::unique_ptr<TJTable> make() {
    return std::make_unique<Table>();
}

// The row order is the order callers see, and names must differ, because a lookup stops at the
// first match.
const std::array kTypes = {
    TJTableType{"journal", "call journal", make<TJISDNCallLogTable>,
                samples::PlausibleJournalRecord, samples::ArbitraryJournalRecord},
    TJTableType{"phonebook", "phone book", make<TJTelefonbuchTable>,
                samples::PlausiblePhoneBookRecord, samples::ArbitraryPhoneBookRecord},
    TJTableType{"msn", "own numbers", make<TJMSNTable>, samples::PlausibleMsnRecord,
                samples::ArbitraryMsnRecord},
    TJTableType{"deflection", "call-deflection rules", make<TJCallDeflectionTable>,
                samples::PlausibleDeflectionRecord, samples::ArbitraryDeflectionRecord},
    TJTableType{"voicebox", "voice-box profiles", make<TJVoiceBoxTable>,
                samples::PlausibleVoiceBoxRecord, samples::ArbitraryVoiceBoxRecord},
    TJTableType{"aws", "call-forwarding entries", make<TJAwsTable>, samples::PlausibleAwsRecord,
                samples::ArbitraryAwsRecord},
    TJTableType{"planner", "call planner", make<TJCallPlannerTable>,
                samples::PlausiblePlannerRecord, samples::ArbitraryPlannerRecord},
    TJTableType{"numbers", "recent numbers", make<TJNumberTable>, samples::PlausibleNumberRecord,
                samples::ArbitraryNumberRecord},
};

}  // namespace

std::span<const TJTableType> TableTypes() {
    return kTypes;
}

// Compares exactly, case included: "phonebook" gives the second row, "Phonebook" gives nullptr.
// The result points into the static array, so it is never freed.
const TJTableType* FindTableType(std::string_view name) {
    const auto it = std::find_if(kTypes.begin(), kTypes.end(),
                                 [&](const TJTableType& t) { return t.name == name; });
    return it == kTypes.end() ? nullptr : &*it;
}

void AppendSamples(TJTable& table, std::size_t count, SampleRandom& random,
                   void (*fill)(TJRecord&, SampleRandom&)) {
    TJUpdateBracket bracket(table);
    for (std::size_t i = 0; i < count; ++i) {
        TJRecord* record = table.Append();
        // Records appended before the failure are not removed here; the message counts from 1, so
        // i = 0 is reported as record 1.
        if (record == nullptr) {
            throw ERecordStoreError("cannot append sample record " + std::to_string(i + 1) +
                                    " to table \"" + table.TableName() + "\"");
        }
        fill(*record, random);
    }
}

}  // namespace korvane
