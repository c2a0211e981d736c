// The walk over the lists window: on each of its pages every control is enabled or disabled
// by a rule, shows its text whole and in the window's language and lies inside the window;
// a click on each, on each page's tab, on each list (a row, then a double click) and on each
// item of the window's menus and of the lists' pop-up menus does what it names.
// Pictures: build/walk/lists-<page>-<lang>-<scale>.png.
#include <QAbstractItemView>
#include <QTabBar>
#include <set>

#include "app/lists/frm_lists.h"
#include "controls/led.h"
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

using walk::Aspect;
using walk::Control;
using walk::Outcome;
using walk::Rule;

class ListsWalker {
  public:
    ListsWalker(WindowWalk& fixture, walk::TextLanguage language)
        : f_(fixture), language_(language) {}

    void Run() {
        f_.startIn(language_);
        lists_ = f_.hidden->ListsForm();
        ASSERT_NE(lists_, nullptr);
        f_.showLists(ListsPage::Adr);
        walk_ = std::make_unique<walk::Walk>(*lists_, f_.scene("lists", "page0"), rules(),
                                             [this] { return state(); });
        walk_->SetOtherWindows({f_.window, f_.hidden->CallPlannerForm()});
        machine_ = f_.daemon->Engine().GetScriptEnabled();
        contacts_ = lists_->miOutlookShow->isChecked();
        std::set<QString> clicked;
        for (const ListsPage page : kListsPages) {
            page_ = page;
            showPage();
            walk_->Current().state = "page" + std::to_string(static_cast<int>(page)) + "-" +
                                     lists_->TabSheet(page)->objectName().toStdString();
            const std::vector<Control> controls = walk_->Look();
            // What deletes the page's entries comes last: the other controls act on them.
            std::vector<Control> later;
            auto click = [&](const Control& control) {
                if (!clicked.insert(control.name).second) {
                    return;
                }
                if (destroys(control.name)) {
                    later.push_back(control);
                } else {
                    activate(control);
                }
            };
            for (const Control& control : controls) {
                // The menus are the same on every page: clicked on the first.
                if (control.kind != Control::Kind::Action || page == ListsPage::Adr) {
                    click(control);
                }
            }
            // The lists' pop-up menus, on the page's first row.
            for (const Control& control : controls) {
                auto* list = qobject_cast<QAbstractItemView*>(control.widget.data());
                if (control.kind == Control::Kind::List && list != nullptr) {
                    for (const Control& item : walk_->PopupOf(*list)) {
                        click(item);
                    }
                    restore();
                }
            }
            for (const Control& control : later) {
                activate(control);
            }
        }
        walk_->ExpectEveryKnownFaultSeen();
    }

