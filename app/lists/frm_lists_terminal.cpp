// The terminal restrictions of the lists window: while the daemon's user-interface lock is
// on, each "Terminal\Disable..." switch hides a page with its view item, the answering
// machine's page is always hidden, and "Terminal\AdrbookReadOnly" makes the phone book
// read-only. The pages' visibility is set at creation, the menus at every language change.
#include <QAction>

#include "app/lists/frm_lists.h"

namespace korvane {
namespace {

// The switch that hides each page; the answering machine's page goes with the lock itself.
struct PageSwitch {
    ListsPage page;
    ListsRestriction restriction;
};
constexpr PageSwitch kPageSwitches[] = {{ListsPage::Adr, ListsRestriction::Phonebook},
                                        {ListsPage::Outlook, ListsRestriction::Outlook},
                                        {ListsPage::Journal, ListsRestriction::Journal},
                                        {ListsPage::Aws, ListsRestriction::Aws},
                                        {ListsPage::CD, ListsRestriction::CD},
                                        {ListsPage::MWI, ListsRestriction::MWI}};

}  // namespace

bool TfrmLists::TerminalMode() const {
    return daemon_.Options().GetEnabled();
}

bool TfrmLists::Restricted(ListsRestriction restriction) const {
    return TerminalMode() &&
           daemon_.Options().TerminalRestrictions.at(static_cast<std::size_t>(restriction));
}

bool TfrmLists::AdrbookReadOnly() const {
    return TerminalMode() && daemon_.Options().AdrbookReadOnly;
}

bool TfrmLists::PageAllowed(ListsPage page) const {
    if (page == ListsPage::VoiceBox) {
        return !TerminalMode();
    }
    for (const PageSwitch& s : kPageSwitches) {
        if (s.page == page) {
            return !Restricted(s.restriction);
        }
    }
    return true;
}

void TfrmLists::ApplyPageRestrictions() {
    bool anyShown = false;
    for (ListsPage page : kListsPages) {
        const bool allowed = PageAllowed(page);
        PageControlLists->SetPageVisible(PageControlLists->indexOf(TabSheet(page)), allowed);
        // The six pages of their own switches; the answering machine's does not count.
        anyShown = anyShown || (allowed && page != ListsPage::VoiceBox);
    }
    PanelOuter->setVisible(anyShown);
}

void TfrmLists::ApplyMenuRestrictions() {
    for (ListsPage page : kListsPages) {
        QAction* item = miShowPage.at(static_cast<std::size_t>(page));
        const bool allowed = PageAllowed(page);
        item->setVisible(allowed);
        item->setEnabled(allowed);
    }
    const bool outlook = !Restricted(ListsRestriction::Outlook);
    miOutlookShow->setVisible(outlook);
    miShowOutlookSeparator->setVisible(outlook);
    miExportJournal->setEnabled(!Restricted(ListsRestriction::Journal));
    const bool planner = !Restricted(ListsRestriction::CallPlanner);
    miCallPlanner->setVisible(planner);
    miCallPlanner->setEnabled(planner && OnShowCallPlanner != nullptr);
    if (QAction* separator = findChild<QAction*>("miCallPlannerSeparator")) {
        separator->setVisible(planner);
    }
    const bool readOnly = AdrbookReadOnly();
    miImportTel->setEnabled(!readOnly);
    miExportTel->setEnabled(!readOnly);
    for (const auto& page : pages_) {
        page->ApplyRestrictions();
    }
}

}  // namespace korvane
