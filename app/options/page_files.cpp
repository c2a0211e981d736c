/*
 * Connects the controls for tape folder, data folder, phone book, file naming and logs to the
 * daemon's fields and options. Load copies the daemon's values into the controls, and ApplyFolders
 * and ApplyRecording copy them back, each for its own share. FolderProblem has to run before
 * ApplyFolders: it creates missing folders and reports what is wrong, while ApplyFolders skips an
 * unusable folder without a word. Paths cross between edits and daemon through one pair of
 * conversions, so both directions use the same encoding.
 */
#include "app/options/page_files.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "audio/codec/lame_interface.h"
#include "controls/listviews/combo_helpers.h"
#include "controls/open_directory_dialog.h"
#include "controls/qt_text.h"
#include "foundation/user_error.h"
#include "platform/base/atomic_file.h"

namespace korvane {
namespace {

// The names match the object names given to the controls in the constructor, with "TSAb" for the
// page itself. CbNamingConventionPrefix stands here twice, once for its label and once for its
// hint. The rows of the naming combo are missing because FillConventions writes them.
constexpr TCaption kFilesCaptions[] = {
    {"TSAb", 45147},
    {"GroupBoxTape", 45148},
    {"LabMessageDir", 45149},
    {"LabMessageNamingConvention", 45151},
    {"CbNamingConventionPrefix", 45152},
    {"CbNamingConventionPrefix", 45153, TCaptionKind::Hint},
    {"CBTapeEnabled", 45154},
    {"CBTapeMP3", 45155},
    {"CBTapeOnlyOneConnection", 45156},
    {"GroupBoxPaths", 45157},
    {"LabWorkgroupPhonebook", 45158},
    {"LabDatabaseDir", 45160},
    {"GroupBoxLogs", 45162},
    {"CBSaveJournalToDisk", 45163},
    {"CBSaveErrorsToDisk", 45164},
};

// The conventions in the order of the combo: text id and stored value.
struct Convention {
    std::uint32_t Text;
    int Value;
};
// A row's position is not its stored value: the first row stores 1 and the third stores 0. Code
// must therefore go by the item's data, never by the combo's index, and a new order here leaves
// saved settings valid.
constexpr Convention kConventions[] = {{45245, 1}, {45247, 3}, {45244, 0}, {45246, 2}};

constexpr std::uint32_t MSG_WORKGROUPNAME = 45251;
constexpr std::uint32_t MSG_FOLDER_NOT_ABSOLUTE = 45253;
constexpr std::uint32_t MSG_FOLDER_NOT_MADE = 45254;
// Has to stay in lower case, because TakeWorkgroupPhonebook compares it with a file name already
// turned to lower case.
constexpr const char* kPhoneBookName = "adrbook.dat";

// Paths are kept in the file system's own encoding, as the daemon uses them (a folder
// with an umlaut is the folder the user sees in every other program).
QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
// Trimming makes an edit that holds only blanks come out empty, which FolderProblem and
// ApplyFolders both treat as nothing entered.
std::string pathOf(const QString& text) {
    return QFile::encodeName(text.trimmed()).toStdString();
}

}  // namespace

TSAb::TSAb(TOptionsContext& context, QWidget* parent) : TOptionsPage("TSAb", context, parent) {
    auto* page = new QVBoxLayout(this);
    QGroupBox* tape = NewGroup(this, "GroupBoxTape");
    auto* tapeRows = new QGridLayout(tape);
    QLabel* messageDir = NewNote(tape, "LabMessageDir");
    EditMessageDir = NewEdit(tape, "EditMessageDir");
    messageDir->setBuddy(EditMessageDir);
    BtnSelectTapeDir = NewBrowseButton(tape, "BtnSelectTapeDir");
    tapeRows->addWidget(messageDir, 0, 0, 1, 3);
    tapeRows->addWidget(EditMessageDir, 1, 0, 1, 2);
    tapeRows->addWidget(BtnSelectTapeDir, 1, 2);
    QLabel* convention = NewLabel(tape, "LabMessageNamingConvention");
    CBMessageNamingConvention = NewCombo(tape, "CBMessageNamingConvention");
    convention->setBuddy(CBMessageNamingConvention);
    CbNamingConventionPrefix = NewCheckBox(tape, "CbNamingConventionPrefix");
    tapeRows->addWidget(convention, 2, 0);
    tapeRows->addWidget(CBMessageNamingConvention, 2, 1);
    tapeRows->addWidget(CbNamingConventionPrefix, 2, 2);
    CBTapeEnabled = NewCheckBox(tape, "CBTapeEnabled");
    CBTapeMP3 = NewCheckBox(tape, "CBTapeMP3");
    CBTapeOnlyOneConnection = NewCheckBox(tape, "CBTapeOnlyOneConnection");
    tapeRows->addWidget(CBTapeEnabled, 3, 0, 1, 3);
    tapeRows->addWidget(CBTapeMP3, 4, 0, 1, 3);
    tapeRows->addWidget(CBTapeOnlyOneConnection, 5, 0, 1, 3);
    tapeRows->setColumnStretch(1, 1);
    page->addWidget(tape);

    QGroupBox* paths = NewGroup(this, "GroupBoxPaths");
    auto* pathRows = new QGridLayout(paths);
    QLabel* workgroup = NewNote(paths, "LabWorkgroupPhonebook");
    EditWorkgroupPhonebook = NewEdit(paths, "EditWorkgroupPhonebook");
    workgroup->setBuddy(EditWorkgroupPhonebook);
    BtnSelectWorkgroupPhonebook = NewBrowseButton(paths, "BtnSelectWorkgroupPhonebook");
    pathRows->addWidget(workgroup, 0, 0, 1, 2);
    pathRows->addWidget(EditWorkgroupPhonebook, 1, 0);
    pathRows->addWidget(BtnSelectWorkgroupPhonebook, 1, 1);
    QLabel* database = NewNote(paths, "LabDatabaseDir");
    EditDatabaseDir = NewEdit(paths, "EditDatabaseDir");
    database->setBuddy(EditDatabaseDir);
    BtnSelectDBDirDir = NewBrowseButton(paths, "BtnSelectDBDirDir");
    pathRows->addWidget(database, 2, 0, 1, 2);
    pathRows->addWidget(EditDatabaseDir, 3, 0);
    pathRows->addWidget(BtnSelectDBDirDir, 3, 1);
    page->addWidget(paths);

    QGroupBox* logs = NewGroup(this, "GroupBoxLogs");
    auto* logRows = new QVBoxLayout(logs);
    CBSaveJournalToDisk = NewCheckBox(logs, "CBSaveJournalToDisk");
    CBSaveErrorsToDisk = NewCheckBox(logs, "CBSaveErrorsToDisk");
    logRows->addWidget(CBSaveJournalToDisk);
    logRows->addWidget(CBSaveErrorsToDisk);
    page->addWidget(logs);
    page->addStretch();

    // The clicked signal comes from the user only, not from setChecked, so Load has to call the
    // handler itself.
    connect(CBTapeEnabled, &QCheckBox::clicked, this, [this] { CBTapeEnabledClick(); });
    connect(BtnSelectTapeDir, &QPushButton::clicked, this,
            [this] { SelectFolder(EditMessageDir); });
    connect(BtnSelectDBDirDir, &QPushButton::clicked, this,
            [this] { SelectFolder(EditDatabaseDir); });
    connect(BtnSelectWorkgroupPhonebook, &QPushButton::clicked, this,
            [this] { BtnSelectWorkgroupPhonebookClick(); });
}

std::span<const TCaption> TSAb::CaptionTable() const {
    return kFilesCaptions;
}

// The base class handles the caption table; the combo's rows depend on the language too and are
// rebuilt afterwards.
void TSAb::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    FillConventions(textOf);
}

