/*
 * Shows the contacts read from an outside folder as a locked list and lets the user read them in,
 * choose the folder, dial, or copy one into the phone book. The telephony object holds the folder,
 * the switches and the contact table, while the widgets mirror them: a change goes to telephony
 * first, then to the settings store. A reading goes through telephony into the table, after which
 * the list and its category tabs are rebuilt and the outcome is reported through a replaceable
 * callback. Whether the tab can be seen at all follows the use switch.
 */
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/count_texts.h"
#include "app/help_wiring.h"
#include "app/lists/frm_lists.h"
#include "app/lists/outlook_page.h"
#include "app/lists/page_controls.h"
#include "controls/busy_cursor.h"
#include "controls/open_directory_dialog.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

constexpr TPhoneBookPanel::Names kNames{"Outlook", "KVOutlookDbPhonebook", "JLVOutlook",
                                        "TCJLVOutlookContainer", "Windows\\Outlook"};
constexpr std::uint32_t MSG_NO_CONTACT_FOLDER = 46178;
constexpr std::uint32_t kCaptionFolderButton = 46193;
constexpr std::uint32_t kCaptionFolderLabel = 46194;
constexpr std::uint32_t MSG_FOLDER_NOT_SET = 46197;
constexpr std::uint32_t MSG_FOLDER_MISSING = 46198;
constexpr std::uint32_t MSG_FOLDER_UNREADABLE = 46199;
constexpr std::uint32_t MSG_COPY_NOT_WRITTEN = 46200;

// Why the contacts folder could not be read, in the program's language: no folder set, no
// such folder, or one that cannot be read (with the system's reason).
QString folderProblem(const TfrmLists& form, const std::string& folder) {
    // The causes are tested in order, so each later message may take for granted that the earlier
    // ones do not apply.
    if (folder.empty()) {
        return form.Text(MSG_FOLDER_NOT_SET);
    }
    const QString shown = toQString(folder);
    // The folder is held in code page 1252 but the file system gets UTF-8: "ü" is the single byte
    // FC in the one and C3 BC in the other, so unconverted bytes would name a different folder.
    const std::filesystem::path path(cp1252ToUtf8(folder));
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        return form.Text1(MSG_FOLDER_MISSING, shown);
    }
    // The folder is opened only to learn the system's reason. If it opens after all, the error
    // value is 0 and EIO stands in, so the message still has a reason to give; a refused access
    // passes its own code through.
    std::filesystem::directory_iterator open(path, error);
    return form.Text2(
        MSG_FOLDER_UNREADABLE, shown,
        toQString(SystemErrorText(form.Localize().GetResModule(), error ? error.value() : EIO)));
}

}  // namespace

std::unique_ptr<TListsPage> MakeOutlookPage(TfrmLists& form) {
    return std::make_unique<TOutlookPage>(form);
}