  private:
    // Shows the walk's page as a user does: a click on its tab.
    void showPage() {
        TImagePageControl* pages = lists_->PageControlLists;
        const int index = pages->indexOf(lists_->TabSheet(page_));
        if (pages->currentIndex() != index) {
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->TabRect(index).center());
        }
        ASSERT_EQ(lists_->ActivePage(), page_);
        walk::Walk::Settle();
    }
    std::string state() const {
        // A call the window starts may end before the walk looks: the journal keeps it.
        return "lines " + std::to_string(f_.stateOf(1)) + "/" + std::to_string(f_.stateOf(2)) +
               " machine " + std::to_string(f_.daemon->Engine().GetScriptEnabled()) + " lamp " +
               std::to_string(f_.window->LedMWI->Interval()) + " " + f_.listCounts();
    }

    void activate(const Control& control) {
        // A button acts on the entry the user chose: the first row of the page's lists.
        if (control.kind == Control::Kind::Button) {
            selectFirstRows();
        }
        if (!control.Enabled() || notActivated(control.name)) {
            return;
        }
        walk_->ActivateAndCheck(control,
                                [&](const Outcome& outcome) { return expected(control, outcome); });
        restore();
    }
    // What a click changed goes back: windows it showed, the page, a call it started, the
    // answering machine's switch.
    void restore() {
        f_.hideOtherWindows(lists_);
        if (!lists_->isVisible()) {
            lists_->ShowPage(page_);
        }
        const char* language = language_ == walk::TextLanguage::English ? "English" : "Default";
        if (f_.localize.GetLanguage() != language) {
            f_.localize.SetLanguage(language);
        }
        if (lists_->ActivePage() != page_) {
            lists_->SelectPage(page_);
        }
        f_.hangUpAll();
        if (f_.daemon->Engine().GetScriptEnabled() != machine_) {
            f_.daemon->Engine().SetScriptEnabled(machine_);
        }
        if (lists_->miOutlookShow->isChecked() != contacts_) {
            lists_->miOutlookShow->trigger();  // the contacts' page as it was
        }
        walk::Walk::Settle();
    }

    static bool destroys(const QString& name) {
        return name.endsWith("Del") || name.endsWith("Delete") || name.endsWith("Clear");
    }
    static bool notActivated(const QString& name) {
        // Closing hides the window; the lists' own tests close it (frm_lists_test).
        return name == "miClose";
    }

    std::string expected(const Control& control, const Outcome& outcome) const {
        const QString name = control.name;
        struct Opens {
            const char* control;
            const char* opens;
        };
        static const Opens kOpens[] = {
            {"BtnAdrNew", "TfrmAdrMaske"},
            {"BtnAdrEdit", "TfrmAdrMaske"},
            {"miAdrNew", "TfrmAdrMaske"},
            {"miAdrEdit", "TfrmAdrMaske"},
            {"BtnVoiceBoxNew", "TfrmVoiceBoxProfile"},
            {"BtnVoiceBoxEdit", "TfrmVoiceBoxProfile"},
            {"BtnAwsNew", "TfrmAWSActivation"},
            {"BtnAwsEdit", "TfrmAWSActivation"},
            {"BtnCDNew", "TfrmAWSActivation"},
            {"BtnCDEdit", "TfrmAWSActivation"},
            {"miCallPlanner", "TfrmCallPlanner"},
        };
        for (const Opens& opens : kOpens) {
            if (name == opens.control && !outcome.Opens(opens.opens)) {
                return std::string("it does not open ") + opens.opens;
            }
        }
        if (name.endsWith("Help") && outcome.viewers.empty()) {
            return "no help page opens";
        }
        return {};
    }

    void selectFirstRows() {
        for (auto* list : lists_->TabSheet(page_)->findChildren<QAbstractItemView*>()) {
            if (list->isVisible() && list->model() != nullptr && list->model()->rowCount() > 0 &&
                list->selectionModel() != nullptr && !list->selectionModel()->hasSelection()) {
                const QModelIndex first = list->model()->index(0, 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(first).center());
            }
        }
    }
    // The list of the walk's page that has no row selected.
    bool nothingSelected() const {
        for (auto* list : lists_->TabSheet(page_)->findChildren<QAbstractItemView*>()) {
            if (list->isVisible() && list->selectionModel() != nullptr &&
                list->selectionModel()->hasSelection()) {
                return false;
            }
        }
        return true;
    }

    std::vector<Rule> rules() {
        const auto nothing = [this] { return nothingSelected(); };
        return {
            {Aspect::Effect,
             "no message lamp blinking",
             "the button stops the telephone window's message lamp blinking, and none blinks",
             {"BtnResetMwiSignal"},
             [this] { return f_.window->LedMWI->Interval() == 0; }},
            {Aspect::Effect,
             "the page shown",
             "the view menu's item of the page shown has nothing to show",
             {"miShow*"},
             {},
             false,
             [this](const QString& item) {
                 return lists_->miShowPage.at(static_cast<std::size_t>(page_))->objectName() ==
                        item;
             }},
            {Aspect::Enabled,
             "nothing selected",
             "an entry is edited, deleted, dialled or handed on only once one is chosen",
             {"BtnAdrEdit", "BtnAdrDel", "BtnVoiceBoxEdit", "BtnVoiceBoxDel", "BtnAwsEdit",
              "BtnAwsDel", "BtnAwsActivate", "BtnAwsDeactivate", "BtnCDEdit", "BtnCDDel",
              "BtnLogDial", "BtnLogMakePhonebookEntry"},
             nothing},
        };
    }

    WindowWalk& f_;
    walk::TextLanguage language_;
    TfrmLists* lists_ = nullptr;
    std::unique_ptr<walk::Walk> walk_;
    ListsPage page_ = ListsPage::Adr;
    bool machine_ = false;
    bool contacts_ = false;
};

TEST_F(WindowWalk, ListsGerman) {
    ListsWalker(*this, walk::TextLanguage::German).Run();
}

TEST_F(WindowWalk, ListsEnglish) {
    ListsWalker(*this, walk::TextLanguage::English).Run();
}

}  // namespace korvane::test
