/*
 * Exports the settings to a file and edits the lock of the user interface: its switch, its
 * password and a list of checkable parts. Captions() must run before Load() or Apply(), because it
 * creates the list items that both of them access by index. Load() copies the options record into
 * the controls and Apply() copies them back, both reaching the list's switches through
 * terminalSwitch(). The export does not depend on Apply(): it writes what the settings store
 * holds, not what the controls show.
 */
#include "app/options/page_advanced.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <array>
#include <exception>

#include "controls/qt_text.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_log_text.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

// The names repeat the object names given in the constructor, with the page itself first. The
// password edit and the list have no row; the list's texts come from MSG_TERMINALOPTIONS instead.
constexpr TCaption kAdvancedCaptions[] = {
    {"TSErweitert", 45221},
    {"GroupBoxSettingsExport", 45222},
    {"LabSettingsExportInfo", 45223},
    {"BtnSettingsExport", 45224},
    {"GroupBoxTerminal", 45225},
    {"LabTerminalInfo", 45226},
    {"miCBTerminalModeEnabled", 45227},
    {"LabTerminalPassword", 45228},
};

constexpr std::uint32_t MSG_TERMINALOPTIONS = 45248;
constexpr std::uint32_t MSG_EXPORTFAILED = 45250;
// Limits both the typing in the edit and the text that Apply() stores.
constexpr int kPasswordLength = 30;
constexpr int kCurrentUser = 1;
// The options record's restriction behind each item of the list (-1: the phone book's
// read-only switch, which the record keeps apart).
constexpr std::array<int, kTerminalOptions> kRestrictionOfItem = {0, 1, 2, 3, 11, 12, 13, -1,
                                                                  4, 5, 6, 7, 8,  9,  10};

}  // namespace

// Builds the controls without captions or values; the list stays empty until Captions() adds its
// items.
TSErweitert::TSErweitert(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSErweitert", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* exportGroup = NewGroup(this, "GroupBoxSettingsExport");
    auto* exportRow = new QHBoxLayout(exportGroup);
    exportRow->addWidget(NewNote(exportGroup, "LabSettingsExportInfo"), 1);
    BtnSettingsExport = NewButton(exportGroup, "BtnSettingsExport");
    BtnSettingsExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    exportRow->addWidget(BtnSettingsExport, 0, Qt::AlignTop);
    page->addWidget(exportGroup);

    QGroupBox* terminal = NewGroup(this, "GroupBoxTerminal");
    auto* rows = new QGridLayout(terminal);
    miCBTerminalModeEnabled = NewCheckBox(terminal, "miCBTerminalModeEnabled");
    rows->addWidget(miCBTerminalModeEnabled, 0, 0, 1, 2);
    QLabel* password = NewLabel(terminal, "LabTerminalPassword");
    EditTerminalPassword = NewEdit(terminal, "EditTerminalPassword", kPasswordLength);
    EditTerminalPassword->setEchoMode(QLineEdit::Password);
    // With a buddy set, a shortcut letter in the label's caption moves the focus to the password
    // edit.
    password->setBuddy(EditTerminalPassword);
    rows->addWidget(password, 1, 0);
    rows->addWidget(EditTerminalPassword, 1, 1);
    rows->addWidget(NewLabel(terminal, "LabTerminalInfo"), 2, 0, 1, 2);
    CLBTerminalModeSettings = new QListWidget(terminal);
    CLBTerminalModeSettings->setObjectName("CLBTerminalModeSettings");
    rows->addWidget(CLBTerminalModeSettings, 3, 0, 1, 2);
    rows->setColumnStretch(1, 1);
    rows->setRowStretch(3, 1);
    page->addWidget(terminal, 1);

    connect(BtnSettingsExport, &QPushButton::clicked, this, [this] { BtnSettingsExportClick(); });
}

std::span<const TCaption> TSErweitert::CaptionTable() const {
    return kAdvancedCaptions;
}

