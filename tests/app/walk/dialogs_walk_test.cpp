// The walk over the editors and small dialogs, each opened as a user opens it (the about box,
// the update check and the number from the clipboard from the telephone window's menus; the
// phone-book entry, the recording profile, the forwarding, the deflection with its call
// filter from the lists window; the planned call from the planner): in each every control
// is enabled or disabled by a rule, shows its text whole and in the dialog's language and
// lies inside the dialog, and a click on each but OK and Cancel does what it names.
// Pictures: build/walk/<dialog>-open-<lang>-<scale>.png.
#include <QAbstractItemView>

#include "app/lists/frm_lists.h"
#include "app/planner/frm_call_planner.h"
#include "app/web_links.h"
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

using walk::Aspect;
using walk::Control;
using walk::Outcome;
using walk::Rule;

class DialogsWalker {
  public:
    DialogsWalker(WindowWalk& fixture, walk::TextLanguage language)
        : f_(fixture), language_(language) {}

    void Run() {
        f_.startIn(language_);
        // The maker's server is no one here: the update check fails at once.
        SetOnlineServer("http://127.0.0.1:9");
        open(*f_.window, "miAbout", "TfrmSplash", "about");
        open(*f_.window, "miCheckForUpdate", "TfrmCheckUpdate", "update-check");
        open(*f_.window, "miNumberFromClipboard", "TfrmClipboardNumber", "clipboard-number");
        TfrmLists* lists = f_.hidden->ListsForm();
        const struct {
            ListsPage page;
            const char* button;
            const char* dialog;
            const char* name;
        } editors[] = {
            {ListsPage::Adr, "BtnAdrEdit", "TfrmAdrMaske", "phone-book-entry"},
            {ListsPage::VoiceBox, "BtnVoiceBoxEdit", "TfrmVoiceBoxProfile", "profile"},
            {ListsPage::Aws, "BtnAwsEdit", "TfrmAWSActivation", "forwarding"},
            {ListsPage::CD, "BtnCDEdit", "TfrmAWSActivation", "deflection"},
        };
        for (const auto& editor : editors) {
            f_.showLists(editor.page);
            selectFirstRows(*lists->TabSheet(editor.page));
            open(*lists, editor.button, editor.dialog, editor.name);
        }
        f_.hideOtherWindows(f_.planner);
        f_.showPlanner();
        selectFirstRows(*f_.planner);
        open(*f_.planner, "BtnCallPlannerRecordEdit", "TfrmCallPlannerMaske", "planned-call");
        EXPECT_TRUE(pending_.empty()) << *pending_.begin() << " was not opened";
    }

  private:
    void selectFirstRows(QWidget& where) {
        for (auto* list : where.findChildren<QAbstractItemView*>()) {
            if (list->isVisible() && list->model() != nullptr && list->model()->rowCount() > 0 &&
                list->selectionModel() != nullptr && !list->selectionModel()->hasSelection()) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(list->model()->index(0, 0)).center());
            }
        }
    }
    // The next dialog of the class that opens is walked before it is closed.
    void inspect(const char* dialog, const char* name) {
        pending_.insert(name);
        opener_->InspectWhenOpen(dialog, [this, name = std::string(name)](QWidget& opened) {
            pending_.erase(name);
            WalkDialog(*opener_, opened, name, rules());
        });
    }
    // Clicks the control of `window` that opens the dialog, which is walked while it is open.
    void open(QWidget& window, const char* control, const char* dialog, const char* name) {
        auto opener = std::make_unique<walk::Walk>(window, f_.scene("dialogs", name), rules());
        walk::Walk* outer = opener.get();
        // What the previous opener was asked to walk goes over to this one.
        if (opener_ != nullptr) {
            for (const std::string& left : pending_) {
                ADD_FAILURE() << left << " was not opened";
            }
            pending_.clear();
        }
        opener_ = std::move(opener);
        if (std::string(name) == "deflection" && !walk::LookOnly()) {
            // The deflection's own editor opens the call filter: walked in turn.
            inspect("TfrmCDFilter", "call-filter");
        }
        inspect(dialog, name);
        for (const Control& found : walk::ControlsOf(window)) {
            if (found.name == control) {
                // Opened in every run: the runs that only look look at the dialogs too.
                EXPECT_TRUE(outer->Activate(found).Opens(dialog))
                    << control << " does not open " << dialog;
                f_.hideOtherWindows(&window);
                return;
            }
        }
        ADD_FAILURE() << control << " is not in " << window.objectName().toStdString();
    }

    std::vector<Rule> rules() { return {}; }

    WindowWalk& f_;
    walk::TextLanguage language_;
    std::unique_ptr<walk::Walk> opener_;
    std::set<std::string> pending_;
};

TEST_F(WindowWalk, DialogsGerman) {
    DialogsWalker(*this, walk::TextLanguage::German).Run();
}

TEST_F(WindowWalk, DialogsEnglish) {
    DialogsWalker(*this, walk::TextLanguage::English).Run();
}

}  // namespace korvane::test
