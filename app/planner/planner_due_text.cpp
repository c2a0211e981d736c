/*
 * Turns a planned call's due state at a given moment into the short text of the list's first
 * column. The state picks the unit, and the time left, taken to whole milliseconds, gives the
 * number.
 */
#include "app/planner/planner_due_text.h"

#include <cmath>

#include "foundation/records/call_planner_records.h"

namespace korvane {
namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// Half to even, on a value that is exact in milliseconds.
long long roundHalfEven(double value) {
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<long long>(std::nearbyint(value));
}

}  // namespace

QString PlannerDueText(const TJCallPlannerData& call, TDateTime now, const TDueTextWords& words) {
    const double milliseconds = std::round((call.DueTime() - now) * kMillisecondsPerDay);
    const double days = milliseconds / kMillisecondsPerDay;
    switch (call.DueState(now)) {
        case kDueDone:
            return words.Done;
        case kDueNow:
            return words.Now;
        case kDueWithinHour:
            return QString::number(roundHalfEven(milliseconds / 60000.0)) + words.Minutes;
        case kDueWithinDay:
            return QString::number(roundHalfEven(milliseconds / 3600000.0)) + words.Hours;
        default: {
            const auto whole = static_cast<long long>(std::trunc(days));
            return QString::number(whole) + (whole == 1 ? words.Day : words.Days);
        }
    }
}

}  // namespace korvane
