// The call planner's captions, hints and menu in the program's language (ids 48000-48030 in
// the order of its controls), the archive's templates (48020, 48021), and the terminal
// restrictions of its window items.
#include <QAction>
#include <QMenu>

#include "app/planner/frm_call_planner.h"
#include "controls/qt_text.h"

namespace korvane {
namespace {

// The restrictions by their place in the options record.
enum Restriction : std::size_t {
    kDisablePhonebook = 4,
    kDisableJournal = 6,
    kDisableAWS = 7,
    kDisableCD = 8,
    kDisableMWI = 9,
};

}  // namespace

QString TfrmCallPlanner::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

QString TfrmCallPlanner::text1(std::uint32_t id, const QString& insert1) const {
    return toQString(
        TComponentEx::ModuleResText(localize_.GetResModule(), id, fromQString(insert1)));
}

QString TfrmCallPlanner::text2(std::uint32_t id, const QString& insert1,
                               const QString& insert2) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id, fromQString(insert1),
                                                 fromQString(insert2)));
}

void TfrmCallPlanner::languageChanged() {
    applyCaptions();
    fitScheduleColumn();
    setWindowTitle(text(48000) + " - " + toQString(daemon_.Product().Product));
    JLVCallPlanner->viewport()->update();
    UpdateCallbackCount();
    rebuildCallbackList();  // its dates in the language's format
    UpdateCallPlanDetails();
    applyRestrictions();
}

void TfrmCallPlanner::applyCaptions() {
    GBCCBSCCNR->setTitle(text(48001));
    LVCCBSCCNR->SetColumnCaption(0, text(48002));
    LVCCBSCCNR->SetColumnCaption(1, text(48003));
    BtnDeactivateCCBSCCNR->setToolTip(text(48004));
    GBCallPlanner->setTitle(text(48005));
    for (int column = 0; column < 3; ++column) {
        // The sort mark stays on the sorted column.
        const QString shown = JLVCallPlanner->ColumnCaption(column);
        const QString caption = text(48006 + static_cast<std::uint32_t>(column));
        const bool marked = shown.endsWith('+') || shown.endsWith('-');
        JLVCallPlanner->SetColumnCaption(column, marked ? caption + shown.back() : caption);
    }
    BtnCallPlannerRecordNew->setToolTip(text(48009));
    BtnCallPlannerRecordEdit->setToolTip(text(48010));
    BtnCallPlannerRecordDelete->setToolTip(text(48011));
    BtnCallPlannerExportCompletedToHTML->setToolTip(text(48012));
    LabCallPlannerChangeSchedule->setText(text(48013));
    BtnCallPlannerDial->setText(text(48014));
    BtnCallPlannePlan5Min->setText(text(48015));
    BtnCallPlannePlan15Min->setText(text(48016));
    BtnCallPlannePlan1Hr->setText(text(48017));
    CBCallPlannerCallCompleted->setText(text(48018));
    // The button shows the file's name; its hint the whole path, else this text.
    if (CBCallPlannerOpenLinkedFile->text().isEmpty()) {
        CBCallPlannerOpenLinkedFile->setToolTip(text(48019));
    }
    pageTemplate_ = TComponentEx::ModuleResText(localize_.GetResModule(), 48020);
    rowTemplate_ = TComponentEx::ModuleResText(localize_.GetResModule(), 48021);
    miAnsicht->setTitle(text(48022));
    miShowCCBS->setText(text(48023));
    miShowAnrufliste->setText(text(48024));
    miShowPhoneBook->setText(text(48025));
    miShowJournal->setText(text(48026));
    miShowAws->setText(text(48027));
    miShowCD->setText(text(48028));
    miShowMWI->setText(text(48029));
    miClose->setText(text(48030));
}

// While the user-interface lock is on, each window item is there exactly when its switch is
// off; without the lock all five are there (enabled once the lists window can be reached).
void TfrmCallPlanner::applyRestrictions() {
    const TISDNDaemonProfessionalOptions& options = daemon_.Options();
    const bool locked = options.GetEnabled();
    const std::pair<QAction*, Restriction> items[] = {{miShowPhoneBook, kDisablePhonebook},
                                                      {miShowJournal, kDisableJournal},
                                                      {miShowAws, kDisableAWS},
                                                      {miShowCD, kDisableCD},
                                                      {miShowMWI, kDisableMWI}};
    for (const auto& [item, restriction] : items) {
        const bool allowed = !(locked && options.TerminalRestrictions.at(restriction));
        item->setVisible(allowed);
        item->setEnabled(allowed && showListsPage_ != nullptr);
    }
}

}  // namespace korvane
