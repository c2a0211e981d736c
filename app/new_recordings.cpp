#include "app/new_recordings.h"

#include "app/lists/message_files.h"
#include "foundation/records/call_log_records.h"

namespace korvane {

// A recording counts as the journal's page would play it: only where it may be opened.
int CountNewRecordings(const TJISDNCallLogTable& journal, const std::string& messageDir) {
    int count = 0;
    for (std::size_t i = 0; i < journal.RecordCount(); ++i) {
        const auto& call = static_cast<const TJISDNCallLogData&>(journal.GetRecord(i));
        // A message the answering machine took; a call the user recorded is no message.
        if (!call.HasFlag(kRecordDeleted) && call.VoiceBoxMessage && call.MessageNew &&
            !call.Message.empty() && MessageFileExists(messageDir, call.Message.View())) {
            ++count;
        }
    }
    return count;
}

}  // namespace korvane