// Clearing the combo loses the selection, so the chosen value is read first and looked up again
// among the new rows. A change of language thus keeps a choice the user has not applied yet. The
// start value -1 matches no row, as the conventions use 0 to 3.
void TSAb::FillConventions(const TTextOf& textOf) {
    int chosen = -1;
    GetSelectedItemObject(*CBMessageNamingConvention, chosen);
    CBMessageNamingConvention->clear();
    for (const Convention& c : kConventions) {
        CBMessageNamingConvention->addItem(textOf(c.Text), c.Value);
    }
    SelectItemByObject(*CBMessageNamingConvention, chosen);
}

void TSAb::Load() {
    const TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    EditMessageDir->setText(pathText(ctx_.Daemon.MessageDir));
    EditDatabaseDir->setText(pathText(ctx_.Daemon.DatabaseDir));
    CBSaveJournalToDisk->setChecked(options.JournalToDisk);
    CBSaveErrorsToDisk->setChecked(options.ErrorsToDisk);
    // Without rows there would be nothing to select below, so they are filled here if Captions has
    // not run yet. Rows already present are kept.
    if (CBMessageNamingConvention->count() == 0) {
        FillConventions([this](std::uint32_t id) { return ctx_.Text(id); });
    }
    // Selects by stored value: a NamingConvention of 0 picks the third row, not the first.
    SelectItemByObject(*CBMessageNamingConvention, options.NamingConvention);
    CbNamingConventionPrefix->setChecked(options.NamePrefix);
    EditWorkgroupPhonebook->setText(pathText(ctx_.Daemon.WorkgroupAddressFile));
    CBTapeEnabled->setChecked(options.RecordingSwitch);
    CBTapeMP3->setChecked(ctx_.Daemon.TapeLameMp3Encoding);
    CBTapeOnlyOneConnection->setChecked(options.RecordOneConnection);
    // Brings the enabled state of the dependent boxes in line with the values just loaded.
    CBTapeEnabledClick();
}

