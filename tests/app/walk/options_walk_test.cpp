// The walk over the options dialog: on each of its pages (chosen by a click on the page's
// row) and each of a page's own tabs, every control is enabled or disabled by a rule, shows
// its text whole and in the dialog's language and lies inside the dialog; a click on each
// does what it names (the own-number editor it opens is walked in turn). Cancel and OK come
// last, each closing the dialog. Pictures: build/walk/options-<page>-<lang>-<scale>.png.
#include <QAbstractItemView>
#include <QListWidget>
#include <QTabWidget>

#include "app/options/frm_optionen.h"
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

using walk::Aspect;
using walk::Control;
using walk::Outcome;
using walk::Rule;

class OptionsWalker {
  public:
    OptionsWalker(WindowWalk& fixture, walk::TextLanguage language)
        : f_(fixture), language_(language) {}

    void Run() {
        f_.startIn(language_);
        open();
        walk_ =
            std::make_unique<walk::Walk>(*dialog_, f_.scene("options", "open"), rules(), [this] {
                return page_ + " " + f_.listCounts() + " own numbers " +
                       std::to_string(f_.daemon->Telephony().MsnTable().RecordCount());
            });
        walk_->SetOtherWindows({f_.window, f_.hidden->ListsForm(), f_.planner});
        std::set<QString> clicked;
        walk::Walk::Clicks how;
        how.leave = [](const Control& control) { return ClosesDialog(control); };
        how.after = [this] { restore(); };
        // A button acts on the entry the user chose: the first row of the page's lists.
        how.before = [this](const Control&) {
            for (auto* list : dialog_->ActivePage()->findChildren<QAbstractItemView*>()) {
                if (list->isVisible() && list->model() != nullptr &&
                    list->model()->rowCount() > 0 && list->selectionModel() != nullptr &&
                    !list->selectionModel()->hasSelection()) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualRect(list->model()->index(0, 0)).center());
                }
            }
        };
        how.expect = [this](const Control& control, const Outcome& outcome) {
            return expected(control, outcome);
        };
        for (int row = 0; row < dialog_->PageList->count(); ++row) {
            showRow(row);
            QWidget* page = dialog_->ActivePage();
            page_ = page->objectName().toStdString();
            walk_->Current().state = page_;
            // The own-number editor that the page of own numbers opens is walked too.
            walk_->InspectWhenOpen("TfrmMsnMaske", [this](QWidget& editor) {
                WalkDialog(*walk_, editor, "msn-editor");
            });
            walk_->ClickEach(walk_->Look(), clicked, how);
            // A page's own tabs, each looked at and walked.
            for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
                for (int sub = 1; sub < tabs->count(); ++sub) {
                    if (!tabs->isTabVisible(sub)) {
                        continue;
                    }
                    tabs->setCurrentIndex(sub);
                    walk_->Current().state =
                        page_ + "-" + tabs->widget(sub)->objectName().toStdString();
                    walk_->ClickEach(walk_->Look(), clicked, how);
                    showRow(row);
                }
                tabs->setCurrentIndex(0);
            }
        }
        // Cancel closes the dialog with nothing stored, OK with everything: each on a dialog
        // of its own.
        for (const bool ok : {false, true}) {
            std::unique_ptr<TfrmOptionen> fresh = make();
            fresh->show();
            walk::Walk::Settle();
            QTest::mouseClick(ok ? fresh->BtnOK : fresh->BtnCancel, Qt::LeftButton);
            EXPECT_TRUE(walk::Walk::Pump([&] { return !fresh->isVisible(); }, 8000))
                << (ok ? "OK" : "Cancel") << " leaves the options open";
        }
        walk_->ExpectEveryKnownFaultSeen();
    }

  private:
    std::unique_ptr<TfrmOptionen> make() {
        TOptionsContext context{*f_.daemon, f_.localize, f_.window, [](bool) {}};
        return std::make_unique<TfrmOptionen>(context, f_.hidden->ThemeManager(), f_.window);
    }
    void open() {
        dialog_ = make();
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    // Shows a page as a user does: a click on its row.
    void showRow(int row) {
        QListWidgetItem* item = dialog_->PageList->item(row);
        dialog_->PageList->scrollToItem(item);
        QTest::mouseClick(dialog_->PageList->viewport(), Qt::LeftButton, {},
                          dialog_->PageList->visualItemRect(item).center());
        walk::Walk::Settle();
        row_ = row;
    }
    void restore() {
        f_.hideOtherWindows(dialog_.get());
        if (dialog_->PageList->currentRow() != row_) {
            showRow(row_);
        }
        walk::Walk::Settle();
    }
    std::string expected(const Control& control, const Outcome& outcome) const {
        if (control.name == "BtnHelp" && outcome.viewers.empty()) {
            return "no help page opens";
        }
        return {};
    }
    template <class T = QWidget>
    T* control(const char* name) const {
        return dialog_->findChild<T*>(name);
    }
    bool checked(const char* name) const {
        auto* box = control<QAbstractButton>(name);
        return box != nullptr && box->isChecked();
    }
    std::vector<Rule> rules() {
        return {
            {Aspect::Enabled,
             "no private exchange",
             "the exchange's rules rest while the telephone is not behind a private exchange",
             {"CBRemoveAmtOnIncCall", "CBSetInternalPrefixExclamationMark"},
             [this] { return !checked("CBNebenstelleUse"); }},
            {Aspect::Enabled,
             "every own number taken",
             "the list of own numbers whose calls are taken rests while calls to every own "
             "number are taken",
             {"BtnDbMsnNeu", "BtnDbMsnDelete", "JLVAcceptMsn"}},
            {Aspect::Enabled,
             "no background picture",
             "the picture and colour of the background are chosen once the scheme has one",
             {"BtnBkgndColor", "BtnBkgndFile"}},
            {Aspect::Enabled,
             "no telephony provider",
             "the provider's start switch rests while no telephony provider is installed",
             {"CBTAPIAutoStartKorvane"}},
            {Aspect::Enabled,
             "calls not recorded",
             "recording after one call rests while calls are not recorded",
             {"CBTapeOnlyOneConnection"},
             [this] { return !checked("CBTapeEnabled"); }},
            {Aspect::Language,
             "a company's name",
             "\"Dafür GmbH\" makes the NATJA handset: its name in either language",
             {"MemoNATJA*", "LabNATJA*"}},
            {Aspect::Effect,
             "no recent calls",
             "the number box lists no recent call to delete",
             {"BtnClearReDialDb"},
             [this] { return f_.daemon->Telephony().RecentCalls().RecordCount() == 0; }},
            {Aspect::Effect,
             "a beep",
             "the test beeps on the computer's speaker: nothing a user sees",
             {"BtnRingInPCSpeakerTest"}},
            {Aspect::Effect,
             "a sample",
             "the sample of the scheme's buttons shows their look: a click does nothing",
             {"XPSpeedButtonModern", "XPSpeedButtonNormal"}},
        };
    }

    WindowWalk& f_;
    walk::TextLanguage language_;
    std::unique_ptr<TfrmOptionen> dialog_;
    std::unique_ptr<walk::Walk> walk_;
    std::string page_;
    int row_ = 0;
};

TEST_F(WindowWalk, OptionsGerman) {
    OptionsWalker(*this, walk::TextLanguage::German).Run();
}

TEST_F(WindowWalk, OptionsEnglish) {
    OptionsWalker(*this, walk::TextLanguage::English).Run();
}

}  // namespace korvane::test
