// TfrmSplash: the start-up screen with its progress bar and the stage the daemon is
// starting, and the About box (product, version, copyright, a close button and the links
// to the maker's home page and mail address).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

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
    // The daemon's start-up progress (10..70 name a stage, 99 the product).
    void ShowProgress(int percent);
    // Re-reads the captions and the stage texts.
    void ApplyCaptions(ResModule texts);

    QLabel* LabTitleVorn = nullptr;
    QLabel* LabVersion = nullptr;
    QLabel* LabCopyright = nullptr;
    QLabel* LabStartupStepText = nullptr;
    QProgressBar* LoadProgress = nullptr;
    QPushButton* BtnOK = nullptr;
    QLabel* LabHomepage = nullptr;
    QLabel* LabEMail = nullptr;
    QStringList StageTexts;

  private:
    QString text(std::uint32_t id) const;
    ResModule texts_;
    QString product_;
};

}  // namespace korvane
