// The "Dateien/Verzeichnisse" page (TSAb): where recordings go and how their files are named,
// recording on or off (and as MP3, and for one call only), the data folder and the
// workgroup's phone book, and the immediate text logs of calls and errors. Folders and
// files are kept as typed, in the file system's encoding: a Linux path is not the same in
// other letters.
#pragma once

#include "app/options/options_page.h"

namespace korvane {

class TSAb : public TOptionsPage {
  public:
    TSAb(TOptionsContext& context, QWidget* parent);

    void Load();
    // Why a folder typed cannot be taken (it is no absolute path, or it cannot be made,
    // with the reason), with `wrong` its edit; empty when both can. A folder that is
    // missing is made here, with mode 0700, so that the apply takes it.
    QString FolderProblem(QLineEdit*& wrong);
    // The two folders (each only when its edit is not empty: created with its parents and
    // taken only when it then exists), log switches, the naming convention and prefix.
    void ApplyFolders();
    // Workgroup phone book, recording on or off, MP3, one call only.
    void ApplyRecording();
    // "One call only" needs recording on; MP3 needs the encoder library.
    void CBTapeEnabledClick();
    // A folder button: the folder browser, and the chosen folder into the button's edit.
    void SelectFolder(QLineEdit* edit);
    // Asks for the workgroup's phone book; a file not named "adrbook.dat" is taken after a
    // warning.
    void BtnSelectWorkgroupPhonebookClick();
    void TakeWorkgroupPhonebook(const QString& chosen);

    QLineEdit* EditMessageDir = nullptr;
    QPushButton* BtnSelectTapeDir = nullptr;
    QComboBox* CBMessageNamingConvention = nullptr;
    QCheckBox* CbNamingConventionPrefix = nullptr;
    QCheckBox* CBTapeEnabled = nullptr;
    QCheckBox* CBTapeMP3 = nullptr;
    QCheckBox* CBTapeOnlyOneConnection = nullptr;
    QLineEdit* EditWorkgroupPhonebook = nullptr;
    QPushButton* BtnSelectWorkgroupPhonebook = nullptr;
    QLineEdit* EditDatabaseDir = nullptr;
    QPushButton* BtnSelectDBDirDir = nullptr;
    QCheckBox* CBSaveJournalToDisk = nullptr;
    QCheckBox* CBSaveErrorsToDisk = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    void FillConventions(const TTextOf& textOf);
    QString message(std::uint32_t id, const QString& insert1, const QString& insert2 = {}) const;
};

}  // namespace korvane
