/*
 * Turns a call of the journal into what its list paints: a text for each column and the indexes of
 * two images. JournalCellText runs cellText inside a try block, so a record that cannot be shown
 * spoils one cell and not the list. Names, reasons and descriptions come from the callbacks in
 * TJournalCellContext, and most of them may be left unset, in which case a plainer text takes
 * their place. JournalTypicalTexts sends invented calls down the same path, so the texts measured
 * for a column's width are formatted like the real ones.
 */
#include "app/lists/journal_cells.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/qt_text.h"
#include "foundation/date_time.h"
#include "foundation/string_tools.h"

namespace korvane {
namespace {

// Lower case is the unconnected form, so missed and unreached calls show a duration too; 'D' and
// unknown classes leave the cell empty.
bool connectedOrNot(char callClass) {
    return callClass == 'A' || callClass == 'B' || callClass == 'a' || callClass == 'b';
}

QString partyText(const TJISDNCallLogData& call, const TJournalCellContext& context) {
    // NumberText is called untested: if it is unset, std::bad_function_call is thrown and the cell
    // reads "Err!".
    const std::string number = context.NumberText(call.PartyNumber());
    std::string name = call.PartyName().Str();
    // A name stored with the call wins; the lookup is asked only when there is none.
    if (name.empty() && context.CallerName) {
        name = context.CallerName(call.PartyNumber());
    }
    if (!name.empty()) {
        return toQString(number) + " (" + toQString(name) + ")";
    }
    return toQString(context.Describe ? context.Describe(number) : number);
}

QString cellText(const TJISDNCallLogData& call, int column, const TJournalCellContext& context) {
    const char callClass = call.CallClass();
    switch (column) {
        case kJournalStatus:
            return callClass == 'A' || callClass == 'a'   ? QStringLiteral("Out")
                   : callClass == 'B' || callClass == 'b' ? QStringLiteral("In")
                                                          : QString();
        case kJournalDate:
            return JournalDateText(call.CallTime(), context.Locale);
        case kJournalParty:
            return partyText(call, context);
        case kJournalMsn: {
            const std::string name = context.MsnName ? context.MsnName(call.OwnNumber()) : "";
            return toQString(name.empty() ? context.NumberText(call.OwnNumber()) : name);
        }
        case kJournalDuration:
            return connectedOrNot(callClass) ? toQString(SecondsToTimeStr(call.Duration, true))
                                             : QString();
        case kJournalCharges:
            return call.Charge() > 0 ? toQString(MoneyToStr(call.Charge())) : QString();
        case kJournalMessage:
            // A deflected call shows where it went, and its reason is not looked at.
            if (callClass == 'D') {
                const QString number = toQString(call.DeflectedTo().Number.View());
                return context.DeflectedText ? context.DeflectedText(number) : number;
            }
            return toQString(context.ReasonText ? context.ReasonText(call.Reason) : "");
        default:
            return {};
    }
}

}  // namespace

QString JournalDateText(TDateTime time, const QLocale& locale) {
    if (time == 0) {
        return QStringLiteral("-");
    }
    // The days of the years 1 to 9999; anything else is no date a journal holds.
    if (!std::isfinite(time) || time < -693593.0 || time >= 2958466.0) {
        // NaN would pass both comparisons, hence isfinite. Callers that use JournalDateText
        // directly must expect this exception.
        throw std::invalid_argument("no date");
    }
    const DateTimeParts parts = DecodeDateTime(time);
    const QDateTime when(QDate(parts.Year, parts.Month, parts.Day),
                         QTime(parts.Hour, parts.Minute, parts.Second));
    if (!when.isValid()) {
        throw std::invalid_argument("no date");
    }
    // Some locales' short day names end in a point already ("Mo."): it is not doubled.
    QString day = locale.toString(when.date(), "ddd");
    if (day.endsWith('.')) {
        day.chop(1);
    }
    return day + ". " + locale.toString(when.date(), QLocale::ShortFormat) + ", " +
           locale.toString(when.time(), QLocale::ShortFormat);
}

QString JournalCellText(const TJISDNCallLogData& call, int column,
                        const TJournalCellContext& context) {
    try {
        return cellText(call, column, context);
    } catch (const std::exception&) {
        return QStringLiteral("Err!");
    }
}

std::vector<QString> JournalTypicalTexts(int column, const TJournalCellContext& context) {
    std::vector<QString> texts;
    // Monday 23 to Sunday 29 December: every short day name, two-digit days, months and hours.
    for (int day = 23; day <= 29; ++day) {
        TJISDNCallLogData call;
        call.Time = EncodeDateTime(2024, 12, day, 23, 58);
        call.Party1.Digits = "5551";
        call.Party2.Digits = "03320377810";
        // A hex escape swallows all hex digits after it, so "\xE4" must end its literal before the
        // "c" of "ckerei".
        call.Text1 =
            "B\xE4"
            "ckerei M\xFC"
            "ller";  // stored in Windows-1252
        call.Direction = 1;
        call.Duration = 35999;  // 9:59:59
        // The charge must be above zero, or the charges column would give an empty text to
        // measure.
        call.SetCharge(123.45);
        const QString text = JournalCellText(call, column, context);
        // Texts that do not depend on the day are kept once, so the result holds seven at most.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    }
    return texts;
}

// The numbers are positions in MakeLogImages; 0 is the blank picture there.
int JournalStateImage(const TJISDNCallLogData& call) {
    switch (call.CallClass()) {
        case 'B':
            return 1;
        case 'b':
            return 2;
        case 'A':
            return 3;
        case 'a':
            return 4;
        case 'D':
            return 5;
        default:
            return 0;
    }
}

// The caller finds out whether the file exists. 0 and 1 are positions in MakeLogVoicemailImages.
int JournalMessageImage(const TJISDNCallLogData& call, bool messageExists) {
    if (call.Message.empty() || !messageExists) {
        return -1;
    }
    return call.MessageNew ? 1 : 0;
}

}  // namespace korvane
