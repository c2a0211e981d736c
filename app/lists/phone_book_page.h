// The phone book's page of the lists window (TabSheetAdr): the list JLVAdr of the table
// KVTelDbPhonebook with its categories, search and type-ahead, the buttons "&Neu",
// "&Bearbeiten" and "&Löschen" that run the entry editor TfrmAdrMaske, and the pop-up menu
// PopupMenuAdr. Every change a user makes here is saved at once.
#pragma once

#include <QMenu>

#include "app/lists/lists_page.h"
#include "app/lists/phone_book_panel.h"

namespace korvane {

class TPhoneBookPage : public TListsPage {
  public:
    explicit TPhoneBookPage(TfrmLists& form);

    QString Caption() const override;
    int HelpContext() const override { return 30; }
    void ApplyCaptions() override;
    void LoadSettings(TEZRegistry& store) override { panel_.LoadSettings(store); }
    void SaveSettings(TEZRegistry& store) override { panel_.SaveSettings(store); }
    void Reload() override;
    bool TypeAhead(const QString& text) override { return panel_.TypeAhead(text); }
    void ApplyRestrictions() override;

    TJDbDFSListView* List() const { return panel_.List; }
    TPhoneBookPanel& Panel() { return panel_; }

    QPushButton* BtnAdrNew;
    QPushButton* BtnAdrEdit;
    QPushButton* BtnAdrDel;
    QPushButton* BtnAdrHelp;
    QMenu* PopupMenuAdr;
    QAction* miAdrNew;
    QAction* miAdrEdit;
    QAction* miAdrDelete;
    QAction* miAdrSelectAll;
    QAction* miAdrAddToCallPlanner;
    QAction* miAdrCall;

  private:
    void buildPopup();

    TPhoneBookPanel panel_;
};

}  // namespace korvane
