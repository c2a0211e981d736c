// The "Externe Verbindungen" page (TSConnections) and its sub-pages: the telephony provider
// (installed or not, whether it starts the program, what it reports to telephony programs),
// the network's remote control (a sheet shown only while the remote control is switched on,
// saying when its listen port cannot be opened), the monitor that receives line states, and
// the NATJA handset.
#pragma once

#include <QTabWidget>
#include <optional>

#include "app/options/options_page.h"
#include "daemon/links/remote_port_texts.h"
#include "platform/registry/registry.h"

namespace korvane {

// Whether the telephony provider is installed: its marker value "ID_" + one of the provider
// file names ("korviNT.tsp", "korvi20.tsp", "korvi14.tsp") below
// "Software\Dravenholt Software\TAPI Interface 2.0" of the machine's settings.
bool ProviderInstalled(platform::Registry& store);

class TSConnections : public TOptionsPage {
  public:
    TSConnections(TOptionsContext& context, QWidget* parent);

    // The installation check and what it enables (once, at the dialog's creation).
    void CheckProvider();
    void Load();
    // Monitor: stored and switched on the hidden main form at once.
    void ApplyMonitor();
    // The provider's start switch (written to its INI file at once), the two provider
    // options, the remote values (any change needs a restart), the handset check at start
    // (a change needs a restart).
    void Apply(TApplyState& state);

    QTabWidget* PageControlExtCon = nullptr;
    QLabel* LabTAPIInfo = nullptr;
    QLabel* MemoTAPIAutoStartInfo = nullptr;
    QCheckBox* CBTAPIAutoStartKorvane = nullptr;
    QCheckBox* CBTspSetAlwaysConnected = nullptr;
    QCheckBox* CBUseDialingRulesForTapiConnections = nullptr;
    QCheckBox* CBRemoteServerEnable = nullptr;
    QCheckBox* CBRemoteBroadcastEnable = nullptr;
    QLineEdit* EditRemoteDestIP = nullptr;
    TRangeSpinEdit* SERemoteDestPort = nullptr;
    TRangeSpinEdit* SERemoteListenPort = nullptr;
    QLabel* LabRemotePortTaken = nullptr;
    QCheckBox* CBActivateMonitorInfo = nullptr;
    QCheckBox* CBNATJACheckOnStartup = nullptr;
    QLabel* ImgNATJADetected = nullptr;
    QLabel* LabNATJADetected = nullptr;
    QLabel* LabNATJANotDetected = nullptr;

    bool Installed() const { return installed_; }
    // Whether the network sheet is shown: while the remote control is switched on.
    bool RemoteSheetShown() const;
    // Shows, below the listen port, why commands to it would not reach this telephone.
    void ShowRemotePortState();
    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    QWidget* buildTapi();
    QWidget* buildRemote();
    QWidget* buildMonitor();
    QWidget* buildNatja();
    // Why the listen port shown cannot be opened by this telephone; nothing when it can (or
    // is open), or while the server is switched off.
    std::optional<TRemotePortFailure> RemotePortFailure() const;

    bool installed_ = false;
};

}  // namespace korvane
