/*
 * Fills a small dialog's memo with the clipboard's text whenever it is shown and copies the memo's
 * content into NumberText when OK is clicked. The event filter watches two children: Enter in the
 * memo becomes a click on OK, and a resize or font change of the group box moves the icon inside
 * its title. Captions are not set while the controls are built; they arrive through handle() with
 * the language message, which places the icon again because its room depends on the title.
 */
#include "app/main/frm_clipboard_number.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialog_buttons.h"
#include "app/help_wiring.h"
#include "app/main/glyph_resources.h"
#include "controls/qt_text.h"

namespace korvane {
namespace {

constexpr QSize kDialIconSource{24, 24};  // drawn larger and scaled down to the title

}  // namespace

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
    GroupBoxMain->installEventFilter(this);  // the icon follows the title
    ImageDialIcon = new QLabel(GroupBoxMain);
    ImageDialIcon->setObjectName("ImageDialIcon");
    ImageDialIcon->setAttribute(Qt::WA_TranslucentBackground);
    // The pixmap stretches to the label's geometry, so placeDialIcon() sets the icon's size
    // through setGeometry() alone.
    ImageDialIcon->setScaledContents(true);
    ImageDialIcon->setPixmap(GlyphResource("BTN_DIAL1").pixmap(kDialIconSource));
    auto* group = new QVBoxLayout(GroupBoxMain);
    MemoClipboard = new QPlainTextEdit(GroupBoxMain);
    MemoClipboard->setObjectName("MemoClipboard");
    MemoClipboard->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoClipboard->installEventFilter(this);
    group->addWidget(MemoClipboard);
    layout->addWidget(GroupBoxMain);
    const TDialogButtons buttons = AddDialogButtons(*this, *layout);
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        // Copied before accept(), so the text is in place when the dialog reports its result. It
        // is taken as it stands, line breaks and blanks included.
        NumberText = MemoClipboard->toPlainText();
        accept();
    });
    SetHelpContext(this, kHelpClipboardNumber);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContextOf(this)); });
    resize(420, 200);
    // Comes last, when the group box, icon and buttons that handle() writes to exist.
    target_.registerWithLanguage(localize_);
}

// Each show event discards earlier edits in the memo and the text accepted before, so a cancelled
// dialog leaves NumberText empty.
void TfrmClipboardNumber::showEvent(QShowEvent* event) {
    MemoClipboard->setPlainText(QGuiApplication::clipboard()->text());
    NumberText.clear();
    QDialog::showEvent(event);
}

void TfrmClipboardNumber::placeDialIcon() {
    QStyleOptionGroupBox option;
    option.initFrom(GroupBoxMain);
    option.text = GroupBoxMain->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = GroupBoxMain->style()->subControlRect(
        QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, GroupBoxMain);
    // The blanks the title begins with are the icon's room; it is as high as the title's text.
    const QString& text = option.text;
    const int blanks = static_cast<int>(text.size() - QStringView(text).trimmed().size());
    const QFontMetrics metrics(GroupBoxMain->font());
    const int room = metrics.horizontalAdvance(QString(blanks, ' '));
    // The icon is a square with at least one pixel free on either side. With a text height of 16
    // and blanks 24 wide, side is 16 and the icon starts 4 pixels into the title; without blanks,
    // side is -2 and the icon is hidden.
    const int side = std::min(metrics.height(), room - 2);
    ImageDialIcon->setVisible(side > 0);
    ImageDialIcon->setGeometry(title.left() + (room - side) / 2,
                               title.top() + (title.height() - side) / 2, side, side);
    ImageDialIcon->raise();
}

bool TfrmClipboardNumber::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GroupBoxMain &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        placeDialIcon();
    }
    // Enter in the memo presses OK; the memo does not take the key.
    if (watched == MemoClipboard && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter. Modifiers are
        // not looked at, so Shift+Enter accepts too.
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
        // The title's leading blanks leave room for the dial icon.
        GroupBoxMain->setTitle(text(46301));
        // A new title need not resize the group box, so the event filter alone could leave the
        // icon placed for the old blanks.
        placeDialIcon();
        BtnOK->setText(text(46303));
        BtnCancel->setText(text(46304));
        BtnHelp->setText(text(46305));
    }
    return 0;
}

}  // namespace korvane
