#include "app/frm_splash.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/web_links.h"
#include "controls/busy_cursor.h"
#include "controls/qt_text.h"
#include "daemon/isdn_daemon.h"
#include "korvane_version.h"

namespace korvane {
namespace {

constexpr int kSteps = 8;
constexpr std::uint32_t kTitle = 47801, kHomepage = 47802, kMail = 47803, kClose = 47807,
                        kStages = 47809;

QLabel* addLabel(QWidget* form, QVBoxLayout* layout, const char* name, int points, bool bold) {
    auto* label = new QLabel(form);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    return label;
}

}  // namespace

TfrmSplash::TfrmSplash(const TProductInfo& product, ResModule texts, bool startupMode,
                       QWidget* parent, const Clock& clock)
    : QDialog(parent, startupMode ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Dialog),
      texts_(std::move(texts)),
      product_(toQString(product.Product)),
      startupMode_(startupMode),
      clock_(clock) {
    setObjectName("TfrmSplash");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    LabTitleVorn = addLabel(this, layout, "LabTitleVorn", 18, true);
    LabVersion = addLabel(this, layout, "LabVersion", 9, false);
    LabCopyright = addLabel(this, layout, "LabCopyright", 8, false);
    LabStartupStepText = addLabel(this, layout, "LabStartupStepText", 8, false);
    LabStartupStepText->setTextFormat(Qt::PlainText);
    LoadProgress = new QProgressBar(this);
    LoadProgress->setObjectName("LoadProgress");
    LoadProgress->setRange(0, kSteps);
    LoadProgress->setTextVisible(false);
    // The animation sits beside the progress bar; its place is kept while it waits, so
    // that nothing moves when it appears.
    AnimateWait = new TAnimateWait(clock_, this);
    QSizePolicy keepPlace = AnimateWait->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(startupMode);
    AnimateWait->setSizePolicy(keepPlace);
    AnimateWait->hide();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(LoadProgress, 1, Qt::AlignVCenter);
    progressRow->addWidget(AnimateWait, 0, Qt::AlignVCenter);
    layout->addLayout(progressRow);
    TimerAppStart.setInterval(kAnimationDelayMs);
    connect(&TimerAppStart, &QTimer::timeout, this, [this] { TimerAppStartTimer(); });
    LabHomepage = addLabel(this, layout, "LabHomepage", 8, false);
    connect(LabHomepage, &QLabel::linkActivated, this, [] { OpenHomepage(); });
    LabEMail = addLabel(this, layout, "LabEMail", 8, false);
    connect(LabEMail, &QLabel::linkActivated, this, [] { OpenMailLink(); });
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName("BtnOK");
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(BtnOK, 0, Qt::AlignHCenter);
    // The stage line and progress only while starting; the close button and links only in
    // the About box.
    LabStartupStepText->setVisible(startupMode);
    LoadProgress->setVisible(startupMode);
    for (QWidget* w : std::initializer_list<QWidget*>{LabHomepage, LabEMail, BtnOK}) {
        w->setVisible(!startupMode);
    }
    LabTitleVorn->setText(product_.isEmpty() ? QString(KORVANE_PRODUCT_NAME) : product_);
    LabCopyright->setText(toQString(product.Copyright));
    LabVersion->setText(QString("Version %1 (%2.%3 Rel. %4 Build %5)")
                            .arg(toQString(product.Version))
                            .arg(KORVANE_VERSION_MAJOR)
                            .arg(KORVANE_VERSION_MINOR)
                            .arg(KORVANE_VERSION_RELEASE)
                            .arg(KORVANE_VERSION_BUILD));
    setMinimumWidth(360);
    ApplyCaptions(texts_);
}

TfrmSplash::~TfrmSplash() {
    if (busyCursor_) {
        SetBusyCursor(false);
    }
}

void TfrmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!startupMode_ || busyCursor_) {
        return;
    }
    SetBusyCursor(true);
    busyCursor_ = true;
    shownAt_ = clock_.nowMs();
    TimerAppStart.start();
}

// The timer stays on; its later ticks find the animation playing.
void TfrmSplash::TimerAppStartTimer() {
    if (!AnimateWait->Active()) {
        AnimateWait->show();
        AnimateWait->Play();
    }
}

void TfrmSplash::startAnimationWhenDue() {
    if (busyCursor_ && clock_.nowMs() - shownAt_ >= static_cast<Millis>(kAnimationDelayMs)) {
        TimerAppStartTimer();
    }
}

QString TfrmSplash::text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(texts_, id));
}

void TfrmSplash::ApplyCaptions(ResModule texts) {
    texts_ = std::move(texts);
    setWindowTitle(text(kTitle));
    LabHomepage->setText(QString("<a href=\"home\">%1</a>").arg(text(kHomepage).toHtmlEscaped()));
    LabEMail->setText(QString("<a href=\"mail\">%1</a>").arg(text(kMail).toHtmlEscaped()));
    BtnOK->setText(text(kClose));
    // Eight comma-separated quoted items.
    StageTexts.clear();
    const QRegularExpression item("\"([^\"]*)\"");
    for (auto it = item.globalMatch(text(kStages)); it.hasNext();) {
        StageTexts << it.next().captured(1);
    }
}

void TfrmSplash::Step() {
    LoadProgress->setValue(std::min(LoadProgress->value() + 1, LoadProgress->maximum()));
    startAnimationWhenDue();
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::Fill() {
    LoadProgress->setValue(LoadProgress->maximum());
    repaint();
}

void TfrmSplash::ShowProgress(int percent) {
    startAnimationWhenDue();
    if (AnimateWait->Active()) {
        AnimateWait->repaint();  // the frame of this moment, while the start keeps the thread
    }
    if (StageTexts.size() < kSteps) {
        LabStartupStepText->clear();
        LabStartupStepText->repaint();
        return;
    }
    QString stage;
    if (percent >= 10 && percent <= 70 && percent % 10 == 0) {
        stage = StageTexts.at(percent / 10);
    } else if (percent == 99) {
        stage = product_;
    }
    if (!stage.isEmpty()) {
        LabStartupStepText->setText(StageTexts.at(0) + " " + stage);
    }
    LabStartupStepText->repaint();
}

}  // namespace korvane
