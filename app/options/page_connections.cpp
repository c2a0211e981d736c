/*
 * Builds the options page for links to other programs and devices as four tabs, and moves their
 * values between the controls and the daemon, the settings store and the provider's INI file. The
 * constructor creates the controls; captions, loading and applying follow in later calls.
 * CheckProvider records in installed_ whether the provider was found, and both it and Captions
 * pick the status text from that flag. The listen port is checked again whenever its controls
 * change, which decides whether a red note appears. Apply compares the controls with the daemon's
 * values before overwriting them, since that comparison decides whether a restart is requested.
 */
#include "app/options/page_connections.h"

#include "app/main/glyph_resources.h"
#include "controls/qt_text.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "platform/ini/ini_file.h"
#include "platform/net/datagram_sender.h"
#include "platform/net/udp_port.h"

namespace korvane {
namespace {

// The strings match the object names given to the page, its sheets and its controls, so a rename
// has to be made on both sides. LabTAPIInfo and LabRemotePortTaken have no entry because their
// text depends on state and is set in code.
constexpr TCaption kConnectionsCaptions[] = {
    {"TSConnections", 45165},
    {"TSExtConTAPI", 45166},
    {"GroupBoxTAPI", 45167},
    {"MemoTAPIAutoStartInfo", 45168},
    {"CBTAPIAutoStartKorvane", 45169},
    {"CBTspSetAlwaysConnected", 45170},
    {"CBUseDialingRulesForTapiConnections", 45171},
    {"TSExtConRemoteUDP", 45172},
    {"CBRemoteServerEnable", 45173},
    {"LabRemoteListenPort", 45174},
    {"CBRemoteBroadcastEnable", 45175},
    {"LabRemoteDestIP", 45176},
    {"LabRemoteDestPort", 45177},
    {"TSExtConMonitor", 45178},
    {"MemoMonitorInfo", 45179},
    {"CBActivateMonitorInfo", 45180},
    {"TSExtConNATJA", 45181},
    {"LabNATJAProductInfo", 45182},
    {"MemoNATJAProduct", 45183},
    {"LabNATJADetected", 45184},
    {"LabNATJANotDetected", 45185},
    {"LabNATJALinkInfo", 45186},
    {"LabNATJALinkProducts", 45187},
    {"CBNATJACheckOnStartup", 45188},
    {"GroupBoxRemoteServer", 45189},
    {"GroupBoxRemoteBroadcast", 45190},
};

constexpr std::uint32_t MSG_TAPI_INSTALLED = 45232;
constexpr std::uint32_t MSG_TAPI_NOTINSTALLED = 45233;
constexpr const char* kProviderKey = "Software\\Dravenholt Software\\TAPI Interface 2.0";
constexpr const char* kProviderFiles[] = {"korviNT.tsp", "korvi20.tsp", "korvi14.tsp"};
constexpr const char* kProviderSection = "Korvane TAPI Interface";
constexpr const char* kAutoStartKey = "AutoStartClient";
constexpr int kImageSize = 32;

}  // namespace

// One marker is enough, so the loop stops at the first file name found. False means that none of
// the three names has a marker below the machine-wide key.
bool ProviderInstalled(platform::Registry& store) {
    for (const char* file : kProviderFiles) {
        if (TWinTelephony::RegistryIdValueExists(store, platform::RegRoot::LocalMachine,
                                                 kProviderKey, file)) {
            return true;
        }
    }
    return false;
}

TSConnections::TSConnections(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSConnections", context, parent) {
    auto* page = new QVBoxLayout(this);
    PageControlExtCon = new QTabWidget(this);
    PageControlExtCon->setObjectName("PageControlExtCon");
    PageControlExtCon->addTab(buildTapi(), QString());
    PageControlExtCon->addTab(buildRemote(), QString());
    PageControlExtCon->addTab(buildMonitor(), QString());
    PageControlExtCon->addTab(buildNatja(), QString());
    page->addWidget(PageControlExtCon);
}

QWidget* TSConnections::buildTapi() {
    // Created without a parent: addTab in the constructor hands the sheet to the tab widget, which
    // then owns it. The other three builders work the same way.
    auto* sheet = new QWidget;
    sheet->setObjectName("TSExtConTAPI");
    auto* rows = new QVBoxLayout(sheet);
    LabTAPIInfo = NewLabel(sheet, "LabTAPIInfo");
    QFont bold = LabTAPIInfo->font();
    bold.setBold(true);
    LabTAPIInfo->setFont(bold);
    rows->addWidget(LabTAPIInfo);
    QGroupBox* group = NewGroup(sheet, "GroupBoxTAPI");
    auto* groupRows = new QVBoxLayout(group);
    MemoTAPIAutoStartInfo = NewNote(group, "MemoTAPIAutoStartInfo");
    CBTAPIAutoStartKorvane = NewCheckBox(group, "CBTAPIAutoStartKorvane");
    groupRows->addWidget(MemoTAPIAutoStartInfo);
    groupRows->addWidget(CBTAPIAutoStartKorvane);
    rows->addWidget(group);
    CBTspSetAlwaysConnected = NewCheckBox(sheet, "CBTspSetAlwaysConnected");
    CBUseDialingRulesForTapiConnections = NewCheckBox(sheet, "CBUseDialingRulesForTapiConnections");
    rows->addWidget(CBTspSetAlwaysConnected);
    rows->addWidget(CBUseDialingRulesForTapiConnections);
    rows->addStretch();
    return sheet;
}

QWidget* TSConnections::buildRemote() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSExtConRemoteUDP");
    auto* rows = new QVBoxLayout(sheet);
    QGroupBox* server = NewGroup(sheet, "GroupBoxRemoteServer");
    auto* serverRows = new QGridLayout(server);
    CBRemoteServerEnable = NewCheckBox(server, "CBRemoteServerEnable");
    QLabel* listen = NewLabel(server, "LabRemoteListenPort");
    // The range leaves out port 0, with which a bind lets the system pick a port, and it fits the
    // 16-bit casts in RemotePortFailure and Apply.
    SERemoteListenPort = NewSpin(server, "SERemoteListenPort", listen, 1, 65535, 1, 5);
    // Why commands cannot reach this telephone on the port shown, while that is so.
    LabRemotePortTaken = NewLabel(server, "LabRemotePortTaken");
    LabRemotePortTaken->setWordWrap(true);
    QPalette warning = LabRemotePortTaken->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    LabRemotePortTaken->setPalette(warning);
    LabRemotePortTaken->hide();
    serverRows->addWidget(CBRemoteServerEnable, 0, 0, 1, 3);
    serverRows->addWidget(listen, 1, 0);
    serverRows->addWidget(SERemoteListenPort, 1, 1);
    serverRows->addWidget(LabRemotePortTaken, 2, 0, 1, 3);
    serverRows->setColumnStretch(2, 1);
    // Both signals also fire when Load changes a value, not only on user input, so the note is
    // worked out again each time. They are connected after the note and both controls exist,
    // because the handler needs all three.
    QObject::connect(CBRemoteServerEnable, &QCheckBox::toggled, this,
                     [this] { ShowRemotePortState(); });
    QObject::connect(SERemoteListenPort, &QSpinBox::valueChanged, this,
                     [this] { ShowRemotePortState(); });
    rows->addWidget(server);
    QGroupBox* broadcast = NewGroup(sheet, "GroupBoxRemoteBroadcast");
    auto* broadcastRows = new QGridLayout(broadcast);
    CBRemoteBroadcastEnable = NewCheckBox(broadcast, "CBRemoteBroadcastEnable");
    QLabel* address = NewLabel(broadcast, "LabRemoteDestIP");
    EditRemoteDestIP = NewEdit(broadcast, "EditRemoteDestIP", 255);
    address->setBuddy(EditRemoteDestIP);
    QLabel* port = NewLabel(broadcast, "LabRemoteDestPort");
    SERemoteDestPort = NewSpin(broadcast, "SERemoteDestPort", port, 1, 65535, 1, 5);
    broadcastRows->addWidget(CBRemoteBroadcastEnable, 0, 0, 1, 3);
    broadcastRows->addWidget(address, 1, 0);
    broadcastRows->addWidget(EditRemoteDestIP, 1, 1, 1, 2);
    broadcastRows->addWidget(port, 2, 0);
    broadcastRows->addWidget(SERemoteDestPort, 2, 1);
    broadcastRows->setColumnStretch(2, 1);
    rows->addWidget(broadcast);
    rows->addStretch();
    return sheet;
}

