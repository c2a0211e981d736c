// The first column of a planned call: how soon it is due.
#pragma once

#include <QString>

#include "foundation/date_time.h"

namespace korvane {

class TJCallPlannerData;

// The words of the column in the program's language.
struct TDueTextWords {
    QString Done;     // "Erledigt"
    QString Now;      // "Sofort"
    QString Minutes;  // "min"
    QString Hours;    // "h"
    QString Days;     // "Tage"
    QString Day;      // "Tag", after a count of one
};

// By the call's due state at `now`, with d = due time minus now in days: completed
// "Erledigt"; due or overdue "Sofort"; within the hour the minutes of d ("12min"); within the
// day its hours ("5h"); later its whole days ("2Tage", "1Tag": the fraction is cut first). Minutes
// and hours are rounded half to even, as the list has always rounded them; d is taken to the
// millisecond first, so that a call due in 90 seconds reads "2min" whatever the floating
// point made of its due time.
QString PlannerDueText(const TJCallPlannerData& call, TDateTime now, const TDueTextWords& words);

}  // namespace korvane
