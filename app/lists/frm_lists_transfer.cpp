// The "&Datei" menu's commands: the phone book's export and import as a text file, and the
// journal's export. The file dialogs propose "telefon.txt" and "journal.txt".
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "app/count_texts.h"
#include "app/help_wiring.h"
#include "app/lists/frm_lists.h"
#include "app/lists/journal_export.h"
#include "app/lists/phone_book_transfer.h"
#include "controls/busy_cursor.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

constexpr int kHelpPhoneBook = 30;
constexpr std::uint32_t MSG_NOT_READ = 46170;
constexpr std::uint32_t MSG_NOT_WRITTEN = 46171;

// Qt separates the filters at ";;" and offers the first one initially, so the dialogs list only
// *.txt files until the user switches to all files.
QString fileFilter(bool english) {
    return english ? QStringLiteral("Text files (*.txt);;All files (*)")
                   : QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)");
}

}  // namespace

// The korvane:: prefix is needed: inside the class the member of the same name hides the free
// function that does the writing.
void TfrmLists::ExportPhoneBook() {
    exportFile(QStringLiteral("telefon.txt"), [this](const std::filesystem::path& file) {
        return korvane::ExportPhoneBook(daemon_.Telephony().PhoneBook(), file);
    });
}

void TfrmLists::ExportJournal() {
    exportFile(QStringLiteral("journal.txt"), [this](const std::filesystem::path& file) {
        return korvane::ExportJournal(daemon_.CallLog(), file, daemon_.JournalTextContext());
    });
}

// Shared path of both exports: ask for a name, write, report a failure. An empty name means the
// dialog was cancelled and ends the command silently; a successful export shows nothing either.
// The write function runs before this returns, so the callers' lambdas may capture by reference or
// this.
void TfrmLists::exportFile(
    const QString& proposed,
    const std::function<platform::IoResult(const std::filesystem::path&)>& write) {
    const QString file = AskExportFile(proposed);
    if (file.isEmpty()) {
        return;
    }
    // Declared outside the block, so that the result survives while the busy cursor ends before
    // the message box opens.
    platform::IoResult result;
    {
        const TBusyCursor busy;
        // A path in the file system's own encoding, not in the program's.
        result = write(std::filesystem::path(QFile::encodeName(file).toStdString()));
    }
    if (!result.ok()) {
        ShowMessage(QMessageBox::Critical,
                    Text2(MSG_NOT_WRITTEN, file,
                          toQString(FileFailureReason(localize_.GetResModule(), result))),
                    false);
    }
}

// Once a file is chosen, one message reports the outcome, good or bad. With 3 entries imported and
// 1 shortened it has two paragraphs: the count, then the shortening with the length limit. A file
// that could not be opened adds a last paragraph with its name and the reason.
void TfrmLists::ImportPhoneBook() {
    const QString file = AskImportFile();
    if (file.isEmpty()) {
        return;
    }
    TPhoneBookImport result;
    {
        const TBusyCursor busy;
        result = korvane::ImportPhoneBook(daemon_.Telephony().PhoneBook(),
                                          QFile::encodeName(file).toStdString());
    }
    // An import that brought no entry leaves the lists as they are.
    if (result.Imported > 0) {
        PhoneBookChanged();
    }
    QString text =
        Text1(kImportedEntriesText.For(result.Imported), QString::number(result.Imported));
    if (result.Shortened > 0) {
        text += "\n\n" + Text2(kShortenedEntriesText.For(result.Shortened),
                               QString::number(result.Shortened),
                               QString::number(TJTelefonbuchData::kMaxText));
    }
    if (!result.Opened) {
        text +=
            "\n\n" + Text2(MSG_NOT_READ, file,
                           toQString(FileFailureReason(localize_.GetResModule(), result.Failure)));
    }
    ShowMessage(QMessageBox::Information, text, true);
}

// Pressing Help ends exec() like any other button, so the loop opens the box again after showing
// the help; OK or closing the box leaves it.
void TfrmLists::showMessage(QMessageBox::Icon icon, const QString& text, bool withHelp) {
    RunModal([&] {
        QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
        if (withHelp) {
            box.addButton(QMessageBox::Help);
        }
        while (box.exec() == QMessageBox::Help) {
            ShowHelpContext(kHelpPhoneBook);
        }
    });
}

// Cancelling returns an empty string, which exportFile takes as the end of the command.
QString TfrmLists::askExportFile(const QString& proposed) {
    return RunModal([&] {
        return QFileDialog::getSaveFileName(this, QString(), QDir::home().filePath(proposed),
                                            fileFilter(English()));
    });
}

QString TfrmLists::askImportFile() {
    return RunModal([&] {
        return QFileDialog::getOpenFileName(this, QString(), QDir::homePath(),
                                            fileFilter(English()));
    });
}

}  // namespace korvane
