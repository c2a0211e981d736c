// The journal's text line: fields in order, and a field's ';' or line break never splits
// the record.
#include "daemon/journal_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/date_time.h"

namespace korvane {
namespace {

// Formats call records held in memory and compares the result with literal text, with no daemon or
// log file involved. The tests start from the record that fill makes, change the members they are
// about, and pass it with this context to CallLogRecordToText or CallLogJournalLine. The context
// has a text for one reason code and an empty string for the rest. The expected strings repeat
// fill's values, so a change there has to be carried into them.
TJournalTextContext context() {
    TJournalTextContext c;
    c.ReasonText = [](std::uint16_t reason) {
        return reason == 0x3491 ? std::string("Teilnehmer besetzt") : std::string();
    };
    c.DeflectedFormat = "Anruf weitergeleitet --> %1.";
    return c;
}

// A connected outgoing call with a recording.
void fill(TJISDNCallLogData& r) {
    r.Time = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    r.Party1.Digits = "5551";
    r.Party2.Digits = "030123";
    r.Text1 = "T\xFCr";
    // In seconds: 65 reads as 0:01:05 near the start of the line, and the run time of 80 as
    // 0:01:20 near its end.
    r.Duration = 65;
    r.RunTimeValue = 80;
    r.Direction = 1;
    r.Message = "REC - tape1.WAV";
}

TEST(JournalLineTest, FieldsComeInTheirOrderWithRunTimeAndMessage) {
    TJISDNCallLogData call;
    fill(call);
    const std::string line = CallLogJournalLine(call, context());
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(line.rfind("12.12.2026 09:05:07;0:01:05;", 0), 0u) << line;
    EXPECT_NE(line.find(";A;5551;030123;T\xFCr;;0:01:20;REC - tape1.WAV"), std::string::npos)
        << line;
    EXPECT_EQ(line, CallLogRecordToText(call, context()) + ";0:01:20;REC - tape1.WAV");
}

TEST(JournalLineTest, TheLastFieldIsTheDeflectionOrTheReason) {
    TJISDNCallLogData busy;
    fill(busy);
    busy.Duration = 0;
    busy.Reason = 0x3491;
    const std::string busyText = CallLogRecordToText(busy, context());
    EXPECT_EQ(busyText.substr(busyText.find(";a;")), ";a;5551;030123;T\xFCr;Teilnehmer besetzt");
    TJISDNCallLogData deflected;
    fill(deflected);
    // The duration stays 65, yet the letter becomes D instead of A: a deflection outweighs the
    // connected call. Its number replaces %1.
    deflected.Deflection = {true, "0301111"};
    const std::string text = CallLogRecordToText(deflected, context());
    EXPECT_EQ(text.substr(text.find(";D;")),
              ";D;5551;030123;T\xFCr;Anruf weitergeleitet --> 0301111.");
}

TEST(JournalLineTest, SeparatorsAndLineBreaksInsideFieldsKeepTheLineOneRecord) {
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"Meier; Schulz", "a;b.wav"},
        {"Zeile 1\r\nZeile 2", "x\ny.wav"},
        {"Ende;", "\r"},
    };
    for (const auto& c : cases) {
        TJISDNCallLogData r;
        fill(r);
        r.Text1 = c.name;
        r.Message = c.message;
        const std::string line = CallLogJournalLine(r, context());
        // Ten fields need nine separators: two before the one that precedes the class letter, and
        // seven from there on.
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 9) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    // CR and LF each become a blank of their own, so the field keeps its length.
    EXPECT_EQ(JournalField("a;b\r\nc"), "a,b  c");
}

// A caller's name may bring any byte: no control character reaches the log, where an escape
// sequence would drive the terminal that shows it. Letters beyond ASCII stay as they are.
TEST(JournalLineTest, ControlCharactersOfANameBecomeBlanks) {
    // One literal is split after \x07 because the D and e that follow are hex digits and would
    // join the escape. The explicit length 8 keeps the text behind the NUL.
    const struct {
        std::string name, field;
    } cases[] = {
        {"\x1B]0;owned\x07M\xFCller", " ]0,owned M\xFCller"},
        {"Tab\tBell\x07"
         "Del\x7F",
         "Tab Bell Del "},
        {std::string("Nul\0Byte", 8), "Nul Byte"},
        {"\x1B[2J\x1B[31mRot", " [2J [31mRot"},
    };
    for (const auto& c : cases) {
        TJISDNCallLogData r;
        fill(r);
        r.Text1 = c.name;
        const std::string line = CallLogJournalLine(r, context());
        EXPECT_NE(line.find(";" + c.field + ";"), std::string::npos) << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
            // Where char is signed, 0xFC would be negative and count as below 0x20, so the
            // comparison needs the unsigned value.
            const auto u = static_cast<unsigned char>(ch);
            return u < 0x20 || u == 0x7F;
        })) << line;
    }
}

}  // namespace
}  // namespace korvane