QString TSAb::message(std::uint32_t id, const QString& insert1, const QString& insert2) const {
    return toQString(TComponentEx::ModuleResText(ctx_.Localize.GetResModule(), id,
                                                 fromQString(insert1), fromQString(insert2)));
}

// Checks the message folder first, then the data folder, and stops at the first problem. Because
// folders are created along the way, the message folder may already exist on disk when the data
// folder is refused. The daemon's own values stay untouched here.
QString TSAb::FolderProblem(QLineEdit*& wrong) {
    for (QLineEdit* edit : {EditMessageDir, EditDatabaseDir}) {
        const std::string typed = pathOf(edit->text());
        if (typed.empty()) {
            continue;
        }
        // Set before the tests, so every error return below already names the edit at fault; it is
        // reset to null only when both folders pass.
        wrong = edit;
        // A relative folder would lie wherever the program happened to be started, and the
        // next start refuses it.
        if (typed.front() != '/') {
            // Only the first character counts, and a tilde is not expanded: "Tapes" and "~/Tapes"
            // both end here, "/home/Tapes" goes on.
            return message(MSG_FOLDER_NOT_ABSOLUTE, edit->text().trimmed());
        }
        // Made now, private to the user, as every folder of the data; then taken by the
        // apply.
        const platform::IoResult made = platform::createFolders(typed);
        // With an error code passed in, is_directory returns false on a failed lookup instead of
        // throwing.
        std::error_code error;
        if (!made.ok() || !std::filesystem::is_directory(typed, error)) {
            const ResModule language = ctx_.Localize.GetResModule();
            // Two cases need different reasons. If creation failed, its own result explains why;
            // if it reported success but the path is still no directory, there is no error to
            // quote and ENOTDIR supplies the text.
            const std::string why =
                made.ok() ? SystemErrorText(language, ENOTDIR) : FileFailureReason(language, made);
            return message(MSG_FOLDER_NOT_MADE, edit->text().trimmed(), toQString(why));
        }
    }
    wrong = nullptr;
    return {};
}

