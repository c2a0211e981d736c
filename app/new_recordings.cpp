#include "app/new_recordings.h"

#include <filesystem>
#include <system_error>

#include "foundation/records/call_log_records.h"

namespace korvane {

int CountNewRecordings(const TJISDNCallLogTable& journal, const std::string& messageDir) {
    int count = 0;
    for (std::size_t i = 0; i < journal.RecordCount(); ++i) {
        const auto& call = static_cast<const TJISDNCallLogData&>(journal.GetRecord(i));
        if (call.HasFlag(kRecordDeleted) || !call.MessageNew || call.Message.empty()) {
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_regular_file(
                std::filesystem::path(messageDir) / call.Message.View(), error)) {
            ++count;
        }
    }
    return count;
}

}  // namespace korvane
