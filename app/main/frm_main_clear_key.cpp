// The clear key of the telephone window: a press takes the number's last character away;
// held for 1.4 seconds it empties the number.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/main/frm_main.h"

namespace korvane {
namespace {

constexpr int kHoldToClearMs = 1400;

}  // namespace

void TfrmMain::setupClearKey() {
    TimerBtnKeyClear = new QTimer(this);
    TimerBtnKeyClear->setObjectName("TimerBtnKeyClear");
    connect(TimerBtnKeyClear, &QTimer::timeout, this, [this] { TimerBtnKeyClearTimer(); });
    // The press has already run the clear command (the key acts on pressing).
    connect(BtnKeyClear, &QPushButton::pressed, this, [this] {
        if (JCBNr->isEnabled()) {
            TimerBtnKeyClear->start(kHoldToClearMs);
        }
    });
    connect(BtnKeyClear, &QPushButton::released, TimerBtnKeyClear, &QTimer::stop);
}

void TfrmMain::TimerBtnKeyClearTimer() {
    if (JCBNr->isEnabled()) {
        JCBNr->setEditText(QString());
        numberFromCall_ = false;
    }
    TimerBtnKeyClear->stop();
}

}  // namespace korvane
