// The terminal restrictions of the telephone window: while the daemon's user-interface lock
// is on, each "Terminal\Disable..." switch takes a button, a menu item or a whole menu away
// from the user. A disabled button also loses its caption, so that it reads as empty; a
// locked menu is disabled with every item, and its items stay disabled whatever the line
// states enable, so that their shortcuts cannot reach what the menu hides.
//
// Switching the lock off gives everything back. A button or item that opens another window
// is enabled only while that window exists (its "OpensWindow" property).
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <utility>

#include "app/main/frm_main.h"
#include "controls/led.h"

namespace korvane {
namespace {

// The switches by their place in the options record's restrictions.
enum Restriction : std::size_t {
    kDisableMenuTelefon = 0,
    kDisableMenuAnsicht = 1,
    kDisableMenuKurzwahl = 2,
    kDisableMenuHilfe = 3,
    kDisablePhonebook = 4,
    kDisableJournal = 6,
    kDisableAWS = 7,
    kDisableCD = 8,
    kDisableMWI = 9,
    kDisableCallPlanner = 10,
    kDisableMSNSelector = 11,
    kDisableBrowse = 12,
};

struct RestrictedButton {
    const char* name;
    Restriction restriction;
    std::uint32_t caption;
};
constexpr RestrictedButton kButtons[] = {{"BtnPhoneBook", kDisablePhonebook, 44007},
                                         {"BtnJournal", kDisableJournal, 44008},
                                         {"BtnAws", kDisableAWS, 44009},
                                         {"BtnCD", kDisableCD, 44010}};

// A menu item or a whole menu, by its name.
struct Restricted {
    const char* name;
    Restriction restriction;
};
constexpr Restricted kItems[] = {{"miPhoneBook", kDisablePhonebook},
                                 {"miJournal", kDisableJournal},
                                 {"miAws", kDisableAWS},
                                 {"miCD", kDisableCD},
                                 {"miMWI", kDisableMWI},
                                 {"miCallPlanner", kDisableCallPlanner}};

constexpr Restricted kMenus[] = {{"miTelefon", kDisableMenuTelefon},
                                 {"miAnsicht", kDisableMenuAnsicht},
                                 {"miKurzwahl", kDisableMenuKurzwahl},
                                 {"miHilfe", kDisableMenuHilfe}};

constexpr std::uint32_t kAnsweringMachineCaption = 44041;

bool opensWindow(const QObject* control) {
    return control->property("OpensWindow").toBool();
}

// Every item of the menu and of its submenus, the submenus' own items included.
void collectItems(QMenu* menu, std::vector<QAction*>& items) {
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            continue;
        }
        items.push_back(item);
        if (item->menu() != nullptr) {
            collectItems(item->menu(), items);
        }
    }
}

}  // namespace

// The view menu's items that open the lists window's pages and the call planner.
void TfrmMain::buildListMenuItems(QMenu* view) {
    struct Item {
        const char* name;
        Qt::Key key;
    };
    const Item planner{"miCallPlanner", Qt::Key_F4};
    const Item pages[] = {
        {"miPhoneBook", Qt::Key_F5}, {"miJournal", Qt::Key_F6}, {"miAnrufbeantworter", Qt::Key_F10},
        {"miAws", Qt::Key_F7},       {"miCD", Qt::Key_F8},      {"miMWI", Qt::Key_F9}};
    auto add = [&](const Item& item) {
        QAction* action = addAction(view, item.name, 0, QKeySequence(item.key));
        action->setEnabled(false);  // until the window it opens exists
    };
    add(planner);
    view->addSeparator()->setObjectName("N3");
    for (const Item& item : pages) {
        add(item);
    }
    view->addSeparator();
}

void TfrmMain::ApplyTerminalRestrictions() {
    const TISDNDaemonProfessionalOptions& options = daemon_.Options();
    const bool locked = options.GetEnabled();
    auto restricted = [&](Restriction r) { return locked && options.TerminalRestrictions.at(r); };

    for (const RestrictedButton& b : kButtons) {
        if (auto* button = findChild<QPushButton*>(b.name)) {
            button->setEnabled(!restricted(b.restriction) && opensWindow(button));
            button->setText(restricted(b.restriction) ? QString() : Text(b.caption));
        }
    }
    if (auto* ab = findChild<QPushButton*>("BtnAB")) {
        ab->setEnabled(!locked && opensWindow(ab));
        ab->setText(locked ? QString() : Text(kAnsweringMachineCaption));
    }
    if (auto* item = findChild<QAction*>("miAnrufbeantworter")) {
        item->setVisible(!locked);
        item->setEnabled(!locked && opensWindow(item));
    }
    if (auto* preferences = findChild<QPushButton*>("BtnPreferences")) {
        preferences->setEnabled(opensWindow(preferences));
    }
    BtnMSNExtended->setVisible(!restricted(kDisableMSNSelector));
    if (auto* browse = findChild<QPushButton*>("BtnTapeExplorer")) {
        browse->setVisible(!restricted(kDisableBrowse));
    }
    BtnMWI->setVisible(MwiButtonAllowed() && LedMWI->isHidden());

    for (const Restricted& i : kItems) {
        if (auto* item = findChild<QAction*>(i.name)) {
            item->setVisible(!restricted(i.restriction));
            item->setEnabled(!restricted(i.restriction) && opensWindow(item));
        }
    }
    if (auto* separator = findChild<QAction*>("N3")) {
        separator->setVisible(!restricted(kDisableCallPlanner));
    }

    bool changed = false;
    for (const Restricted& m : kMenus) {
        auto* menu = findChild<QMenu*>(m.name);
        if (menu == nullptr) {
            continue;
        }
        const auto locked = std::find_if(lockedMenus_.begin(), lockedMenus_.end(),
                                         [&](const LockedMenu& l) { return l.menu == menu; });
        if (restricted(m.restriction) && locked == lockedMenus_.end()) {
            LockedMenu entry{menu, {}};
            std::vector<QAction*> items;
            collectItems(menu, items);
            for (QAction* item : items) {
                entry.items.emplace_back(item, item->isEnabled());
            }
            lockedMenus_.push_back(std::move(entry));
            changed = true;
        } else if (!restricted(m.restriction) && locked != lockedMenus_.end()) {
            for (const auto& [item, enabled] : locked->items) {
                item->setEnabled(enabled);
            }
            menu->menuAction()->setEnabled(true);
            lockedMenus_.erase(locked);
            changed = true;
        }
    }
    if (changed) {
        // The call items given back follow the line state again.
        UpdateDisplay(GetActiveLineEntry());
    }
    keepLockedMenusDisabled();
}

bool TfrmMain::MwiButtonAllowed() const {
    const TISDNDaemonProfessionalOptions& options = daemon_.Options();
    return !(options.GetEnabled() && options.TerminalRestrictions.at(kDisableJournal));
}

void TfrmMain::keepLockedMenusDisabled() {
    for (const LockedMenu& locked : lockedMenus_) {
        locked.menu->menuAction()->setEnabled(false);
        for (const auto& entry : locked.items) {
            entry.first->setEnabled(false);
        }
    }
}

}  // namespace korvane
