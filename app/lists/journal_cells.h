// What the journal's list shows of a call: the texts of its seven columns and its two
// images (the kind of call, and its recording).
#pragma once

#include <QLocale>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"

namespace korvane {

enum TJournalColumn : int {
    kJournalStatus = 0,    // "Out", "In"
    kJournalDate = 1,      // "Mo. 12.03.2024, 14:05"
    kJournalParty = 2,     // "030123 (Anna Berg)" or the described number
    kJournalMsn = 3,       // the own number's name, else its number
    kJournalDuration = 4,  // "0:01:05"
    kJournalCharges = 5,   // the charge, when there was one
    kJournalMessage = 6,   // the deflection or the reason the call ended
    kJournalColumnCount = 7,
};

// What the texts are made with: the number lookup, the engine's reason texts and the
// user's language and locale.
struct TJournalCellContext {
    std::function<std::string(const TCapiPartyNumber&)> NumberText;
    // The caller's name the number lookup finds; empty for none.
    std::function<std::string(const TCapiPartyNumber&)> CallerName;
    // The own number's name; empty for none.
    std::function<std::string(const TCapiPartyNumber&)> MsnName;
    std::function<std::string(std::string_view)> Describe;
    // The reason's text; empty for a reason that counts as no error.
    std::function<std::string(std::uint16_t)> ReasonText;
    // "Anruf weitergeleitet --> <number>." in the user's language.
    std::function<QString(const QString& number)> DeflectedText;
    // The locale of the program's language: dates and day names follow the language the
    // user chose.
    QLocale Locale;
};

// A cell's text; "Err!" when it cannot be made.
QString JournalCellText(const TJISDNCallLogData& call, int column,
                        const TJournalCellContext& context);
// Texts a column typically holds, made as its cells are (a week of late evenings, a caller
// with a name, a long call with a charge): the column's first width makes room for them.
std::vector<QString> JournalTypicalTexts(int column, const TJournalCellContext& context);
// "ddd. " + the short date + ", " + the short time; "-" for no time.
QString JournalDateText(TDateTime time, const QLocale& locale);

// The image of the call's kind: incoming connected 1, missed 2, outgoing connected 3, not
// reached 4, deflected 5, else 0.
int JournalStateImage(const TJISDNCallLogData& call);
// The image of its recording: none -1 (no recording, or its file is not there), heard 0,
// new 1.
int JournalMessageImage(const TJISDNCallLogData& call, bool messageExists);

}  // namespace korvane