QWidget* TSConnections::buildMonitor() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSExtConMonitor");
    auto* rows = new QVBoxLayout(sheet);
    rows->addWidget(NewNote(sheet, "MemoMonitorInfo"));
    CBActivateMonitorInfo = NewCheckBox(sheet, "CBActivateMonitorInfo");
    rows->addWidget(CBActivateMonitorInfo);
    rows->addStretch();
    return sheet;
}

QWidget* TSConnections::buildNatja() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSExtConNATJA");
    auto* rows = new QVBoxLayout(sheet);
    QLabel* heading = NewLabel(sheet, "LabNATJAProductInfo");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    rows->addWidget(heading);
    rows->addWidget(NewNote(sheet, "MemoNATJAProduct"));
    auto* state = new QHBoxLayout;
    ImgNATJADetected = NewLabel(sheet, "ImgNATJADetected");
    ImgNATJADetected->setFixedSize(kImageSize, kImageSize);
    state->addWidget(ImgNATJADetected);
    LabNATJADetected = NewLabel(sheet, "LabNATJADetected");
    LabNATJANotDetected = NewLabel(sheet, "LabNATJANotDetected");
    state->addWidget(LabNATJADetected);
    state->addWidget(LabNATJANotDetected);
    state->addStretch();
    rows->addLayout(state);
    // The two links to the maker's pages stay hidden, as they always were.
    for (const char* name : {"LabNATJALinkInfo", "LabNATJALinkProducts"}) {
        QLabel* link = NewLabel(sheet, name);
        link->hide();
        rows->addWidget(link);
    }
    CBNATJACheckOnStartup = NewCheckBox(sheet, "CBNATJACheckOnStartup");
    rows->addWidget(CBNATJACheckOnStartup);
    rows->addStretch();
    return sheet;
}

