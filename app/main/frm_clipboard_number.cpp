#include "app/main/frm_clipboard_number.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/help_wiring.h"
#include "controls/qt_text.h"

namespace korvane {

TfrmClipboardNumber::TfrmClipboardNumber(platform::MessageLoop& loop, TLocalize& localize,
                                         QWidget* parent)
    : QDialog(parent),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmClipboardNumber") {
    setObjectName("TfrmClipboardNumber");
    auto* layout = new QVBoxLayout(this);
    GroupBoxMain = new QGroupBox(this);
    GroupBoxMain->setObjectName("GroupBoxMain");
    auto* group = new QVBoxLayout(GroupBoxMain);
    MemoClipboard = new QPlainTextEdit(GroupBoxMain);
    MemoClipboard->setObjectName("MemoClipboard");
    MemoClipboard->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoClipboard->installEventFilter(this);
    group->addWidget(MemoClipboard);
    layout->addWidget(GroupBoxMain);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName("BtnCancel");
    BtnHelp = new QPushButton(this);
    BtnHelp->setObjectName("BtnHelp");
    for (QPushButton* b : {BtnOK, BtnCancel, BtnHelp}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        NumberText = MemoClipboard->toPlainText();
        accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetHelpContext(this, kHelpClipboardNumber);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContextOf(this)); });
    resize(420, 200);
    target_.registerWithLanguage(localize_);
}

void TfrmClipboardNumber::showEvent(QShowEvent* event) {
    MemoClipboard->setPlainText(QGuiApplication::clipboard()->text());
    NumberText.clear();
    QDialog::showEvent(event);
}

bool TfrmClipboardNumber::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the memo presses OK; the memo does not take the key.
    if (watched == MemoClipboard && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

platform::LResult TfrmClipboardNumber::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        auto text = [this](std::uint32_t id) {
            return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
        };
        setWindowTitle(text(46300));
        GroupBoxMain->setTitle(text(46301).trimmed());
        BtnOK->setText(text(46303));
        BtnCancel->setText(text(46304));
        BtnHelp->setText(text(46305));
    }
    return 0;
}

}  // namespace korvane
