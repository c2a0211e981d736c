// The contacts' page of the lists window (TabSheetOutlook): the list JLVOutlook of the table
// KVOutlookDbPhonebook, which the number lookup fills from the contact source (a folder of
// vCard files), with the phone book's categories, search and type-ahead. Its own controls:
// "Outlook-&Kontakte importieren", the two switches of the contacts' reading, the folder of
// vCard files that stands in for the contacts program (shown, and chosen with "&Ordner ..."
// beside the switches), and the view menu's "Outlook-Kontakte anzeigen", which shows or hides
// the page. The contacts are only shown: an entry is taken into the phone book to be changed.
// An import says in the program's language how many entries it read from which folder, or
// what kept it from reading them.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/lists/lists_page.h"
#include "app/lists/phone_book_panel.h"

namespace korvane {

class TOutlookPage : public TListsPage {
  public:
    explicit TOutlookPage(TfrmLists& form);

    QString Caption() const override;
    void ApplyCaptions() override;
    void LoadSettings(TEZRegistry& store) override { panel_.LoadSettings(store); }
    void SaveSettings(TEZRegistry& store) override { panel_.SaveSettings(store); }
    void Reload() override;
    bool TypeAhead(const QString& text) override { return panel_.TypeAhead(text); }
    void ApplyRestrictions() override { UpdateOutlookPage(); }

    // Reads the contacts anew; says how many it read, or why it read none.
    void Import();
    // "&Ordner ...": the folder browser; the chosen folder is the contacts' folder from now on
    // (and is stored at once).
    void ChooseFolder();
    // "Outlook-Kontakte anzeigen": the contacts are shown or not.
    void ToggleUse();
    // The switches into the controls, and the page shown while the contacts are used.
    void UpdateOutlookPage();
    // Copies the first selected contact into a new phone-book entry in the entry editor.
    void TakeIntoPhoneBook();

    TJDbDFSListView* List() const { return panel_.List; }
    TPhoneBookPanel& Panel() { return panel_; }
    // The result of an import is shown through this (tests answer it).
    std::function<void(bool ok, const QString& text)> ShowImportResult;

    QPushButton* BtnOutlookSync;
    QCheckBox* CBOutlookSyncOnStartup;
    QCheckBox* CBOutlookSyncToDisk;
    QPushButton* BtnOutlookHelp;
    QLabel* LabOutlookFolder;
    QLineEdit* EditOutlookFolder;
    QPushButton* BtnOutlookFolder;
    QMenu* PopupMenuOutlook;
    QAction* miOutlookSelectAll;
    QAction* miOutlookToAdr;
    QAction* miOutlookAddToCallPlanner;
    QAction* miOutlookCall;

  private:
    void buildPopup();
    void storeSwitches(bool use);
    void showFolder();

    TPhoneBookPanel panel_;
};

}  // namespace korvane
