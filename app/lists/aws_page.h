// The lists window's page of call forwarding in the network (TabSheetAws): the forwarding
// entries that the telephone activates and deactivates, with the network's answer to each,
// and the query that interrogates the network for the forwardings of some own numbers.
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <initializer_list>
#include <memory>

#include "app/lists/column_fit.h"
#include "app/lists/forwarding_requests.h"
#include "app/lists/lists_page.h"
#include "controls/image_list.h"
#include "controls/listviews/jdb_list_view.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {

class TISDNDaemonEx;
class TJAwsData;

class TAwsPage : public TListsPage {
  public:
    explicit TAwsPage(TfrmLists& form);
    ~TAwsPage() override;

    QString Caption() const override;
    int HelpContext() const override;
    void ApplyCaptions() override;
    void LoadSettings(TEZRegistry& store) override;
    void SaveSettings(TEZRegistry& store) override;
    void Reload() override;
    bool HandleMessage(const platform::Message& message, platform::LResult& result) override;
    void PageShown() override;

    // Sends the requests of the entries in these states (see ExecuteAwsEntries).
    void ExecuteAwsEntries(std::initializer_list<int> states);
    // "&Aktivieren", "&Deaktivieren": the selected entries are to be sent so.
    void RequestSelected(bool activate);
    // "&Abfrage starten" and "Einträge übernehmen".
    void StartQuery();
    void TakeOverQuery();
    // The answers still awaited; the animation runs while there are any.
    int PendingQueries() const { return query_.Pending(); }
    bool Animating() const { return animation_.isActive(); }
    // The text of an entry's "Meldung" column.
    QString MessageText(const TJAwsData& entry) const;

    QTabWidget* PCAws;
    QWidget* TabSheetAwsActivation;
    QWidget* TabSheetAwsQuery;
    QPushButton* BtnAwsNew;
    QPushButton* BtnAwsEdit;
    QPushButton* BtnAwsDel;
    QPushButton* BtnAwsActivate;
    QPushButton* BtnAwsDeactivate;
    QPushButton* BtnAwsExecuteAll;
    QPushButton* BtnAwsHelp;
    TJDBListView* JLVAwsActivation;
    QMenu* PopupMenuAws;
    QAction* miAwsNew;
    QAction* miAwsEdit;
    QAction* miAwsDelete;
    QAction* miAwsActivate;
    QAction* miAwsDeactivate;
    QAction* miAwsExecuteAll;
    QLabel* LabAwsQueryMSN;
    QLineEdit* EditAwsQueryMSN;
    QLabel* LabAwsQueryMax;
    QSpinBox* SEAWSQueryMaxConcurrentQueries;
    QLabel* LabAwsQueryConcurrent;
    QRadioButton* RBAwsQueryFast;
    QRadioButton* RBAwsQueryDetailed;
    QPushButton* BtnAwsQueryStart;
    QPushButton* BtnAwsQueryTakeOver;
    QLabel* AwsAnimate;
    TJDBListView* JLVAwsQuery;

  private:
    void buildActivationSheet();
    void buildQuerySheet();
    void showEntry(TListItem& item, const TJAwsData& entry, bool withMessage) const;
    void setPendingQueryCount(int count);
    void nextAnimationFrame();
    TISDNDaemonEx* daemonEx() const;

    std::unique_ptr<TImageList> images_;
    TForwardingQuery query_;
    QTimer animation_;
    int animationFrame_ = 0;
    std::unique_ptr<TJDBListener> listener_;
    std::unique_ptr<TColumnFit> activationColumns_;
    std::unique_ptr<TColumnFit> queryColumns_;
};

}  // namespace korvane
