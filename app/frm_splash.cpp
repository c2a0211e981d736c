#include "app/frm_splash.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/help_wiring.h"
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

// The size of the form; it grows where a language's texts need more room.
constexpr QSize kFormSize{314, 192};
// The colours of the drawn background ("SPLASH"): a blue band for the title and the
// version in white, a light one below for the rest in black, a thin line between them.
const QColor kBandTop{0x1C, 0x3F, 0x78};
const QColor kBandBottom{0x2F, 0x6E, 0xB5};
const QColor kAccent{0xF0, 0xA0, 0x30};
const QColor kLight{0xF4, 0xF6, 0xFA};

QLabel* addLabel(QWidget* form, QVBoxLayout* layout, const char* name, int points, bool bold,
                 const QColor& ink) {
    auto* label = new QLabel(form);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    layout->addWidget(label);
    return label;
}

// The background: the blue band down to `split`, with sound waves coming from its right,
// the light band below it, and a dark edge, so that the borderless form stands out.
void paintBackground(QPainter& p, const QRect& area, int split) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(area.left(), area.top(), area.width(), split - area.top());
    QLinearGradient blue(band.topLeft(), band.bottomRight());
    blue.setColorAt(0, kBandTop);
    blue.setColorAt(1, kBandBottom);
    p.fillRect(band, blue);
    QColor wave = Qt::white;
    wave.setAlphaF(0.10f);
    p.setPen(QPen(wave, 6, Qt::SolidLine, Qt::RoundCap));
    const QPointF source(area.right() + 10, band.center().y());
    for (int ring = 1; ring <= 4; ++ring) {
        const qreal r = 18.0 * ring;
        p.drawArc(QRectF(source.x() - r, source.y() - r, 2 * r, 2 * r), 135 * 16, 90 * 16);
    }
    p.fillRect(QRectF(area.left(), split, area.width(), area.bottom() - split + 1), kLight);
    p.fillRect(QRectF(area.left(), split - 1, area.width(), 2), kAccent);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kBandTop);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));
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
    SetHelpContext(this, kHelpContents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    LabTitleVorn = addLabel(this, layout, "LabTitleVorn", 18, true, Qt::white);
    LabVersion = addLabel(this, layout, "LabVersion", 9, false, Qt::white);
    // The light band begins here.
    layout->addSpacing(14);
    LabCopyright = addLabel(this, layout, "LabCopyright", 8, false, Qt::black);
    LabStartupStepText = addLabel(this, layout, "LabStartupStepText", 8, false, Qt::black);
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
    LabHomepage = addLabel(this, layout, "LabHomepage", 8, false, Qt::black);
    connect(LabHomepage, &QLabel::linkActivated, this, [] { OpenHomepage(); });
    LabEMail = addLabel(this, layout, "LabEMail", 8, false, Qt::black);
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
    setMinimumSize(kFormSize);
    ApplyCaptions(texts_);
}

TfrmSplash::~TfrmSplash() {
    if (busyCursor_) {
        SetBusyCursor(false);
    }
}

void TfrmSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Half-way between the version line and the copyright line.
    const int split = (LabVersion->geometry().bottom() + LabCopyright->geometry().top()) / 2;
    paintBackground(painter, rect(), split);
}

void TfrmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen; the About box stands over the window that opened it.
    if (parentWidget() == nullptr && !event->spontaneous()) {
        if (const QScreen* shown = screen()) {
            adjustSize();
            move(shown->availableGeometry().center() - rect().center());
        }
    }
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
