// The 8-byte date-time of the stored records: an IEEE 754 double counting days since
// 30 December 1899, the time of day as the fraction. Before that day the whole days are
// negative while the fraction still counts forward into the day (-1.25 is
// 29 December 1899, 06:00), as the stored files have it.
#pragma once

#include <cstdint>

#include "platform/base/bytes.h"

namespace korvane {

using TDateTime = double;

inline constexpr double kMsPerDay = 86400000.0;
// TDateTime of 1970-01-01 00:00.
inline constexpr TDateTime kUnixEpochDateTime = 25569.0;

struct DateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 0;  // 0 Sunday .. 6 Saturday

    bool operator==(const DateTimeParts&) const = default;
};

// Throws std::invalid_argument for a date or time that does not exist (month 13, 31 April,
// 24:00, years outside 1..9999).
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
// Rounds to the millisecond. The result's DayOfWeek is filled.
DateTimeParts DecodeDateTime(TDateTime value);

// Conversions that treat both sides in the same time zone (no zone arithmetic).
TDateTime DateTimeFromUnixMs(std::int64_t unixMs);
std::int64_t UnixMsFromDateTime(TDateTime value);

// The current local date and time.
TDateTime NowDateTime();

inline void writeDateTime(ByteWriter& out, TDateTime value) {
    out.f64(value);
}
inline TDateTime readDateTime(ByteReader& in) {
    return in.f64();
}

}  // namespace korvane
