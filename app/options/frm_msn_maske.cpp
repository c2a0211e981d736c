/*
 * Copies the record's number and name into the edits when the editor is shown, and back into the
 * record when OK is clicked; what is typed in between stays in the edits. Both directions cast
 * Record() to TJMSNData: without such a record the edits are left as they are and OK merely closes
 * the window. The captions come by WM_LANGUAGECHANGED, for which the constructor registers once
 * the controls exist.
 */
#include "app/options/frm_msn_maske.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/help_wiring.h"
#include "app/options/caption_table.h"
#include "controls/qt_text.h"
#include "foundation/records/msn_records.h"

namespace korvane {
namespace {

constexpr TCaption kMsnMaskeCaptions[] = {
    {"TfrmMSNMaske", 47100}, {"BtnOK", 47101},  {"BtnCancel", 47102},
    {"LabMSN", 47103},       {"LabBez", 47104}, {"BtnHelp", 47105},
};

}  // namespace

TfrmMSNMaske::TfrmMSNMaske(platform::MessageLoop& loop, TLocalize& localize, QWidget* owner)
    : TJDbFrmEditRecord(owner),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmMSNMaske") {
    setObjectName("TfrmMSNMaske");
    auto* layout = new QVBoxLayout(this);
    GroupBoxMsn = new QGroupBox(this);
    GroupBoxMsn->setObjectName("GroupBoxMsn");
    auto* grid = new QGridLayout(GroupBoxMsn);
    LabMSN = new QLabel(GroupBoxMsn);
    LabMSN->setObjectName("LabMSN");
    EditMSN = new QLineEdit(GroupBoxMsn);
    EditMSN->setObjectName("EditMSN");
    // The limit counts before trimming: blanks typed around the number use up some of the 30
    // characters.
    EditMSN->setMaxLength(30);
    LabBez = new QLabel(GroupBoxMsn);
    LabBez->setObjectName("LabBez");
    EditBez = new QLineEdit(GroupBoxMsn);
    EditBez->setObjectName("EditBez");
    EditBez->setMaxLength(60);
    LabMSN->setBuddy(EditMSN);
    LabBez->setBuddy(EditBez);
    grid->addWidget(LabMSN, 0, 0);
    grid->addWidget(EditMSN, 0, 1);
    grid->addWidget(LabBez, 1, 0);
    grid->addWidget(EditBez, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(GroupBoxMsn);
    const TDialogButtons buttons = AddDialogButtons(*this, *layout);
    BtnOK = buttons.OK;
    BtnCancel = buttons.Cancel;
    BtnHelp = buttons.Help;
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    SetHelpContext(this, kHelpOwnNumbers);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContextOf(this)); });
    resize(360, 150);
    // Stays last, because the language message makes handle() caption the controls created above.
    target_.registerWithLanguage(localize_);
}

// The edits are filled here and not in the constructor, which is given no record.
void TfrmMSNMaske::showEvent(QShowEvent* event) {
    if (const auto* msn = dynamic_cast<const TJMSNData*>(Record())) {
        EditMSN->setText(toQString(msn->Msn()));
        EditBez->setText(toQString(msn->Name()));
    }
    EditMSN->setFocus();
    TJDbFrmEditRecord::showEvent(event);
}

void TfrmMSNMaske::BtnOKClick() {
    if (auto* msn = dynamic_cast<TJMSNData*>(Record())) {
        // A blank typed around the number would keep every call from matching it.
        msn->SetMsn(fromQString(EditMSN->text().trimmed()));
        // Unlike the number, the name is stored as typed, blanks included.
        msn->SetName(fromQString(EditBez->text()));
    }
    accept();
}

platform::LResult TfrmMSNMaske::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        ApplyCaptions(*this, kMsnMaskeCaptions,
                      [this](std::uint32_t id) { return LocalizedText(localize_, id); });
    }
    return 0;
}

}  // namespace korvane
