// TfrmCheckUpdate: the window "Suche nach Programm-Update". It fetches the maker's version
// history over HTTP (THTTPGet, in its worker thread), finds the newest version between ">>>"
// and "<<<", compares it with the running program's version and shows the history; when the
// server has a newer version it offers the download, which the browser fetches.
//
// The server's answer is read up to 1 MB (the history is far smaller): a longer one is an
// HTTP failure that says so, and nothing of it is held or shown.
//
// States: 0 no HTTP library, 1 ready, 2 loading, 3 aborted (waiting for the request to end),
// 4 HTTP failure, 5 no version in the text, 6 the installed version is current, 7 a newer
// version is on the server. The window cannot close while loading: a close aborts the
// request and the window goes once the request has ended.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/http_get.h"
#include "controls/window_target.h"

namespace korvane {

// Posted by the window to itself at creation: starts the request.
inline constexpr std::uint32_t WM_CHECKUPDATE_START = 0x6B88;

class TfrmCheckUpdate : public QDialog {
  public:
    enum TCheckState : std::uint8_t {
        csNoHttpLibrary = 0,
        csReady = 1,
        csLoading = 2,
        csAborted = 3,
        csHttpError = 4,
        csInvalidData = 5,
        csMostCurrent = 6,
        csNewerAvailable = 7,
    };
    struct Settings {
        QString Url;              // the history text's address
        std::string FileVersion;  // the running program's version
        bool HttpAvailable = true;
    };
    // The address from HistoryFileUrl, the program's version, the HTTP library's presence.
    static Settings ProgramSettings();

    TfrmCheckUpdate(platform::MessageLoop& loop, TLocalize& localize, Settings settings,
                    QWidget* parent = nullptr);
    ~TfrmCheckUpdate() override;

    TCheckState State() const { return state_; }
    const std::string& HistoryText() const { return history_; }
    const std::string& ServerVersion() const { return serverVersion_; }
    std::string InstalledVersion() const { return "Korvane " + settings_.FileVersion; }

    // A close that a running request refuses aborts it instead.
    void done(int result) override;

    QWidget* PanelMain = nullptr;
    QLabel* ImgSuccess = nullptr;
    QLabel* ImgError = nullptr;
    QProgressBar* AnimateDownload = nullptr;
    QLabel* LabWininetUnavailable = nullptr;
    QLabel* LabReady = nullptr;
    QLabel* LabDownload = nullptr;
    QLabel* LabAborted = nullptr;
    QLabel* LabError = nullptr;
    // Under LabError when the server's answer was longer than a history can be.
    QLabel* LabTooLarge = nullptr;
    QLabel* LabDownloadError = nullptr;
    QLabel* LabSuccess = nullptr;
    QLabel* LabKVVerMostCurrent = nullptr;
    QLabel* LabKVVerNewAvailable = nullptr;
    QPushButton* BtnClose = nullptr;
    QWidget* PanelVersion = nullptr;
    QLabel* LabCaptionInstalledVer = nullptr;
    QLabel* LabInstalledVer = nullptr;
    QLabel* LabCaptionServerVer = nullptr;
    QLabel* LabServerVer = nullptr;
    QWidget* PanelNewVersionAvailable = nullptr;
    QPushButton* BtnDownload = nullptr;
    QLabel* LabHistory = nullptr;
    QPlainTextEdit* MemoHistory = nullptr;

  private:
    platform::LResult handle(const platform::Message& message);
    void buildControls();
    void StartCheck();
    void AbortCheck();
    void HTTPDoneString(const std::string& text);
    void HTTPError();
    void UpdateDisplay();

    TLocalize& localize_;
    Settings settings_;
    TCheckState state_ = csReady;
    std::string history_;
    std::string serverVersion_;
    QSize loadedSize_;
    bool closing_ = false;   // the request ended after an abort: the window may go
    bool tooLarge_ = false;  // the last failure was an answer longer than the cap
    std::unique_ptr<THTTPGet> http_;
    WindowTarget target_;
};

}  // namespace korvane
