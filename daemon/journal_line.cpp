/*
 * Turns a call-journal record into one line of text with fields joined by ';'. CallLogRecordToText
 * builds the first eight fields and CallLogJournalLine appends two more, so a journal line has
 * ten. Every field passes through JournalField, which keeps the separator out of it.
 */
#include "daemon/journal_line.h"

#include "daemon/professional_options.h"
#include "foundation/string_tools.h"

namespace korvane {

std::string JournalField(std::string text) {
    for (char& c : ReplaceControlCharacters(text, ' ')) {
        if (c == ';') {
            c = ',';
        }
    }
    return text;
}

std::string CallLogRecordToText(const TJISDNCallLogData& record,
                                const TJournalTextContext& context) {
    std::string last;
    // Class 'D' puts the deflection number in place of %1 and ignores the reason; for other
    // classes the last field stays empty if no ReasonText is set.
    if (record.CallClass() == 'D') {
        last = context.DeflectedFormat;
        ReplaceText(last, "%1", record.Deflection.Number);
    } else if (context.ReasonText) {
        last = context.ReasonText(record.Reason);
    }
    const auto number = [&](const TCapiPartyNumber& n) {
        return context.NumberText ? context.NumberText(n) : n.Digits;
    };
    const std::string fields[] = {
        ErrorLineStamp(record.Time), SecondsToTimeStr(record.Duration, true),
        MoneyToStr(record.Charge()), std::string(1, record.CallClass()),
        number(record.Party1),       number(record.Party2),
        record.Text1.Str(),          last};
    std::string text;
    for (const auto& field : fields) {
        // The address tells the first field, so an empty field still gets its separator.
        if (&field != &fields[0]) {
            text += ';';
        }
        text += JournalField(field);
    }
    return text;
}

std::string CallLogJournalLine(const TJISDNCallLogData& record,
                               const TJournalTextContext& context) {
    return CallLogRecordToText(record, context) + ";" +
           JournalField(SecondsToTimeStr(record.RunTimeValue, true)) + ";" +
           JournalField(record.Message.Str());
}

}  // namespace korvane
