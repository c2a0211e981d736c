/*
 * Presents the phone book as a list that can be edited, filtered by category and dialled from. The
 * buttons and menu items hold no editing logic: they pass the request to the list, which gets its
 * edit form from a factory set here and tells the lists window when the user has changed
 * something. Captions, including the key names for speed dials, are set apart from construction so
 * that they can be replaced later. A read-only phone book locks the list and its editing buttons
 * together.
 */
#include "app/help_wiring.h"
#include "app/lists/frm_adr_maske.h"
#include "app/lists/frm_lists.h"
#include "app/lists/page_controls.h"
#include "app/lists/phone_book_page.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_log_text.h"

namespace korvane {
namespace {

constexpr TPhoneBookPanel::Names kPhoneBookNames{"Adr", "KVTelDbPhonebook", "JLVAdr",
                                                 "TCJLVAdrContainer", "Windows\\Telefon"};
constexpr std::uint32_t kSpeedDialKeys = 47013;

}  // namespace

std::unique_ptr<TListsPage> MakePhoneBookPage(TfrmLists& form) {
    return std::make_unique<TPhoneBookPage>(form);
}

TPhoneBookPage::TPhoneBookPage(TfrmLists& form)
    : TListsPage(form, "TabSheetAdr"), panel_(form, Sheet(), kPhoneBookNames) {
    // Wide enough for a described number ("0221-9876543 (Köln)") and a key combination.
    panel_.AddColumns({{"Name", 180}, {"Rufnummer", 180}, {"Kategorie", 120}, {"Kurzwahl", 150}});
    BtnAdrNew = GlyphButton(Sheet(), "BtnAdrNew", "BTN_NEW");
    BtnAdrEdit = GlyphButton(Sheet(), "BtnAdrEdit", "BTN_EDIT");
    BtnAdrDel = GlyphButton(Sheet(), "BtnAdrDel", "BTN_DEL");
    BtnAdrHelp = GlyphButton(Sheet(), "BtnAdrHelp", nullptr);
    QHBoxLayout* bar = panel_.Toolbar;
    bar->addSpacing(12);
    bar->addWidget(BtnAdrNew);
    bar->addWidget(BtnAdrEdit);
    bar->addWidget(BtnAdrDel);
    bar->addStretch(1);
    bar->addWidget(BtnAdrHelp);
    TJDbDFSListView* list = panel_.List;
    // The list is given a factory rather than a form, so each call yields a new form owned by the
    // caller. This lambda and the next hold a reference to the lists window, which must therefore
    // outlive the list.
    list->EditFormClass = [&form](QWidget* owner) -> std::unique_ptr<TJDbFrmEditRecord> {
        return std::make_unique<TfrmAdrMaske>(owner, form.Daemon().Loop(),
                                              form.Daemon().Telephony(), form.Localize());
    };
    list->OnUserChange = [&form](TJDbDFSListView&) { form.PhoneBookChanged(); };
    // The list is both the context and the target of these connections, so they end with it and
    // cannot reach a deleted list.
    QObject::connect(BtnAdrNew, &QPushButton::clicked, list, [list] { list->AddRecord(); });
    QObject::connect(BtnAdrEdit, &QPushButton::clicked, list, [list] { list->EditSelected(); });
    QObject::connect(BtnAdrDel, &QPushButton::clicked, list, [list] { list->DeleteSelected(); });
    QObject::connect(BtnAdrHelp, &QPushButton::clicked, list,
                     [this] { ShowHelpContext(HelpContext()); });
    buildPopup();
}

void TPhoneBookPage::buildPopup() {
    PopupMenuAdr = new QMenu(Sheet());
    PopupMenuAdr->setObjectName("PopupMenuAdr");
    auto item = [this](const char* name) { return NamedItem(PopupMenuAdr, name); };
    miAdrNew = item("miAdrNew");
    miAdrEdit = item("miAdrEdit");
    miAdrDelete = item("miAdrDelete");
    PopupMenuAdr->addSeparator();
    miAdrSelectAll = item("miAdrSelectAll");
    miAdrAddToCallPlanner = item("miAdrAddToCallPlanner");
    miAdrCall = item("miAdrCall");
    TJDbDFSListView* list = panel_.List;
    // New, edit and delete get no triggered handler here, unlike the three items further down:
    // they are placed in the list's own popup slots, by position, before the menu is hooked.
    // Swapping two indices would swap what the items stand for.
    list->Popup().Items[0] = miAdrNew;
    list->Popup().Items[1] = miAdrEdit;
    list->Popup().Items[2] = miAdrDelete;
    list->HookPopupMenu(PopupMenuAdr);
    // Only the call and call planner items are set at opening. The planner item needs both an
    // editor to run and at least one selected record.
    QObject::connect(PopupMenuAdr, &QMenu::aboutToShow, list, [this] {
        miAdrCall->setEnabled(panel_.CanCall());
        miAdrAddToCallPlanner->setEnabled(form_.RunCallPlannerEditor != nullptr &&
                                          panel_.List->SelectedRecordCount() > 0);
    });
    QObject::connect(miAdrSelectAll, &QAction::triggered, list, [list] { list->SelectAll(); });
    QObject::connect(miAdrAddToCallPlanner, &QAction::triggered, list,
                     [this] { form_.AddToCallPlanner(*panel_.List); });
    QObject::connect(miAdrCall, &QAction::triggered, list, [this] { panel_.Dial(); });
}

QString TPhoneBookPage::Caption() const {
    return form_.Text(46000);
}

void TPhoneBookPage::ApplyCaptions() {
    // Four captions by position, in the order of the columns added in the constructor, with the
    // speed dial last.
    panel_.SetColumnCaptions(
        {form_.Text(46001), form_.Text(46002), form_.Text(46003), form_.Text(46004)});
    panel_.FilterButton->setText(form_.Text(46005));
    panel_.CallButton->setText(form_.Text(46006));
    BtnAdrNew->setText(form_.Text(46007));
    BtnAdrEdit->setText(form_.Text(46008));
    BtnAdrDel->setText(form_.Text(46009));
    BtnAdrHelp->setText(form_.Text(46010));
    panel_.Search->SetCaptions(form_.Text(46011), form_.Text(46012), form_.Text(46013),
                               form_.Text(46014));
    const std::pair<QAction*, std::uint32_t> items[] = {{miAdrNew, 46121},
                                                        {miAdrEdit, 46122},
                                                        {miAdrDelete, 46123},
                                                        {miAdrSelectAll, 46124},
                                                        {miAdrAddToCallPlanner, 46125},
                                                        {miAdrCall, 46126}};
    for (const auto& [action, id] : items) {
        action->setText(form_.Text(id));
    }
    // The key names come as one comma-separated text per language, so a text "A,B" gives the two
    // prefixes "A" and "B". Their order is kept, and a translation must keep it too.
    QStringList prefixes;
    for (const std::string& text : SplitCommaText(fromQString(form_.Text(kSpeedDialKeys)))) {
        prefixes.append(toQString(text));
    }
    panel_.SetSpeedDialPrefixes(prefixes);
    panel_.BuildCategoryTabs();
    // New prefixes change how speed dials are shown but not the records, so a repaint is requested
    // instead of a reload.
    panel_.List->viewport()->update();
}

void TPhoneBookPage::Reload() {
    panel_.List->Reload();
    panel_.BuildCategoryTabs();
}

// Sets both directions, so calling it again after the restriction is lifted unlocks the list and
// the buttons. The lock on the list is needed besides the buttons because the menu also leads to
// editing; calling and searching are left alone.
void TPhoneBookPage::ApplyRestrictions() {
    const bool readOnly = form_.AdrbookReadOnly();
    panel_.List->SetLocked(readOnly);
    BtnAdrNew->setEnabled(!readOnly);
    BtnAdrEdit->setEnabled(!readOnly);
    BtnAdrDel->setEnabled(!readOnly);
}

}  // namespace korvane
