#include "app/lists/journal_export.h"

#include "app/lists/text_export.h"
#include "foundation/records/call_log_records.h"

namespace korvane {
namespace {

// The journal's fields hold no ';' (the text form makes each a ','): a quote is all that a
// CSV reader could take for more than a character.
std::string quotedField(std::string_view field) {
    if (field.find('"') == std::string_view::npos) {
        return std::string(field);
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string JournalExportLine(const TJISDNCallLogData& record, const TJournalTextContext& context) {
    const std::string text = CallLogRecordToText(record, context);
    std::string line;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        line += quotedField(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) {
            return line;
        }
        line += ';';
        start = end + 1;
    }
}

platform::IoResult ExportJournal(TJISDNCallLogTable& table, const std::filesystem::path& file,
                                 const TJournalTextContext& context) {
    return WriteTextLines(file, LiveRecordsSortedBy(table, "0"), [&](const TJRecord& record) {
        return JournalExportLine(static_cast<const TJISDNCallLogData&>(record), context);
    });
}

}  // namespace korvane
