// The walk over the call planner: with a planned call chosen, every control is enabled or
// disabled by a rule, shows its text whole and in the window's language and lies inside the
// window; a click on each (the callback pane's switch in its head, the list, the buttons, the
// menu's items) does what it names. Pictures: build/walk/planner-*-<lang>-<scale>.png.
#include "app/planner/frm_call_planner.h"
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

using walk::Aspect;
using walk::Control;
using walk::Outcome;
using walk::Rule;

class PlannerWalker {
  public:
    PlannerWalker(WindowWalk& fixture, walk::TextLanguage language)
        : f_(fixture), language_(language) {}

    void Run() {
        f_.startIn(language_);
        TfrmCallPlanner* planner = f_.planner;
        f_.showPlanner();
        walk_ = std::make_unique<walk::Walk>(*planner, f_.scene("planner", "idle"), rules(),
                                             [this] { return f_.listCounts() + lines(); });
        walk_->SetOtherWindows({f_.window, f_.hidden->ListsForm()});
        // Before anything is chosen, then with the planned call chosen.
        walk_->Look();
        WindowWalk::clickRow(f_.list(), 0);
        walk_->Current().state = "chosen";
        std::set<QString> clicked;
        walk::Walk::Clicks how;
        how.leave = [](const Control& control) { return control.name == "miClose"; };
        how.before = [this](const Control& control) {
            if (!f_.list()->selectionModel()->hasSelection() && f_.list()->ItemCount() > 0) {
                WindowWalk::clickRow(f_.list(), 0);
            }
            // The archive takes completed calls: the user marks the call completed first.
            if (control.name == "BtnCallPlannerExportCompletedToHTML") {
                QTest::mouseClick(f_.planner->CBCallPlannerCallCompleted, Qt::LeftButton, {},
                                  QPoint(6, f_.planner->CBCallPlannerCallCompleted->height() / 2));
            }
        };
        how.after = [this] { restore(); };
        how.expect = [this](const Control& control, const Outcome& outcome) {
            return expected(control, outcome);
        };
        walk_->ClickEach(walk_->Look(), clicked, how);
        walk_->ExpectEveryKnownFaultSeen();
    }

  private:
    std::string lines() const {
        return " lines " + std::to_string(f_.stateOf(1)) + "/" + std::to_string(f_.stateOf(2));
    }
    void restore() {
        f_.hideOtherWindows(f_.planner);
        const char* language = language_ == walk::TextLanguage::English ? "English" : "Default";
        if (f_.localize.GetLanguage() != language) {
            f_.localize.SetLanguage(language);
        }
        f_.hangUpAll();
        // The planned call as it was: not completed, not archived, chosen.
        TJCallPlannerTable& calls = f_.table();
        if (calls.RecordCount() != 1 ||
            static_cast<TJCallPlannerData&>(calls.GetRecord(0)).Done() != 0) {
            calls.Clear();
            f_.plan("Angebot", "Anna Berg", "400", 0.5, false, "Rueckruf");
            f_.pump([] { return false; }, 30);
            WindowWalk::clickRow(f_.list(), 0);
        }
        // The panes as they were: a click on a pane's head folds it away.
        for (QGroupBox* pane : {f_.planner->GBCCBSCCNR, f_.planner->GBCallPlanner}) {
            if (!pane->isChecked()) {
                pane->setChecked(true);
            }
        }
        walk::Walk::Settle();
    }
    std::string expected(const Control& control, const Outcome& outcome) const {
        const QString name = control.name;
        if (name == "BtnCallPlannerRecordEdit" && !outcome.Opens("TfrmCallPlannerMaske")) {
            return "the planned call's editor does not open";
        }
        // New calls come from the phone book: "Neu" says how.
        if (name == "BtnCallPlannerRecordNew" && !outcome.Opens("MsgNewCall")) {
            return "it does not say where new calls come from";
        }
        if (name.startsWith("miShow") && name != "miShowCCBS" && name != "miShowAnrufliste" &&
            !outcome.Opens("TfrmLists")) {
            return "the lists window does not open";
        }
        return {};
    }
    std::vector<Rule> rules() {
        const auto nothing = [this] { return !f_.list()->selectionModel()->hasSelection(); };
        return {
            {Aspect::Enabled,
             "nothing chosen",
             "a planned call is dialled, re-planned, completed, changed or deleted once chosen",
             {"BtnCallPlannerRecordEdit", "BtnCallPlannerRecordDelete", "BtnCallPlannerDial",
              "BtnCallPlannePlan5Min", "BtnCallPlannePlan15Min", "BtnCallPlannePlan1Hr",
              "CBCallPlannerCallCompleted", "CBCallPlannerOpenLinkedFile"},
             nothing},
            {Aspect::Enabled,
             "no linked file",
             "the planned call names no file to open",
             {"CBCallPlannerOpenLinkedFile"}},
            {Aspect::Effect,
             "no callback asked for",
             "the button cancels the chosen callback request, and none is asked for",
             {"BtnDeactivateCCBSCCNR"},
             [this] { return f_.planner->LVCCBSCCNR->ItemCount() == 0; }},
            {Aspect::Enabled,
             "no completed call",
             "only completed calls go into the archive",
             {"BtnCallPlannerExportCompletedToHTML"}},
        };
    }

    WindowWalk& f_;
    walk::TextLanguage language_;
    std::unique_ptr<walk::Walk> walk_;
};

TEST_F(WindowWalk, PlannerGerman) {
    PlannerWalker(*this, walk::TextLanguage::German).Run();
}

TEST_F(WindowWalk, PlannerEnglish) {
    PlannerWalker(*this, walk::TextLanguage::English).Run();
}

}  // namespace korvane::test
