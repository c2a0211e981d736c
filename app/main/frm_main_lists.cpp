// The telephone window's ways into the lists window: the buttons and the view menu's items
// of its pages (F5-F10), and the mailbox button, which shows the journal. They are enabled
// once the lists window exists (their "OpensWindow" property) and the terminal restrictions
// allow them.
#include <QAction>

#include "app/main/frm_main.h"

namespace korvane {

void TfrmMain::SetListsOpener(std::function<void(ListsPage)> open) {
    const bool first = !openLists_;
    openLists_ = std::move(open);
    if (first) {
        const std::pair<const char*, ListsPage> buttons[] = {
            {"BtnPhoneBook", ListsPage::Adr}, {"BtnJournal", ListsPage::Journal},
            {"BtnAB", ListsPage::VoiceBox},   {"BtnAws", ListsPage::Aws},
            {"BtnCD", ListsPage::CD},         {"BtnMWI", ListsPage::Journal}};
        for (const auto& [name, page] : buttons) {
            QPushButton* button = findChild<QPushButton*>(name);
            button->setProperty("OpensWindow", true);
            connect(button, &QPushButton::clicked, this, [this, page = page] { openLists_(page); });
        }
        const std::pair<const char*, ListsPage> items[] = {
            {"miPhoneBook", ListsPage::Adr},
            {"miJournal", ListsPage::Journal},
            {"miAnrufbeantworter", ListsPage::VoiceBox},
            {"miAws", ListsPage::Aws},
            {"miCD", ListsPage::CD},
            {"miMWI", ListsPage::MWI}};
        for (const auto& [name, page] : items) {
            QAction* item = findChild<QAction*>(name);
            item->setProperty("OpensWindow", true);
            connect(item, &QAction::triggered, this, [this, page = page] { openLists_(page); });
        }
    }
    ApplyTerminalRestrictions();
}

}  // namespace korvane
