// The callbacks of the call planner: the CAPI engine's journal of CCBS/CCNR requests. An
// offer of the network after a busy or unanswered call is put to the user (while the window
// is to come forward on calls); the active requests are listed with the party and the time
// they were asked for, and one can be cancelled.
#include <QMessageBox>

#include "app/count_texts.h"
#include "app/lists/journal_cells.h"
#include "app/planner/frm_call_planner.h"
#include "capi/ccbs_journal.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

// "[# 00AB] Anna Berg": the network's reference, at least four upper-case hexadecimal digits.
QString callbackCaption(std::uint32_t reference, const QString& party) {
    return QStringLiteral("[# %1] ").arg(reference, 4, 16, QChar('0')).toUpper() + party;
}

}  // namespace

void TfrmCallPlanner::UpdateCallbackCount() {
    TCCBSCCNRJournal& journal = daemon_.Engine().Journal();
    int active = 0;
    for (int i = 0; i < journal.Count(); ++i) {
        if (journal.GetRecord(i)->State == ccsActive) {
            ++active;
        }
    }
    LabCCBSCCNRCallbacks->setText(
        text1(kPendingCallbacksText.For(active), QString::number(active)));
    if (active > 0) {
        ForceForeground();
        TViewSettings view = view_;
        view.ShowCCBS = true;
        ApplyViewSettings(view);
    }
}

void TfrmCallPlanner::ccbsChanged(int index) {
    UpdateCallbackCount();
    TCCBSCCNRJournal& journal = daemon_.Engine().Journal();
    const TCCBSCCNRRecord* offer = journal.GetRecord(index);
    if (offer != nullptr && offer->State == ccsRequestPossible &&
        daemon_.Options().WindowToForegroundOnCall) {
        // The offer is found again by its id after the question: the network may have taken
        // it back meanwhile.
        const std::uint16_t id = offer->Id;
        QMessageBox box(QMessageBox::Question, toQString(daemon_.Product().Product), text(48038),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName("MsgRequestCallback");
        const int answer = runModal([&] { return box.exec(); });
        const TCCBSCCNRRecord* record = journal.FindById(id);
        if (answer == QMessageBox::Yes && record != nullptr &&
            record->State == ccsRequestPossible) {
            TDaemonCapi& engine = daemon_.Engine();
            engine.ActivateCCBSCCNR(engine.GetControllerLine(1), record->CallLinkageId);
        }
    }
    rebuildCallbackList();
}

void TfrmCallPlanner::rebuildCallbackList() {
    TCCBSCCNRJournal& journal = daemon_.Engine().Journal();
    const std::vector<int> selected = LVCCBSCCNR->SelectedItems();
    const std::uint32_t selectedReference =
        selected.empty() ? kCCBSUnknown
                         : static_cast<std::uint32_t>(
                               LVCCBSCCNR->Model().Item(selected.front()).RowInfo->RecordId);
    std::vector<TListItem> items;
    for (int i = 0; i < journal.Count(); ++i) {
        const TCCBSCCNRRecord& record = *journal.GetRecord(i);
        if (record.State != ccsActive || record.Reference == kCCBSUnknown) {
            continue;
        }
        std::string name;
        if (!daemon_.Telephony().FindInPhoneBook(record.CalledNumber, name)) {
            name = daemon_.Telephony().NumberToText(record.CalledNumber);
        }
        TListItem item;
        item.Caption = callbackCaption(record.Reference, toQString(name));
        item.SubItems.append(
            record.Requested == 0
                ? QStringLiteral("--/--")
                : JournalDateText(record.Requested, LanguageLocale(localize_.GetLanguage())));
        item.RowInfo = TDBRowInfoClass{static_cast<std::int32_t>(record.Reference)};
        items.push_back(std::move(item));
    }
    LVCCBSCCNR->Model().SetItems(std::move(items));
    for (int row = 0; row < LVCCBSCCNR->ItemCount(); ++row) {
        if (static_cast<std::uint32_t>(LVCCBSCCNR->Model().Item(row).RowInfo->RecordId) ==
            selectedReference) {
            LVCCBSCCNR->SelectOnly(row);
        }
    }
}

void TfrmCallPlanner::deactivateCallback() {
    const std::vector<int> selected = LVCCBSCCNR->SelectedItems();
    if (selected.empty()) {
        return;
    }
    const auto reference =
        static_cast<std::uint32_t>(LVCCBSCCNR->Model().Item(selected.front()).RowInfo->RecordId);
    TDaemonCapi& engine = daemon_.Engine();
    engine.DeactivateCCBSCCNR(engine.GetControllerLine(1), reference & 0xFFFF);
}

}  // namespace korvane