// The panel is built in the initializer list because the body already needs its toolbar, its list
// and the layout of the sheet.
TOutlookPage::TOutlookPage(TfrmLists& form)
    : TListsPage(form, "TabSheetOutlook"), panel_(form, Sheet(), kNames) {
    panel_.AddColumns({{"Name", 240}, {"Rufnummer", 180}, {"Kategorie", 150}});
    BtnOutlookSync = GlyphButton(Sheet(), "BtnOutlookSync", "BTN_WORK");
    CBOutlookSyncOnStartup = new QCheckBox(Sheet());
    CBOutlookSyncOnStartup->setObjectName("CBOutlookSyncOnStartup");
    CBOutlookSyncToDisk = new QCheckBox(Sheet());
    CBOutlookSyncToDisk->setObjectName("CBOutlookSyncToDisk");
    BtnOutlookHelp = GlyphButton(Sheet(), "BtnOutlookHelp", nullptr);
    LabOutlookFolder = new QLabel(Sheet());
    LabOutlookFolder->setObjectName("LabOutlookFolder");
    EditOutlookFolder = new QLineEdit(Sheet());
    EditOutlookFolder->setObjectName("EditOutlookFolder");
    EditOutlookFolder->setReadOnly(true);
    LabOutlookFolder->setBuddy(EditOutlookFolder);
    BtnOutlookFolder = GlyphButton(Sheet(), "BtnOutlookFolder", "FOLDER");
    QHBoxLayout* bar = panel_.Toolbar;
    bar->addSpacing(12);
    bar->addWidget(BtnOutlookSync);
    bar->addStretch(1);
    bar->addWidget(BtnOutlookHelp);
    // The two switches of the reading in a row of their own below the buttons, and the
    // folder it reads right below them.
    auto* switches = new QHBoxLayout();
    switches->addWidget(CBOutlookSyncOnStartup);
    switches->addSpacing(12);
    switches->addWidget(CBOutlookSyncToDisk);
    switches->addStretch(1);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(LabOutlookFolder);
    folderRow->addWidget(EditOutlookFolder, 1);
    folderRow->addWidget(BtnOutlookFolder);
    // The cast is unchecked, so the sheet must have a QVBoxLayout by now. The switches go in at
    // index 1 and the folder row then at 2, directly below them; inserting in the other order
    // could leave an older item between the two rows.
    auto* sheetLayout = static_cast<QVBoxLayout*>(Sheet()->layout());
    sheetLayout->insertLayout(1, switches);
    sheetLayout->insertLayout(2, folderRow);
    // The contacts come from outside: they are read, never changed here.
    panel_.List->SetLocked(true);
    QObject::connect(BtnOutlookSync, &QPushButton::clicked, Sheet(), [this] { Import(); });
    // Both boxes listen to clicked, not toggled: setChecked in UpdateOutlookPage emits no clicked,
    // so showing the stored state does not write it back. The use switch is handed through as it
    // stands.
    QObject::connect(CBOutlookSyncOnStartup, &QCheckBox::clicked, Sheet(),
                     [this] { storeSwitches(form_.Daemon().Telephony().OutlookUse()); });
    QObject::connect(CBOutlookSyncToDisk, &QCheckBox::clicked, Sheet(),
                     [this] { storeSwitches(form_.Daemon().Telephony().OutlookUse()); });
    QObject::connect(BtnOutlookHelp, &QPushButton::clicked, Sheet(), [] { ShowHelpContext(30); });
    QObject::connect(BtnOutlookFolder, &QPushButton::clicked, Sheet(), [this] { ChooseFolder(); });
    // Import reports through this callable member, so the message boxes can be swapped for
    // something else without touching the reading itself.
    ShowImportResult = [this](bool ok, const QString& text) {
        form_.RunModal([&] {
            if (ok) {
                QMessageBox::information(&form_, form_.windowTitle(), text);
            } else {
                QMessageBox::warning(&form_, form_.windowTitle(), text);
            }
        });
    };
    buildPopup();
}

void TOutlookPage::buildPopup() {
    PopupMenuOutlook = new QMenu(Sheet());
    PopupMenuOutlook->setObjectName("PopupMenuOutlook");
    auto item = [this](const char* name) { return NamedItem(PopupMenuOutlook, name); };
    miOutlookSelectAll = item("miOutlookSelectAll");
    miOutlookToAdr = item("miOutlookToAdr");
    miOutlookAddToCallPlanner = item("miOutlookAddToCallPlanner");
    miOutlookCall = item("miOutlookCall");
    TJDbDFSListView* list = panel_.List;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this position in viewport coordinates, so it is mapped from the
    // viewport and not from the list, which would shift the menu by the header and frame.
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [this](const QPoint& at) {
        PopupMenuOutlook->popup(panel_.List->viewport()->mapToGlobal(at));
    });
    // The items are enabled afresh at each opening, so changes of selection or restrictions need
    // not be tracked in between. Taking a contact over needs a selection, an allowed phone book
    // page and a phone book that may be written.
    QObject::connect(PopupMenuOutlook, &QMenu::aboutToShow, list, [this] {
        const bool selected = panel_.List->SelectedRecordCount() > 0;
        miOutlookCall->setEnabled(panel_.CanCall());
        miOutlookToAdr->setEnabled(selected && form_.PageAllowed(ListsPage::Adr) &&
                                   !form_.AdrbookReadOnly());
        miOutlookAddToCallPlanner->setEnabled(selected && form_.RunCallPlannerEditor != nullptr);
    });
    QObject::connect(miOutlookSelectAll, &QAction::triggered, list, [list] { list->SelectAll(); });
    QObject::connect(miOutlookToAdr, &QAction::triggered, list, [this] { TakeIntoPhoneBook(); });
    QObject::connect(miOutlookAddToCallPlanner, &QAction::triggered, list,
                     [this] { form_.AddToCallPlanner(*panel_.List); });
    QObject::connect(miOutlookCall, &QAction::triggered, list, [this] { panel_.Dial(); });
}

