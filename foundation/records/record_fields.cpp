#include "foundation/records/record_fields.h"

#include <cstdio>

namespace korvane {

void TJTimeWindow::Read(RecordReader& stream) {
    TimeMode = stream.ReadU8();
    TimeFrom = stream.ReadF64();
    TimeTo = stream.ReadF64();
    stream.ReadBytes(WeekDays);
}

void TJTimeWindow::Write(RecordWriter& stream) const {
    stream.WriteU8(TimeMode);
    stream.WriteF64(TimeFrom);
    stream.WriteF64(TimeTo);
    stream.WriteBytes(WeekDays);
}

void TJTimeWindow::Describe(RecordFieldList& out) const {
    AddNumberField(out, "TimeMode", TimeMode);
    AddDateTimeField(out, "TimeFrom", TimeFrom);
    AddDateTimeField(out, "TimeTo", TimeTo);
    AddBytesField(out, "WeekDays", WeekDays);
}

void AddField(RecordFieldList& out, std::string name, std::string value) {
    out.push_back(RecordField{std::move(name), std::move(value)});
}

void AddNumberField(RecordFieldList& out, std::string name, std::int64_t value) {
    AddField(out, std::move(name), std::to_string(value));
}

void AddDateTimeField(RecordFieldList& out, std::string name, TDateTime value) {
    // Days 1 January 0001 to 31 December 9999 have a calendar form; any other stored value
    // is shown as the number it is.
    constexpr TDateTime kFirstDay = -693593.0;
    constexpr TDateTime kLastDay = 2958466.0;
    char text[96];
    if (value >= kFirstDay && value < kLastDay) {
        const DateTimeParts p = DecodeDateTime(value);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d (%.17g)", p.Year,
                      p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond, value);
    } else {
        std::snprintf(text, sizeof text, "%.17g", value);
    }
    AddField(out, std::move(name), text);
}

void AddBytesField(RecordFieldList& out, std::string name, std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    AddField(out, std::move(name), text);
}

}  // namespace korvane
