// The "Externe Verbindungen" page (TSConnections) and its sub-pages: the telephony provider
// (installed or not, whether it starts the program, what it reports to telephony programs),
// the network's remote control (a hidden sheet whose values are still kept), the monitor
// that receives line states, and the NATJA handset.
#pragma once

#include <QTabWidget>

#include "app/options/options_page.h"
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
    QCheckBox* CBActivateMonitorInfo = nullptr;
    QCheckBox* CBNATJACheckOnStartup = nullptr;
    QLabel* ImgNATJADetected = nullptr;
    QLabel* LabNATJADetected = nullptr;
    QLabel* LabNATJANotDetected = nullptr;

    bool Installed() const { return installed_; }
    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    QWidget* buildTapi();
    QWidget* buildRemote();
    QWidget* buildMonitor();
    QWidget* buildNatja();

    bool installed_ = false;
};

}  // namespace korvane
