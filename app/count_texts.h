// The texts that say how many of something there are. Each comes in two forms, one for a
// count of exactly one and one for every other count, because both languages say "1 Anruf"
// and "1 call" but "0 Anrufe", "2 Anrufe" and "2 calls"; the form is chosen where the count
// is formatted. The string tables' check knows them all from kCountTexts.
#pragma once

#include <cstdint>

namespace korvane {

struct TCountText {
    std::uint32_t One;    // the text for a count of one
    std::uint32_t Other;  // the text for every other count
    // The id of the form for `count`.
    constexpr std::uint32_t For(long long count) const { return count == 1 ? One : Other; }
};

// The lists window: the query's awaited answers, the entries of a phone-book import and
// those of them whose texts were shortened.
inline constexpr TCountText kAwaitedAnswersText{46190, 46158};
inline constexpr TCountText kImportedEntriesText{46191, 46169};
inline constexpr TCountText kShortenedEntriesText{46192, 46176};
// The contacts' page: the entries read from the contacts folder.
inline constexpr TCountText kImportedContactsText{46196, 46195};
// The call planner: the callbacks pending, the calls planned, and the days until a call is
// due ("3Tage", "1Tag").
inline constexpr TCountText kPendingCallbacksText{48048, 48036};
inline constexpr TCountText kPlannedCallsText{48049, 48037};
inline constexpr TCountText kDueDaysWord{48050, 48035};

inline constexpr TCountText kCountTexts[] = {
    kAwaitedAnswersText,   kImportedEntriesText, kShortenedEntriesText, kImportedContactsText,
    kPendingCallbacksText, kPlannedCallsText,    kDueDaysWord};

}  // namespace korvane
