// TfrmOptionen: the program's options dialog ("Eigenschaften von Korvane"). It edits the
// daemon's settings in place: every page loads its values when the dialog is shown, and "OK"
// or "Übernehmen" applies them, page by page in a fixed order, and stores every setting at
// once. A value typed outside its range, or a folder that is no absolute path or cannot be
// made, is refused with a message that says so, and then nothing is applied. Only what the
// user can edit is checked: a stored value out of range on a control that is disabled or
// out of reach is kept as stored. "Abbrechen" and "Schließen" store nothing.
//
// Mode 0 shows every page with "OK" and "Abbrechen"; mode 1 only the speech processor's page
// with "Übernehmen" and "Schließen".
//
// One subject a file: the frame here, each page in page_*.cpp.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>

#include "app/options/options_page.h"
#include "controls/window_target.h"

namespace korvane {

class TSTelefon;
class TSAudio;
class TSISDN;
class TSCallAccept;
class TSRingIn;
class TSAllgemein;
class TSAb;
class TSConnections;
class TSCapi;
class TSCommunication;
class TSErweitert;
class TThemeManager;

class TfrmOptionen : public QDialog {
  public:
    enum TDialogMode : std::uint8_t { dmOptions = 0, dmSoundProcessor = 1 };

    // `context` names the daemon and the telephone window the dialog edits.
    TfrmOptionen(TOptionsContext context, TThemeManager* themeManager = nullptr,
                 QWidget* owner = nullptr);
    ~TfrmOptionen() override;

    // Set by the caller before showing.
    std::uint8_t DialogMode = dmOptions;

    // Applies every page and stores the settings; false, with nothing applied, when a value
    // is out of its range.
    bool Apply();
    bool Shown() const { return shown_; }
    // True once an apply has taken the pages' values (OK, or "Übernehmen" before
    // "Schließen"): the caller then takes them over although the dialog was closed without OK.
    bool Applied() const { return applied_; }
    // The page of a sheet name ("TSCapi", ...), and the page shown.
    QWidget* Page(const char* name) const;
    void ShowPage(QWidget* page);
    QWidget* ActivePage() const;

    QListWidget* PageList = nullptr;
    QTabWidget* PageControl = nullptr;
    QPushButton* BtnHelp = nullptr;
    QPushButton* BtnSoundClose = nullptr;
    QPushButton* BtnSoundCommit = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnOK = nullptr;

    TSTelefon* PageTelefon = nullptr;
    TSAudio* PageAudio = nullptr;
    TSISDN* PageMsn = nullptr;
    TSCallAccept* PageCallAccept = nullptr;
    TSRingIn* PageRingIn = nullptr;
    TSAllgemein* PageDisplay = nullptr;
    TSAb* PageFiles = nullptr;
    TSConnections* PageConnections = nullptr;
    TSCapi* PageCapi = nullptr;
    TSCommunication* PageCommunication = nullptr;
    TSErweitert* PageAdvanced = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::LResult handle(const platform::Message& message);
    void FormShow();
    void LanguageChanged();
    // The list on the left shows the sheets whose tabs are visible.
    void RebuildPageList();
    // The first value the user can edit that is out of range (or a folder that cannot be
    // taken), told to the user; false then.
    bool ValuesInRange();
    static bool UserCanEdit(const TRangeSpinEdit& spin, const QWidget& page);
    // Stored values out of their range, told once in the trace when the dialog loads.
    void ReportStoredValuesOutOfRange();
    void BtnHelpClick();
    std::vector<TOptionsPage*> pages() const;

    TOptionsContext context_;
    bool shown_ = false;
    bool applied_ = false;
    WindowTarget target_;
};

}  // namespace korvane