QString TOutlookPage::Caption() const {
    return form_.Text(46015);
}

void TOutlookPage::ApplyCaptions() {
    // The captions are given by position and replace the names set in the constructor, so they
    // must keep its order: name, number, category.
    panel_.SetColumnCaptions({form_.Text(46016), form_.Text(46017), form_.Text(46018)});
    panel_.FilterButton->setText(form_.Text(46019));
    panel_.CallButton->setText(form_.Text(46020));
    BtnOutlookSync->setText(form_.Text(46021));
    CBOutlookSyncOnStartup->setText(form_.Text(46022));
    CBOutlookSyncToDisk->setText(form_.Text(46023));
    BtnOutlookHelp->setText(form_.Text(46024));
    LabOutlookFolder->setText(form_.Text(kCaptionFolderLabel));
    BtnOutlookFolder->setText(form_.Text(kCaptionFolderButton));
    EditOutlookFolder->setPlaceholderText(form_.Text(MSG_NO_CONTACT_FOLDER));
    panel_.Search->SetCaptions(form_.Text(46025), form_.Text(46026), form_.Text(46027),
                               form_.Text(46028));
    const std::pair<QAction*, std::uint32_t> items[] = {{miOutlookSelectAll, 46143},
                                                        {miOutlookToAdr, 46144},
                                                        {miOutlookAddToCallPlanner, 46145},
                                                        {miOutlookCall, 46146}};
    for (const auto& [action, id] : items) {
        action->setText(form_.Text(id));
    }
    panel_.BuildCategoryTabs();
}

// The page state comes last because UpdateOutlookPage may hide this tab and move on to the phone
// book.
void TOutlookPage::Reload() {
    panel_.List->Reload();
    panel_.BuildCategoryTabs();
    UpdateOutlookPage();
}

// There are three outcomes. A full success gives an information; a failed reading gives a warning
// with the reason from folderProblem; a reading whose copy could not be written counts as read,
// but gives a warning that holds both the count and the write error.
void TOutlookPage::Import() {
    TDbFileTelephony& telephony = form_.Daemon().Telephony();
    bool ok = false;
    QString notSaved;
    {
        // The block ends the busy cursor before any message box opens.
        const TBusyCursor busy;
        try {
            ok = telephony.SyncOutlookContacts(form_.Daemon().OutlookBookFile);
        } catch (const std::exception& error) {
            // Read, but the copy on disk could not be written.
            DebugWrite(std::string("Outlook: ") + error.what());
            // Set here because the exception left the assignment above undone; without it the user
            // would be told of a folder problem.
            ok = true;
            notSaved = form_.Text2(
                MSG_COPY_NOT_WRITTEN,
                QFile::decodeName(QByteArray::fromStdString(form_.Daemon().OutlookBookFile)),
                toQString(UserErrorText(form_.Localize().GetResModule(), error)));
        }
    }
    // A book read into an empty table announces no change: the list is read afresh.
    panel_.List->Reload();
    panel_.BuildCategoryTabs();
    // Handles the waiting events now, so that the refilled list can be painted before the message
    // box opens.
    QApplication::processEvents();
    const std::string folder = telephony.OutlookFolder();
    QString text;
    if (ok) {
        // This counts the records in the table after the reading, and the count also selects the
        // wording, so that one contact can read differently from several.
        const auto count = static_cast<long long>(telephony.OutlookPhoneBook().RecordCount());
        text = form_.Text2(kImportedContactsText.For(count), QString::number(count),
                           toQString(folder));
        if (!notSaved.isEmpty()) {
            text += "\n\n" + notSaved;
        }
    } else {
        text = folderProblem(form_, folder);
    }
    ShowImportResult(ok && notSaved.isEmpty(), text);
}

