// Sample records for demos, benchmarks and tests: plausible ones that look like a user's
// lists, and arbitrary ones that exercise every byte a layout can hold.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "foundation/party_number.h"
#include "foundation/records/jrecord.h"

namespace korvane {

// The random source of every sample record generator.
using SampleRandom = std::mt19937;

}  // namespace korvane

namespace korvane::samples {

// A text of 0..maxLen characters from the bytes 1..255 (no zero: it would end the text).
// Now and then exactly maxLen long, to reach the field's limit.
std::string ArbitraryText(SampleRandom& random, std::size_t maxLen);
std::uint8_t ArbitraryByte(SampleRandom& random);
// A double from arbitrary bits (NaN and infinities included).
double ArbitraryDouble(SampleRandom& random);
// A plausible date-time between 2019 and 2025.
double PlausibleDateTime(SampleRandom& random);
std::string PlausibleName(SampleRandom& random);
std::string PlausibleNumber(SampleRandom& random);
std::string PlausibleMsn(SampleRandom& random);

void PlausibleMsnRecord(TJRecord& record, SampleRandom& random);
void ArbitraryMsnRecord(TJRecord& record, SampleRandom& random);
void PlausibleNumberRecord(TJRecord& record, SampleRandom& random);
void ArbitraryNumberRecord(TJRecord& record, SampleRandom& random);
void PlausiblePhoneBookRecord(TJRecord& record, SampleRandom& random);
void ArbitraryPhoneBookRecord(TJRecord& record, SampleRandom& random);
void PlausibleVoiceBoxRecord(TJRecord& record, SampleRandom& random);
void ArbitraryVoiceBoxRecord(TJRecord& record, SampleRandom& random);
TCapiPartyNumber ArbitraryParty(SampleRandom& random);
TCapiSubaddress ArbitrarySubaddress(SampleRandom& random);

void PlausibleJournalRecord(TJRecord& record, SampleRandom& random);
void ArbitraryJournalRecord(TJRecord& record, SampleRandom& random);
void PlausibleDeflectionRecord(TJRecord& record, SampleRandom& random);
void ArbitraryDeflectionRecord(TJRecord& record, SampleRandom& random);
void PlausibleAwsRecord(TJRecord& record, SampleRandom& random);
void ArbitraryAwsRecord(TJRecord& record, SampleRandom& random);
void PlausiblePlannerRecord(TJRecord& record, SampleRandom& random);
void ArbitraryPlannerRecord(TJRecord& record, SampleRandom& random);

}  // namespace korvane::samples
