// TfrmSplash: the start-up screen with its progress bar and the service being started, and
// the About box (product, version, copyright, a close button and two links).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/string_table.h"

namespace korvane {

struct TProductInfo;

class TfrmSplash : public QDialog {
  public:
    TfrmSplash(const TProductInfo& product, ResModule texts, bool startupMode,
               QWidget* parent = nullptr);

    // Start-up mode: advances the progress bar by one step and repaints at once.
    void Step();
    void Fill();
    // The service the daemon is starting now ("Starte CAPI ...").
    void ShowService(const std::string& service);
    int Position() const { return Progress->value(); }

    QLabel* LabProduct = nullptr;
    QLabel* LabVersion = nullptr;
    QLabel* LabCopyright = nullptr;
    QLabel* LabService = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* BtnClose = nullptr;
    QLabel* LabHomepage = nullptr;
    QLabel* LabMail = nullptr;

  private:
    QString text(std::uint32_t id, const std::string& insert = {}) const;
    ResModule texts_;
};

}  // namespace korvane