// The dialog works in UTF-8 and telephony in code page 1252, hence a conversion each way.
// Cancelling changes nothing, and choosing a folder starts no reading here: that is left to
// Import.
void TOutlookPage::ChooseFolder() {
    TDbFileTelephony& telephony = form_.Daemon().Telephony();
    TOpenDirectoryDialog dialog(Sheet());
    dialog.DirectoryName = cp1252ToUtf8(telephony.OutlookFolder());
    const bool chosen = form_.RunModal([&] { return dialog.Execute(); });
    if (!chosen) {
        return;
    }
    telephony.SetOutlookFolder(utf8ToCp1252(dialog.DirectoryName));
    // A store that cannot take it leaves the folder chosen and says so.
    form_.Daemon().WriteSettings(TSettingsWrite::Settings,
                                 [this](TEZRegistry&) { form_.Daemon().StoreSettings(); });
    // The field is filled from telephony again and not from the dialog, so it shows what is really
    // set.
    showFolder();
}

void TOutlookPage::showFolder() {
    EditOutlookFolder->setText(toQString(form_.Daemon().Telephony().OutlookFolder()));
    // Puts a path longer than the field at its beginning; setText leaves the cursor, and so the
    // visible part, at the end.
    EditOutlookFolder->setCursorPosition(0);
}

// SetOutlookOptions takes all four values at once. The use switch has no box on this page and
// comes from the caller, OutlookFlag is passed back unchanged, and the other two are read from the
// boxes, which must therefore be up to date.
void TOutlookPage::storeSwitches(bool use) {
    TDbFileTelephony& telephony = form_.Daemon().Telephony();
    telephony.SetOutlookOptions(use, telephony.OutlookFlag(), CBOutlookSyncToDisk->isChecked(),
                                CBOutlookSyncOnStartup->isChecked());
    form_.Daemon().StoreSettings();
}

void TOutlookPage::ToggleUse() {
    storeSwitches(!form_.Daemon().Telephony().OutlookUse());
    UpdateOutlookPage();
}

// Brings the widgets, the menu items and the tab in line with telephony. Under the Outlook
// restriction it returns at once and leaves them all as they are.
void TOutlookPage::UpdateOutlookPage() {
    if (form_.Restricted(ListsRestriction::Outlook)) {
        return;
    }
    const TDbFileTelephony& telephony = form_.Daemon().Telephony();
    const bool use = telephony.OutlookUse();
    CBOutlookSyncOnStartup->setChecked(telephony.OutlookSyncOnStartup());
    CBOutlookSyncToDisk->setChecked(telephony.OutlookSyncToDisk());
    showFolder();
    form_.miOutlookShow->setChecked(use);
    form_.miShowPage.at(static_cast<std::size_t>(ListsPage::Outlook))->setEnabled(use);
    const int index = form_.PageControlLists->indexOf(Sheet());
    // Must be read before the tab is hidden, since hiding the current tab makes Qt select another.
    // With use off while this page is open, the tab is hidden first and the phone book is then
    // selected on purpose, not whichever neighbour Qt picked.
    const bool wasShown = form_.ActivePage() == ListsPage::Outlook;
    if (form_.PageControlLists->isTabVisible(index) != use) {
        form_.PageControlLists->SetPageVisible(index, use);
        form_.PageControlLists->UpdateTabImages();
    }
    if (!use && wasShown) {
        form_.SelectPage(ListsPage::Adr);
    }
}

// Takes over only the first selected contact, even if several are selected, and does nothing
// without a selection, a phone book list or a contact table.
void TOutlookPage::TakeIntoPhoneBook() {
    const TJRecord* contact = panel_.List->FirstSelectedRecord();
    TJDbDFSListView* book = form_.PhoneBookList();
    if (contact == nullptr || book == nullptr || !panel_.List->FindTable()) {
        return;
    }
    // The contact is copied before the page changes, so the new entry no longer depends on the
    // pointer into this list's records. The phone book page is selected first so that the entry is
    // added in view.
    TJTelefonbuchData entry;
    entry.Assign(*contact);
    form_.SelectPage(ListsPage::Adr);
    book->AddRecordFrom(&entry);
}

}  // namespace korvane
