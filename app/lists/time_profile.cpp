/*
 * Turns a rule's weekdays, time window and caller filter into display text, and converts between
 * day-fraction times and QTime. The two Rule functions fetch their wording from the lists window
 * and pass it to TimeProfileText and CallerFilterText, which work without a window.
 */
#include "app/lists/time_profile.h"

#include <QLocale>
#include <cmath>

#include "app/lists/frm_lists.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"

namespace korvane {
namespace {

QLocale programLocale(bool english) {
    return LanguageLocale(english ? "English" : "");
}

// Fills the "%s" of a format in order.
QString fillFormat(QString format, const QStringList& values) {
    // Each value takes the first "%s" still left; surplus values are dropped and surplus
    // placeholders stay.
    for (const QString& value : values) {
        const qsizetype at = format.indexOf("%s");
        if (at < 0) {
            break;
        }
        format.replace(at, 2, value);
    }
    return format;
}

}  // namespace

QString ShortDayName(int weekday, bool english) {
    // Qt counts Monday 1 .. Sunday 7; the rules Sunday 0 .. Saturday 6.
    const int qtDay = weekday == 0 ? 7 : weekday;
    QString name = programLocale(english).dayName(qtDay, QLocale::ShortFormat);
    if (name.endsWith('.')) {
        name.chop(1);  // "Mo." reads "Mo" as the day lists have it
    }
    return name;
}

// Subtracting the floor keeps the fraction positive even before day 0: -0.25 gives 0.75, so 18:00.
// The cap holds a fraction that rounds up to a full day at 23:59:59.999, where addMSecs would wrap
// to midnight.
QTime TimeOfDay(TDateTime value) {
    const double fraction = value - std::floor(value);
    const auto ms = static_cast<int>(std::llround(fraction * kMsPerDay));
    return QTime(0, 0).addMSecs(std::min(ms, 86399999));
}

// An invalid time gives 0, the same value as midnight.
TDateTime DateTimeOfTime(const QTime& time) {
    return time.isValid() ? time.msecsSinceStartOfDay() / kMsPerDay : 0;
}

QString TimeProfileText(const TJTimeWindow& window, const QString& betweenFormat,
                        const QString& exceptFormat, bool english) {
    QStringList days;
    for (int weekday : {1, 2, 3, 4, 5, 6, 0}) {
        if (window.WeekDays[static_cast<std::size_t>(weekday)] != 0) {
            days << ShortDayName(weekday, english);
        }
    }
    QTime from(0, 0);
    QTime to(23, 59, 59, 999);
    if (window.TimeMode != kTimeWholeDay) {
        from = TimeOfDay(window.TimeFrom);
        to = TimeOfDay(window.TimeTo);
    }
    const QLocale locale = programLocale(english);
    return fillFormat(window.TimeMode == kTimeExceptBetween ? exceptFormat : betweenFormat,
                      {days.join(' '), locale.toString(from, QLocale::ShortFormat),
                       locale.toString(to, QLocale::ShortFormat)});
}

QString CallerFilterText(std::uint8_t filter, const std::string& number,
                         const TCallerTexts& texts) {
    switch (filter) {
        case kCallerWithoutNumber:
            return texts.none;
        case kCallerNumberSuppressed:
            return texts.clir;
        case kCallerMatchingNumber:
            return ">" + toQString(number);
        // An unknown filter value reads as every caller.
        default:
            return texts.any;
    }
}

QString RuleTimeText(const TfrmLists& form, const TJTimeWindow& window) {
    return TimeProfileText(window, form.Text(46159), form.Text(46160), form.English());
}

QString RuleCallerText(const TfrmLists& form, std::uint8_t filter, const std::string& number) {
    // The texts follow the field order any, none, clir, so 46163 before 46162 is intended; sorting
    // the numbers would swap two meanings.
    return CallerFilterText(filter, number, {form.Text(46161), form.Text(46163), form.Text(46162)});
}

}  // namespace korvane
