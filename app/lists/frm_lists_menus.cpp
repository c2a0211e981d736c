// The main menu of the lists window: "&Datei" with the phone book's import and export, the
// journal's export and closing; "&Ansicht" with the call planner (F4), one item per page
// (F5-F10) and the switch that shows the contacts. A page's item selects the page and brings
// the window to the front.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/lists/frm_lists.h"
#include "app/lists/outlook_page.h"

namespace korvane {
namespace {

struct PageItem {
    ListsPage page;
    const char* name;
    QKeySequence key;
};

}  // namespace

void TfrmLists::buildMenus() {
    miDatei = menuBar()->addMenu(QString());
    miDatei->setObjectName("miDatei");
    auto item = [](QMenu* menu, const char* name, QKeySequence key = {}) {
        QAction* action = menu->addAction(QString());
        action->setObjectName(name);
        action->setShortcut(key);
        return action;
    };
    miImportTel = item(miDatei, "miImportTel");
    connect(miImportTel, &QAction::triggered, this, [this] { ImportPhoneBook(); });
    miExportTel = item(miDatei, "miExportTel");
    connect(miExportTel, &QAction::triggered, this, [this] { ExportPhoneBook(); });
    miExportJournal = item(miDatei, "miExportJournal");
    connect(miExportJournal, &QAction::triggered, this, [this] { ExportJournal(); });
    miDatei->addSeparator();
    miClose = item(miDatei, "miClose");
    connect(miClose, &QAction::triggered, this, [this] { close(); });

    miAnsicht = menuBar()->addMenu(QString());
    miAnsicht->setObjectName("miAnsicht");
    miCallPlanner = item(miAnsicht, "miCallPlanner", QKeySequence(Qt::Key_F4));
    connect(miCallPlanner, &QAction::triggered, this, [this] {
        if (OnShowCallPlanner) {
            OnShowCallPlanner();
        }
    });
    miAnsicht->addSeparator()->setObjectName("miCallPlannerSeparator");
    const PageItem pages[] = {
        {ListsPage::Adr, "miShowAdr", QKeySequence(Qt::Key_F5)},
        {ListsPage::Outlook, "miShowOutlook", {}},
        {ListsPage::Journal, "miShowJournal", QKeySequence(Qt::Key_F6)},
        {ListsPage::VoiceBox, "miShowVoiceBox", QKeySequence(Qt::Key_F10)},
        {ListsPage::Aws, "miShowAws", QKeySequence(Qt::Key_F7)},
        {ListsPage::CD, "miShowCD", QKeySequence(Qt::Key_F8)},
        {ListsPage::MWI, "miShowMWI", QKeySequence(Qt::Key_F9)},
    };
    for (const PageItem& p : pages) {
        QAction* action = item(miAnsicht, p.name, p.key);
        const ListsPage page = p.page;
        connect(action, &QAction::triggered, this, [this, page] { ShowPage(page); });
        miShowPage.at(static_cast<std::size_t>(page)) = action;
    }
    miShowOutlookSeparator = miAnsicht->addSeparator();
    miShowOutlookSeparator->setObjectName("miShowOutlookSeparator");
    miOutlookShow = item(miAnsicht, "miOutlookShow");
    miOutlookShow->setCheckable(true);
    connect(miOutlookShow, &QAction::triggered, this,
            [this] { static_cast<TOutlookPage&>(Page(ListsPage::Outlook)).ToggleUse(); });
}

}  // namespace korvane
