// The lists window's page of call deflection (TabSheetCD): the rules by which the daemon
// deflects an incoming call while it rings, each for an own number, a service, callers and a
// time window. Every change of a rule is saved at once.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "app/lists/column_fit.h"
#include "app/lists/lists_page.h"
#include "controls/listviews/jdb_list_view.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {

class TJCallDeflectionData;

class TCallDeflectionPage : public TListsPage {
  public:
    explicit TCallDeflectionPage(TfrmLists& form);
    ~TCallDeflectionPage() override;

    QString Caption() const override;
    int HelpContext() const override;
    void ApplyCaptions() override;
    void LoadSettings(TEZRegistry& store) override;
    void SaveSettings(TEZRegistry& store) override;
    void Reload() override;

    // "&Neu": an active rule for any caller, always, on all seven days, through the editor.
    void NewRule();
    // The pop-up's "Aktiv" and "Inaktiv": the switch of the first selected rule.
    void SetSelectedActive(bool active);

    QPushButton* BtnCDNew;
    QPushButton* BtnCDEdit;
    QPushButton* BtnCDDel;
    QPushButton* BtnCDHelp;
    TJDBListView* JLVCallDeflection;
    QMenu* PopupMenuCD;
    QAction* miCDNew;
    QAction* miCDEdit;
    QAction* miCDDelete;
    QAction* miCDActive;
    QAction* miCDInactive;

  private:
    void showRule(TListItem& item, const TJCallDeflectionData& rule) const;
    TJCallDeflectionData* selectedRule() const;
    void updateActiveItems();

    std::unique_ptr<TJDBListener> listener_;
    std::unique_ptr<TColumnFit> columns_;
};

}  // namespace korvane