std::span<const TCaption> TSConnections::CaptionTable() const {
    return kConnectionsCaptions;
}

// The base class goes first with the fixed captions; the two texts set here depend on state. The
// port note is worded for the current language, so a language change has to rebuild it even when
// the port is the same. Until CheckProvider has run, installed_ is false and the label reads as
// not installed.
void TSConnections::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    LabTAPIInfo->setText(textOf(installed_ ? MSG_TAPI_INSTALLED : MSG_TAPI_NOTINSTALLED));
    ShowRemotePortState();
}

// Either direction is enough. The daemon's values count here and not the check boxes, so ticking a
// box has no effect on the result until Apply has stored it.
bool TSConnections::RemoteSheetShown() const {
    return ctx_.Daemon.RemoteEnableServer || ctx_.Daemon.RemoteEnableBroadcast;
}

// Judges the values shown in the controls, so a port can be checked before it is applied. The port
// of the running receiver is judged by the failure its start recorded, and another port by a trial
// bind. With the server box unticked there is no failure, whatever the port.
std::optional<TRemotePortFailure> TSConnections::RemotePortFailure() const {
    if (!CBRemoteServerEnable->isChecked()) {
        return std::nullopt;
    }
    const auto port = static_cast<std::uint16_t>(SERemoteListenPort->Value());
    const TISDNDaemonRemoteControl& remote = ctx_.Daemon.RemoteControl();
    // For example, with the receiver active on port 5000, showing 5000 takes this branch, while
    // 5001 goes on to the trial bind below. If the start recorded no failure, no trial is made,
    // because the receiver itself holds the port and its own socket could be reported as a
    // conflict.
    if (port == remote.ListenPort && remote.EnableServer() && remote.IsActive()) {
        // The port this telephone listens on, or failed to: what the start found stands,
        // unless the port has come free since.
        const auto failure = remote.ListenFailure();
        if (!failure || platform::udpPortBindError(port) == 0) {
            return std::nullopt;
        }
        return failure;
    }
    const int error = platform::udpPortBindError(port);
    if (error == 0) {
        return std::nullopt;
    }
    // Owners are looked up only for EADDRINUSE, where another socket holds the port. For a
    // different error, such as EACCES on a privileged port, the list stays empty.
    return TRemotePortFailure{
        port, error, error == EADDRINUSE ? platform::udpPortOwners(port) : std::vector<uid_t>{}};
}

// The null checks let a call arrive before buildRemote has created the controls. Without a failure
// the old text stays in the label, which is merely hidden.
void TSConnections::ShowRemotePortState() {
    if (LabRemotePortTaken == nullptr || CBRemoteServerEnable == nullptr ||
        SERemoteListenPort == nullptr) {
        return;
    }
    const auto failure = RemotePortFailure();
    if (failure) {
        LabRemotePortTaken->setText(
            toQString(RemotePortTakenNote(ctx_.Localize.GetLanguage() == "English", *failure)));
    }
    LabRemotePortTaken->setVisible(failure.has_value());
}

// Sets the label itself, so no further Captions call is needed after the check. Without a provider
// the start switch and its note are greyed out, but Load still fills the box and Apply still
// writes it.
void TSConnections::CheckProvider() {
    installed_ = ProviderInstalled(ctx_.Store().Store());
    LabTAPIInfo->setText(ctx_.Text(installed_ ? MSG_TAPI_INSTALLED : MSG_TAPI_NOTINSTALLED));
    MemoTAPIAutoStartInfo->setEnabled(installed_);
    CBTAPIAutoStartKorvane->setEnabled(installed_);
}

