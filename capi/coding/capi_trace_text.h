// The readable trace text of a CAPI message: a head line and one line per parameter.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "capi/coding/capi_message.h"

namespace korvane {

// The wall-clock time shown in the head line.
struct CapiTraceTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // The local time now.
    static CapiTraceTime Now();
};

// Replaces text with the trace text of the record; lines are separated (and the text is
// begun) by separator. The bytes of Data are dumped from the record's Data pointer, which
// must be valid for DataLength bytes or null.
void CapiMessageTraceText(const TCapiMessageRecord& record, std::string& text,
                          std::string_view separator,
                          const CapiTraceTime& time = CapiTraceTime::Now());

// Appends bytes as trace text: letters, digits and the space as they are, every run of
// other bytes as "<" hex pairs separated by " " ">" (0x81 '1' '2' gives "<81>12").
void CapiAppendDump(std::span<const uint8_t> bytes, std::string& text);

}  // namespace korvane
