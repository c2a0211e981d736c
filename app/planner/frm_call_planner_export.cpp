// The completed calls of the call planner into the archive "callplan.html" of the data
// folder. The calls leave the list only once the page holding them is on the disk; when it
// cannot be written they stay, and a message says why and what to do.
#include <QDate>
#include <QLocale>
#include <QMessageBox>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/planner/frm_call_planner.h"
#include "app/planner/planner_html_export.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

// The day of a date-time in the short date format of the program's language.
std::string shortDate(TDateTime time, const QLocale& locale) {
    // The days of the years 1 to 9999; anything else is no date a planned call holds.
    if (!std::isfinite(time) || time < -693593.0 || time >= 2958466.0) {
        return {};
    }
    const DateTimeParts parts = DecodeDateTime(time);
    return fromQString(
        locale.toString(QDate(parts.Year, parts.Month, parts.Day), QLocale::ShortFormat));
}

}  // namespace

void TfrmCallPlanner::ExportCompletedCalls() {
    TJTable* table = JLVCallPlanner->Table();
    if (table == nullptr) {
        return;
    }
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    std::vector<std::int32_t> exported;
    std::vector<TExportRow> rows;
    for (TJRecord* record : table->ResultSet()) {
        const auto& call = static_cast<const TJCallPlannerData&>(*record);
        if (call.Done() == 0) {
            continue;
        }
        // For a completed call the due time is the time it was completed.
        rows.push_back({shortDate(call.DueTime(), LanguageLocale(localize_.GetLanguage())),
                        call.Project(), nameAndNumber(call), call.Comment()});
        exported.push_back(call.Id());
    }
    const TExportPageTexts texts{fromQString(windowTitle()), fromQString(text(48040)),
                                 fromQString(text(48041)),   fromQString(text(48007)),
                                 fromQString(text(48008)),   fromQString(text(48042))};
    const std::filesystem::path file = std::filesystem::path(daemon_.DatabaseDir) / kExportFileName;
    const TExportResult result =
        AppendToExportArchive(file, pageTemplate_, rowTemplate_, texts, rows);
    if (!result.ok()) {
        const QString path = QString::fromStdString(file.string());
        const QString reason = toQString(SystemErrorText(localize_.GetResModule(), result.Error));
        QString why;
        switch (result.Outcome) {
            case TExportOutcome::ArchiveUnreadable:
                why = text2(48044, path, reason);
                break;
            case TExportOutcome::NoMarker:
                why = text1(48045, path);
                break;
            case TExportOutcome::BadTemplate:
                why = text1(48047, QString::fromUtf8(kExportRowMarker.data(),
                                                     static_cast<int>(kExportRowMarker.size())));
                break;
            default:
                why = text2(48046, path, reason);
        }
        QMessageBox box(QMessageBox::Warning, windowTitle(), text1(48043, why), QMessageBox::Ok,
                        this);
        box.setObjectName("MsgExportFailed");
        runModal([&] { return box.exec(); });
        return;
    }
    {
        // One notice for the whole list once the bracket closes; the pack frees the records.
        TJUpdateBracket bracket(*table);
        for (const std::int32_t id : exported) {
            table->DeleteRecord(table->FindById(id));
        }
        table->Pack();
    }
    CallPlanChanged();
}

}  // namespace korvane
