// The contacts' page of the lists window (TabSheetOutlook): the list JLVOutlook of the table
// KVOutlookDbPhonebook, which the number lookup fills from the contact source (a folder of
// vCard files), with the phone book's categories, search and type-ahead. Its own controls:
// "Outlook-&Kontakte importieren", the two switches of the contacts' reading, and the view
// menu's "Outlook-Kontakte anzeigen", which shows or hides the page. The contacts are only
// shown: an entry is taken into the phone book to be changed.
#pragma once

#include <QCheckBox>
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

    // Reads the contacts anew; says whether it worked.
    void Import();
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
    QMenu* PopupMenuOutlook;
    QAction* miOutlookSelectAll;
    QAction* miOutlookToAdr;
    QAction* miOutlookAddToCallPlanner;
    QAction* miOutlookCall;

  private:
    void buildPopup();
    void storeSwitches(bool use);

    TPhoneBookPanel panel_;
};

}  // namespace korvane
