#include "app/frm_splash.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/web_links.h"
#include "controls/qt_text.h"
#include "daemon/isdn_daemon.h"

namespace korvane {
namespace {
constexpr int kSteps = 12;  // the steps of the hidden form's start-up
}

TfrmSplash::TfrmSplash(const TProductInfo& product, ResModule texts, bool startupMode,
                       QWidget* parent)
    : QDialog(parent, startupMode ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Dialog),
      texts_(std::move(texts)) {
    setObjectName("TfrmSplash");
    setWindowTitle(text(47800));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto add = [&](const char* name, const QString& value, int points, bool bold) {
        auto* label = new QLabel(value, this);
        label->setObjectName(name);
        QFont f = label->font();
        f.setPointSize(points);
        f.setBold(bold);
        label->setFont(f);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        return label;
    };
    LabProduct = add("LabProduct", toQString(product.Product.empty() ? "Korvane" : product.Product),
                     18, true);
    LabVersion = add("LabVersion", text(47801, product.Version), 9, false);
    LabCopyright = add("LabCopyright", toQString(product.Copyright), 8, false);
    if (startupMode) {
        LabService = add("LabService", text(47804), 8, false);
        Progress = new QProgressBar(this);
        Progress->setObjectName("Progress");
        Progress->setRange(0, kSteps);
        Progress->setTextVisible(false);
        layout->addWidget(Progress);
    } else {
        LabHomepage =
            add("LabHomepage", QString("<a href=\"home\">%1</a>").arg(HomepageUrl()), 8, false);
        connect(LabHomepage, &QLabel::linkActivated, this, [] { OpenHomepage(); });
        LabMail = add("LabMail", QString("<a href=\"mail\">%1</a>").arg(MailAddress()), 8, false);
        connect(LabMail, &QLabel::linkActivated, this, [] { OpenMailLink(); });
        BtnClose = new QPushButton(text(47802), this);
        BtnClose->setObjectName("BtnClose");
        connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(BtnClose, 0, Qt::AlignHCenter);
        Progress = new QProgressBar(this);  // kept for Position(); never shown
        Progress->hide();
    }
    setMinimumWidth(340);
}

QString TfrmSplash::text(std::uint32_t id, const std::string& insert) const {
    return toQString(TComponentEx::ModuleResText(texts_, id, insert));
}

void TfrmSplash::Step() {
    Progress->setValue(std::min(Progress->value() + 1, Progress->maximum()));
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::Fill() {
    Progress->setValue(Progress->maximum());
    repaint();
}

void TfrmSplash::ShowService(const std::string& service) {
    if (LabService != nullptr) {
        LabService->setText(text(47803, service));
        repaint();
    }
}

}  // namespace korvane
