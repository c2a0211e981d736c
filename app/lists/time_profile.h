// The texts of a rule's conditions, shared by the call-deflection rules and the
// answering-machine profiles: the weekdays and time window of its time profile, and the
// callers it applies to.
#pragma once

#include <QString>
#include <QTime>
#include <cstdint>
#include <string>

#include "foundation/records/record_fields.h"

namespace korvane {

class TfrmLists;

// The short name of a weekday, by its place in a rule's weekdays (0 Sunday .. 6 Saturday),
// in the program's language ("Mo", "Mon").
QString ShortDayName(int weekday, bool english);

// The time of day of a rule's date-time, and back (the day is 0).
QTime TimeOfDay(TDateTime value);
TDateTime DateTimeOfTime(const QTime& time);

// "[Mo Di Mi Do Fr] von 08:00-17:00 Uhr": the days the rule applies on, Monday to Saturday
// then Sunday, and its window (the whole day for mode 0), in the short time format.
// `betweenFormat` and `exceptFormat` are the texts with three "%s" (days, from, to) for
// the modes "within" and "outside the window".
QString TimeProfileText(const TJTimeWindow& window, const QString& betweenFormat,
                        const QString& exceptFormat, bool english);

// The callers a rule applies to: "Jede", "Ohne", "CLIR", or ">" and the caller's number.
struct TCallerTexts {
    QString any;
    QString none;
    QString clir;
};
QString CallerFilterText(std::uint8_t filter, const std::string& number, const TCallerTexts& texts);

// The "Zeit/Datum" and "Anr: Nummer" texts of a rule in the lists window's language.
QString RuleTimeText(const TfrmLists& form, const TJTimeWindow& window);
QString RuleCallerText(const TfrmLists& form, std::uint8_t filter, const std::string& number);

}  // namespace korvane