void TSErweitert::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    // One resource text holds the names of the whole list, separated by commas, in the order of
    // kRestrictionOfItem.
    const std::vector<std::string> items = SplitCommaText(fromQString(textOf(MSG_TERMINALOPTIONS)));
    // Items are added on the first call only; a later change of language finds 15 of them and
    // replaces just the texts, so the check marks survive. An item made with the list as its
    // parent inserts itself, which is what lets the loop end.
    while (CLBTerminalModeSettings->count() < kTerminalOptions) {
        auto* item = new QListWidgetItem(CLBTerminalModeSettings);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    for (int i = 0; i < kTerminalOptions; ++i) {
        // A text with fewer than 15 names leaves the remaining items blank instead of reading past
        // the end of the vector.
        CLBTerminalModeSettings->item(i)->setText(
            i < static_cast<int>(items.size()) ? toQString(items[static_cast<std::size_t>(i)])
                                               : QString());
    }
}

// Returns a reference into the options record, so Load() reads and Apply() writes through the same
// mapping. Item 4 leads to TerminalRestrictions[11], item 7 holds -1 and leads to AdrbookReadOnly,
// and item 8 leads to TerminalRestrictions[4]. The item must lie in 0 to 14, as the index is not
// checked.
bool& TSErweitert::terminalSwitch(int item) const {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    const int restriction = kRestrictionOfItem[static_cast<std::size_t>(item)];
    return restriction < 0 ? options.AdrbookReadOnly
                           : options.TerminalRestrictions[static_cast<std::size_t>(restriction)];
}

void TSErweitert::Load() {
    const TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    miCBTerminalModeEnabled->setChecked(options.TerminalMode);
    EditTerminalPassword->setText(toQString(options.TerminalPassword));
    for (int i = 0; i < kTerminalOptions; ++i) {
        CLBTerminalModeSettings->item(i)->setCheckState(terminalSwitch(i) ? Qt::Checked
                                                                          : Qt::Unchecked);
    }
}

void TSErweitert::Apply(TApplyState& state) {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    // Compared before the record is overwritten below. The flag is only ever set here, so a
    // restart asked for elsewhere in the same apply is kept.
    if (options.TerminalMode != miCBTerminalModeEnabled->isChecked()) {
        state.Restart = true;
    }
    options.TerminalMode = miCBTerminalModeEnabled->isChecked();
    options.TerminalPassword = fromQString(EditTerminalPassword->text()).substr(0, kPasswordLength);
    for (int i = 0; i < kTerminalOptions; ++i) {
        terminalSwitch(i) = CLBTerminalModeSettings->item(i)->checkState() == Qt::Checked;
    }
}

void TSErweitert::BtnSettingsExportClick() {
    // The folder is stored as raw file name bytes, hence decodeName; the proposed name is the
    // product's name with ".reg" added.
    const QString start =
        QDir(QFile::decodeName(QByteArray::fromStdString(ctx_.Daemon.DatabaseDir)))
            .filePath(toQString(ctx_.Daemon.Product().Product) + QStringLiteral(".reg"));
    QFileDialog dialog(this, QString(), start, QStringLiteral("REGEDIT4 (*.reg)"));
    dialog.setObjectName("SaveDialogSettingsExport");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "backup" becomes "backup.reg".
    dialog.setDefaultSuffix(QStringLiteral("reg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(start);
    // The result of the export is not needed here, since ExportSettingsTo() reports a failure to
    // the user itself.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        ExportSettingsTo(dialog.selectedFiles().first());
    }
}

// Turns any standard exception from the store into a message box and false, so a failed export
// does not leave the click handler as an exception.
bool TSErweitert::ExportSettingsTo(const QString& fileName) {
    try {
        TEZRegistry& store = ctx_.Store();
        store.ExportKeyToFile(kCurrentUser, ctx_.Daemon.Product().RegistryRoot,
                              QFile::encodeName(fileName).toStdString());
        return true;
    } catch (const std::exception& error) {
        // The reason, worded by UserErrorText, is inserted into the localized failure message.
        QMessageBox::critical(this, window()->windowTitle(),
                              toQString(TComponentEx::ModuleResText(
                                  ctx_.Localize.GetResModule(), MSG_EXPORTFAILED,
                                  UserErrorText(ctx_.Localize.GetResModule(), error))));
        return false;
    }
}

}  // namespace korvane