void TSConnections::Load() {
    const auto ini = platform::iniFilePath(kProviderIniName);
    // A missing entry counts as 1, so the box is ticked until a 0 has been stored. Any nonzero
    // number ticks it, while Apply writes back only 1 or 0.
    CBTAPIAutoStartKorvane->setChecked(
        platform::readIniInteger(ini, kProviderSection, kAutoStartKey, 1) != 0);
    CBTspSetAlwaysConnected->setChecked(ctx_.Daemon.TspSetConnectedState);
    CBUseDialingRulesForTapiConnections->setChecked(ctx_.Daemon.Telephony().TspUseDialingRules());
    const auto& remote = ctx_.Daemon.RemoteControl();
    CBRemoteServerEnable->setChecked(ctx_.Daemon.RemoteEnableServer);
    CBRemoteBroadcastEnable->setChecked(ctx_.Daemon.RemoteEnableBroadcast);
    EditRemoteDestIP->setText(toQString(remote.DestIP));
    SERemoteDestPort->setValue(remote.DestPort);
    SERemoteListenPort->setValue(remote.ListenPort);
    // Needed in spite of the connected signals: setChecked and setValue emit nothing when the
    // value is already the one shown, yet the port may have been taken or freed since the last
    // check.
    ShowRemotePortState();
    CBActivateMonitorInfo->setChecked(ReadSettingBool(ctx_.Store(), "MonitorActive", false));
    CBNATJACheckOnStartup->setChecked(ctx_.Daemon.Options().DetectHandsetAtStart);
    // Read once, so that the picture and the two labels agree. They show the state at loading time
    // and do not follow the handset while the page is open.
    const bool detected = ctx_.Daemon.Engine().HandsetActive();
    ImgNATJADetected->setPixmap(
        GlyphResource(detected ? "BTN_YES1" : "BTN_NO1").pixmap(kImageSize, kImageSize));
    LabNATJADetected->setVisible(detected);
    LabNATJANotDetected->setVisible(!detected);
}

// The setting is stored first and then passed on if a callback is set, so the choice is kept even
// when there is nothing to switch at the moment.
void TSConnections::ApplyMonitor() {
    const bool on = CBActivateMonitorInfo->isChecked();
    ctx_.Store().WriteValue("MonitorActive", Variant(on));
    if (ctx_.SetMonitorActive) {
        ctx_.SetMonitorActive(on);
    }
}

void TSConnections::Apply(TApplyState& state) {
    platform::writeIniString(platform::iniFilePath(kProviderIniName), kProviderSection,
                             kAutoStartKey, CBTAPIAutoStartKorvane->isChecked() ? "1" : "0");
    ctx_.Daemon.TspSetConnectedState = CBTspSetAlwaysConnected->isChecked();
    ctx_.Daemon.Telephony().SetTspUseDialingRules(CBUseDialingRulesForTapiConnections->isChecked());
    auto& remote = ctx_.Daemon.RemoteControl();
    // Trimmed before the comparison, so that blanks typed around an unchanged address do not
    // request a restart by themselves.
    const std::string address = fromQString(EditRemoteDestIP->text().trimmed());
    const auto destPort = static_cast<std::uint16_t>(SERemoteDestPort->Value());
    const auto listenPort = static_cast<std::uint16_t>(SERemoteListenPort->Value());
    // Must come before the assignments below, which make both sides equal. With 5000 stored and
    // 5001 shown, Restart is set. It is only ever set to true here, so a request already present
    // in the state survives. The handset switch further down follows the same order.
    if (ctx_.Daemon.RemoteEnableServer != CBRemoteServerEnable->isChecked() ||
        ctx_.Daemon.RemoteEnableBroadcast != CBRemoteBroadcastEnable->isChecked() ||
        remote.DestIP != address || remote.DestPort != destPort ||
        remote.ListenPort != listenPort) {
        state.Restart = true;
    }
    ctx_.Daemon.RemoteEnableServer = CBRemoteServerEnable->isChecked();
    ctx_.Daemon.RemoteEnableBroadcast = CBRemoteBroadcastEnable->isChecked();
    remote.DestIP = address;
    remote.DestPort = destPort;
    remote.ListenPort = listenPort;
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    if (options.DetectHandsetAtStart != CBNATJACheckOnStartup->isChecked()) {
        state.Restart = true;
    }
    options.DetectHandsetAtStart = CBNATJACheckOnStartup->isChecked();
}

}  // namespace korvane
