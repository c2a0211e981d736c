// The first column of a planned call: how soon it is due, by its due state.
#include "app/planner/planner_due_text.h"

#include <gtest/gtest.h>

#include "foundation/records/call_planner_records.h"

namespace korvane {
namespace {

TEST(PlannerDueText, ByTheDueStateInMinutesHoursOrWholeDays) {
    const TDueTextWords german{"Erledigt", "Sofort", "min", "h", "Tage", "Tag"};
    // A moment whose fraction of a day is far from exact in binary.
    const TDateTime now = EncodeDateTime(2024, 3, 11, 9, 17, 23, 411);
    constexpr double kSecond = 1.0 / 86400;
    struct Case {
        double dueInSeconds;
        bool done;
        const char* want;
    };
    const Case cases[] = {
        {0, false, "Sofort"},                 // due exactly now
        {-3600, false, "Sofort"},             // overdue
        {0.4, false, "0min"},                 // due within the hour, not yet now
        {90, false, "2min"},                  // 1.5 minutes: half to even
        {150, false, "2min"},                 // 2.5 minutes: half to even
        {50 * 60, false, "50min"},            // state 2 ends just under an hour
        {59 * 60, false, "59min"},            // 0.0409 day: still within the hour
        {60 * 60, false, "1h"},               // 0.0417 day: within the day
        {5 * 3600, false, "5h"},              // five hours
        {90 * 60, false, "2h"},               // 1.5 hours: half to even
        {23 * 3600 + 45 * 60, false, "24h"},  // within the day, rounded
        {86400, false, "1Tag"},               // one day: the word for one
        {1.99 * 86400, false, "1Tag"},        //
        {2.5 * 86400, false, "2Tage"},        // the fraction is cut, not rounded
        {2.99 * 86400, false, "2Tage"},       //
        {-86400, true, "Erledigt"},           // completed, whatever its time
        {5 * 86400, true, "Erledigt"},        //
    };
    for (const Case& c : cases) {
        TJCallPlannerData call;
        call.SetDueTime(now + c.dueInSeconds * kSecond);
        call.SetDone(c.done ? 1 : 0);
        EXPECT_EQ(PlannerDueText(call, now, german).toStdString(), c.want)
            << c.dueInSeconds << " s";
    }
    const TDueTextWords english{"Completed", "Now", "min", "h", "days", "day"};
    TJCallPlannerData call;
    call.SetDueTime(now + 3);
    EXPECT_EQ(PlannerDueText(call, now, english).toStdString(), "3days");
    call.SetDueTime(now + 1.5);
    EXPECT_EQ(PlannerDueText(call, now, english).toStdString(), "1day");
    call.SetDueTime(now);
    EXPECT_EQ(PlannerDueText(call, now, english).toStdString(), "Now");
}

}  // namespace
}  // namespace korvane
