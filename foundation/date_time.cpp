/*
 * Converts between calendar dates, Unix milliseconds and the TDateTime day count. Dates pass
 * through one common scale, the days from 1970-01-01, which kEpochOffset shifts to the count from
 * 30 December 1899. The time of day travels apart from the days, as milliseconds, and is joined to
 * them as a fraction whose sign follows the day's. Encoding, decoding and both Unix conversions
 * depend on that same rule. NowDateTime passes the local clock through EncodeDateTime and so
 * through its range checks.
 */
#include "foundation/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that the leap day falls at its end: January and February
    // belong to the year before. 1 March is then doy 0 and 1 January doy 306.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

const std::int64_t kEpochOffset = -daysFromCivil(1899, 12, 30);  // 25569

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // The month is tested before daysInMonth is called, which would index kDays out of bounds for
    // month 0 or 13.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
        throw std::invalid_argument("no such date and time: " + std::to_string(year) + "-" +
                                    std::to_string(month) + "-" + std::to_string(day) + " " +
                                    std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                    std::to_string(second) + "." + std::to_string(millisecond));
    }
    const auto days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffset);
    const double time =
        (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
    // On a negative day the time is subtracted, away from zero: 28 December 1899, 18:00 is day -2
    // and time 0.75, so -2.75.
    return days < 0 ? days - time : days + time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    double whole = std::trunc(value);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
    auto days = static_cast<std::int64_t>(whole);
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {  // rounding reached the next day
        ms -= static_cast<std::int64_t>(kMsPerDay);
        days += value < 0 ? -1 : 1;
    }
    DateTimeParts parts;
    const std::int64_t unixDays = days - kEpochOffset;
    civilFromDays(unixDays, parts.Year, parts.Month, parts.Day);
    // The remainder can be negative, hence the + 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a
    // Wednesday.
    parts.DayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);  // 1970-01-01: Thursday
    parts.Millisecond = static_cast<int>(ms % 1000);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Hour = static_cast<int>(ms / 3600000);
    return parts;
}

TDateTime DateTimeFromUnixMs(std::int64_t unixMs) {
    const std::int64_t dayMs = static_cast<std::int64_t>(kMsPerDay);
    std::int64_t days = unixMs / dayMs;
    std::int64_t rest = unixMs % dayMs;
    // Division truncates towards zero, so -1 ms gives day 0 and rest -1. Moved to day -1 and rest
    // 86399999, it is the last millisecond of 31 December 1969.
    if (rest < 0) {
        rest += dayMs;
        --days;
    }
    const auto whole = static_cast<double>(days + kEpochOffset);
    const double time = static_cast<double>(rest) / kMsPerDay;
    return whole < 0 ? whole - time : whole + time;
}

std::int64_t UnixMsFromDateTime(TDateTime value) {
    const double whole = std::trunc(value);
    // A time that rounds up to a full day needs no carry here: its 86400000 ms add one day to the
    // sum.
    const auto ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    return (static_cast<std::int64_t>(whole) - kEpochOffset) *
               static_cast<std::int64_t>(kMsPerDay) +
           ms;
}

TDateTime NowDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    // EncodeDateTime refuses second 60, so a leap second is held at 59.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                          static_cast<int>(ms));
}

}  // namespace korvane
