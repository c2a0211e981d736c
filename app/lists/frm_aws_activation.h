// TfrmAWSActivation: the modal editor of a call-forwarding request or a call-deflection
// rule, by the table it serves.
//  - Call forwarding in the exchange ("Anrufweiterschaltung im Amt"): an own number, the
//    number to forward to, the kind of forwarding and the service; "&Aktivieren" or
//    "&Deaktivieren" turns the entry into a request that the lists window sends.
//  - Call deflection while a call rings ("... während Rufphase"): an own number, the number
//    calls are deflected to, the service, active or not, and through "Erweitert ..." the time
//    window and callers (TfrmCDFilter, on a scratch copy taken over on OK).
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <vector>

#include "controls/listviews/jdb_combo_box.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/window_target.h"
#include "foundation/localize.h"

namespace korvane {

class TISDNDaemon;
class TJCallDeflectionData;

// The services the editor offers, in their order.
inline constexpr std::uint16_t kOfferedServices[] = {0,  1,  2,  3,  4,  5,  32, 33, 34,
                                                     35, 36, 37, 38, 39, 40, 41, 42};

class TfrmAWSActivation : public TJDbFrmEditRecord {
  public:
    TfrmAWSActivation(QWidget* owner, platform::MessageLoop& loop, TISDNDaemon& daemon,
                      TLocalize& localize);
    ~TfrmAWSActivation() override;

    // Whether the editor serves a call-deflection rule (its table is the rules').
    bool DeflectionMode() const;
    // Reads the record into the controls (FormShow).
    void FormShow();
    // "&Aktivieren" (activate true) and "&Deaktivieren": the forwarding request.
    void BtnActivateClick(bool activate);
    // "OK" of a deflection rule.
    void BtnCDOkClick();
    void BtnCDOptionsClick();
    // The buttons follow the two numbers.
    void UpdateEnabling();
    // The code of the chosen service (0 when none is chosen).
    std::uint16_t SelectedService() const;

    // The filter dialog runs through this (tests answer it).
    std::function<void(TJCallDeflectionData& filter)> RunFilterDialog;
    TJCallDeflectionData& FilterRecord() { return *filterRecord_; }

    QGroupBox* GBUmleitung;
    QRadioButton* RBProcCFU;
    QRadioButton* RBProcCFB;
    QRadioButton* RBProcCFNR;
    QGroupBox* RGDienst;
    QButtonGroup* ServiceButtons;
    QGroupBox* GBAwsNr;
    QLabel* LabMSN;
    TJDBComboBox* JCBAwsFrom;
    QLabel* ImgPfeil;
    QLabel* LabZiel;
    TJDBComboBox* JCBAwsTo;
    QGroupBox* GBCDState;
    QRadioButton* RBCDActive;
    QRadioButton* RBCDInactive;
    QPushButton* BtnActivate;
    QPushButton* BtnDeactivate;
    QPushButton* BtnCDOptions;
    QPushButton* BtnCDOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void applyCaptions();
    // The service items in the code order, each "%.2d  %s"; the first is chosen.
    void buildServices();
    // Chooses the item of a code; an unknown code gets an item of its own first.
    void selectService(std::uint16_t code);
    // Both numbers as the dialling rules write them, written back into the boxes.
    void convertNumbers();
    QString text(std::uint32_t id) const;
    int helpContext() const;

    platform::MessageLoop& loop_;
    TISDNDaemon& daemon_;
    TLocalize& localize_;
    std::unique_ptr<TJCallDeflectionData> filterRecord_;
    std::vector<QRadioButton*> serviceItems_;
    WindowTarget target_;  // last: it goes first, before the controls it updates
};

}  // namespace korvane
