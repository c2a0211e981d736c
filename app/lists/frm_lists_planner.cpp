// Entries of a phone-book list handed to the call planner ("Zu Anrufliste hinzufügen ...", or
// dragged onto the planner's list): the first selected entry gets a new planned call, which
// the planner's editor shows; on OK every further selected entry gets a copy of that plan
// with its own person, on Cancel nothing is planned.
#include <QDateTime>
#include <QLocale>

#include "app/lists/frm_lists.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/jdatabase.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_CALLPLAN_NAME = 46167;
constexpr std::uint32_t MSG_CALLPLAN_SCHEDULE = 46168;

}  // namespace

void TfrmLists::AddToCallPlanner(TJDbDFSListView& list) {
    std::vector<TJRecord*> entries;
    list.GetSelectedRecords(entries);
    auto* planner = dynamic_cast<TJCallPlannerTable*>(JDatabase().FindTable("KVCallPlanner"));
    if (!list.FindTable() || entries.empty() || planner == nullptr || !RunCallPlannerEditor) {
        return;
    }
    // By id: the planner's editor runs a loop in which the list may change.
    std::vector<std::int32_t> ids;
    for (const TJRecord* entry : entries) {
        ids.push_back(entry->Id());
    }
    TJTable& book = *list.Table();
    TJUpdateBracket bracket(*planner);
    auto* plan = static_cast<TJCallPlannerData*>(planner->Append());
    const auto* first = dynamic_cast<const TJTelefonbuchData*>(book.FindById(ids.front()));
    if (plan == nullptr || first == nullptr) {
        planner->Pack();
        return;
    }
    plan->Entry().Assign(*first);
    const QLocale locale = LanguageLocale(localize_.GetLanguage());
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = locale.toString(now.date(), QLocale::ShortFormat);
    QString project = Text(MSG_CALLPLAN_NAME);
    if (!first->Category().empty()) {
        project += " (" + toQString(first->Category()) + ")";
    }
    plan->SetProject(fromQString(project + " " + today));
    plan->SetSecondText(fromQString(
        Text2(MSG_CALLPLAN_SCHEDULE, today, locale.toString(now.time(), QLocale::ShortFormat))));
    plan->SetDone(0);
    plan->SetDueTime(NowDateTime());
    const std::int32_t planId = plan->Id();
    if (!RunCallPlannerEditor(*planner, planId)) {
        if (TJRecord* cancelled = planner->FindById(planId)) {
            planner->DeleteRecord(cancelled);
        }
        planner->Pack();
        return;
    }
    auto* edited = static_cast<TJCallPlannerData*>(planner->FindById(planId));
    if (edited == nullptr) {
        return;
    }
    TJCallPlannerData plan0;
    plan0.Assign(*edited);
    planner->PostRecord(edited);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const auto* entry = dynamic_cast<const TJTelefonbuchData*>(book.FindById(ids[i]));
        auto* copy =
            entry != nullptr ? static_cast<TJCallPlannerData*>(planner->Append()) : nullptr;
        if (copy == nullptr) {
            continue;
        }
        copy->Assign(plan0);
        copy->Entry().Assign(*entry);
        planner->PostRecord(copy);
    }
    if (OnCallPlannerChanged) {
        OnCallPlannerChanged();
    }
}

}  // namespace korvane