// A folder that is empty, relative or not an existing directory leaves the daemon's previous value
// in place, so emptying an edit does not clear the setting. The two folders are judged separately,
// and one can be taken while the other is not.
void TSAb::ApplyFolders() {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    for (const auto& [edit, folder] : {std::pair{EditMessageDir, &ctx_.Daemon.MessageDir},
                                       std::pair{EditDatabaseDir, &ctx_.Daemon.DatabaseDir}}) {
        const std::string typed = pathOf(edit->text());
        std::error_code error;
        if (!typed.empty() && typed.front() == '/' && std::filesystem::is_directory(typed, error)) {
            *folder = typed;
        }
    }
    options.JournalToDisk = CBSaveJournalToDisk->isChecked();
    options.ErrorsToDisk = CBSaveErrorsToDisk->isChecked();
    int convention = 0;
    // Without a selected row the stored convention must stay as it is; writing the initial 0 would
    // look like a real choice, since 0 is one of the conventions.
    if (GetSelectedItemObject(*CBMessageNamingConvention, convention)) {
        options.NamingConvention = static_cast<std::uint8_t>(convention);
    }
    options.NamePrefix = CbNamingConventionPrefix->isChecked();
}

// Unlike the folders, the phone book path is stored unchecked, even when empty, so clearing the
// edit clears the setting.
void TSAb::ApplyRecording() {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    ctx_.Daemon.WorkgroupAddressFile = pathOf(EditWorkgroupPhonebook->text());
    options.RecordingSwitch = CBTapeEnabled->isChecked();
    ctx_.Daemon.TapeLameMp3Encoding = CBTapeMP3->isChecked();
    // The engine has a flag of its own beside the daemon's field that Load reads; both are set
    // together so that they agree.
    ctx_.Daemon.Engine().UseMp3 = CBTapeMP3->isChecked();
    options.RecordOneConnection = CBTapeOnlyOneConnection->isChecked();
}

// Disabling a box does not remove its tick, so ApplyRecording still stores the earlier choice, and
// it shows again once the box is enabled. The MP3 box depends on the encoder alone, not on whether
// recording is on.
void TSAb::CBTapeEnabledClick() {
    CBTapeOnlyOneConnection->setEnabled(CBTapeEnabled->isChecked());
    CBTapeMP3->setEnabled(LameEncoderAvailable());
}

// Cancelling leaves the edit as it was. The chosen folder only lands in the edit; the daemon gets
// it with ApplyFolders.
void TSAb::SelectFolder(QLineEdit* edit) {
    TOpenDirectoryDialog dialog(this);
    if (dialog.Execute()) {
        edit->setText(QFile::decodeName(QByteArray::fromStdString(dialog.DirectoryName)));
    }
}

void TSAb::BtnSelectWorkgroupPhonebookClick() {
    // The dialog starts at the path now in the edit and returns an empty string when cancelled,
    // which keeps the old entry.
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), EditWorkgroupPhonebook->text(),
                                     QStringLiteral("adrbook.dat (adrbook.dat)"));
    if (!chosen.isEmpty()) {
        TakeWorkgroupPhonebook(chosen);
    }
}

// The comparison covers the last part of the path and ignores case: "/srv/AdrBook.dat" passes
// quietly, "/srv/list.dat" brings the warning. Either way the path goes into the edit.
void TSAb::TakeWorkgroupPhonebook(const QString& chosen) {
    if (QFileInfo(chosen).fileName().toLower() != kPhoneBookName) {
        QMessageBox::warning(this, QStringLiteral("Korvane"), ctx_.Text(MSG_WORKGROUPNAME),
                             QMessageBox::Ok);
    }
    EditWorkgroupPhonebook->setText(chosen);
}

}  // namespace korvane
