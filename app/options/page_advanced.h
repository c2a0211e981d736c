// The "Erweitert" page (TSErweitert): the export of every setting as a REGEDIT4 file, and the
// user-interface lock (terminal mode): a master user's password and the fifteen parts of the
// program that the lock hides or makes read-only.
#pragma once

#include <QListWidget>

#include "app/options/options_page.h"

namespace korvane {

// The number of switches of the user-interface lock.
inline constexpr int kTerminalOptions = 15;

class TSErweitert : public TOptionsPage {
  public:
    TSErweitert(TOptionsContext& context, QWidget* parent);

    void Load();
    // The lock's switch (a change needs a restart), password (at most 30 characters) and
    // the fifteen switches.
    void Apply(TApplyState& state);
    // Asks for a file (in the data folder, "Korvane 2.reg") and exports the settings to it.
    void BtnSettingsExportClick();
    // Writes the settings key as a REGEDIT4 file; false, after telling the user why, when
    // the file cannot be written.
    bool ExportSettingsTo(const QString& fileName);

    QPushButton* BtnSettingsExport = nullptr;
    QCheckBox* miCBTerminalModeEnabled = nullptr;
    QLineEdit* EditTerminalPassword = nullptr;
    QListWidget* CLBTerminalModeSettings = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    // Item i's switch in the options record.
    bool& terminalSwitch(int item) const;
};

}  // namespace korvane
