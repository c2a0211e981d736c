/*
 * Selects and sorts a table's undeleted records, and streams records as CR LF lines, each built by
 * the caller's function, into a replacement for the target file.
 */
#include "app/lists/text_export.h"

#include "foundation/records/jtable.h"

namespace korvane {
namespace {

// Lines go to the file in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

std::vector<TJRecord*> LiveRecordsSortedBy(TJTable& table, const std::string& columns) {
    table.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    table.Sort(columns, 1);
    return table.ResultSet();
}

platform::IoResult WriteTextLines(const std::filesystem::path& file,
                                  const std::vector<TJRecord*>& records,
                                  const std::function<std::string(const TJRecord&)>& lineOf) {
    return platform::replaceFileKeepingModeStreamed(
        file,
        [&](const platform::ContentWrite& write) {
            std::string lines;
            for (const TJRecord* record : records) {
                lines += lineOf(*record);
                lines += "\r\n";
                if (lines.size() >= kPieceBytes) {
                    // A refused piece ends the loop, so the remaining records are not formatted.
                    if (!write(lines)) {
                        return;
                    }
                    lines.clear();
                }
            }
            // Hands over the rest that never reached the piece size; with no records this is one
            // empty write.
            write(lines);
        },
        0644);
}

}  // namespace korvane
