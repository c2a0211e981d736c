// TfrmSplash: the start-up screen with its progress bar, the stage the daemon is starting,
// the busy cursor and, once the start has taken 5 seconds, a small waiting animation; and
// the About box (product, version, copyright, a close button and the links to the maker's
// home page and mail address).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "app/wait_animation.h"
#include "foundation/string_table.h"
#include "platform/base/clock.h"

namespace korvane {

struct TProductInfo;

class TfrmSplash : public QDialog {
  public:
    // `clock` tells how long the start-up has taken (the window thread may be too busy
    // starting for the timer to run).
    TfrmSplash(const TProductInfo& product, ResModule texts, bool startupMode,
               QWidget* parent = nullptr, const Clock& clock = steadyClock());
    ~TfrmSplash() override;

    // Start-up mode: advances the progress bar by one step and repaints at once.
    void Step();
    void Fill();
    // The daemon's start-up progress (10..70 name a stage, 99 the product).
    void ShowProgress(int percent);
    // Start-up mode: 5 seconds after the splash was shown the waiting animation starts.
    static constexpr int kAnimationDelayMs = 5000;
    QTimer TimerAppStart;
    void TimerAppStartTimer();
    TAnimateWait* AnimateWait = nullptr;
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

  protected:
    void showEvent(QShowEvent* event) override;
    // The drawn background ("SPLASH").
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text(std::uint32_t id) const;
    // Starts the animation when the start-up has lasted long enough, also where the timer
    // could not run because the start kept the window thread busy.
    void startAnimationWhenDue();
    ResModule texts_;
    QString product_;
    bool startupMode_;
    const Clock& clock_;
    bool busyCursor_ = false;
    Millis shownAt_ = 0;
};

}  // namespace korvane
