// Recording calls from the telephone window: the record switch of the daemon's options,
// toggled by the two tape buttons (one shows while recording is on, the other while it is
// off) and by miTape, applied at once to the active line's connected call; and the folder
// button, which opens the folder the recordings go to.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include "app/main/frm_main.h"
#include "app/web_links.h"
#include "capi/external_audio_device.h"
#include "controls/qt_text.h"
#include "foundation/ez_registry.h"

namespace korvane {
namespace {

constexpr int kRowTop = 336;  // the audio row of the 96-dpi design
constexpr QRect kTapePlace{150, kRowTop - 1, 28, 22};
constexpr QRect kFolderPlace{180, kRowTop - 1, 28, 22};

// The restriction of the user-interface lock that takes the tape buttons away.
constexpr std::size_t kDisableTapeOnOff = 13;

constexpr std::uint32_t kTapeEnabledCaption = 44003;
constexpr std::uint32_t kTapeDisabledCaption = 44035;
constexpr std::uint32_t kTapeExplorerCaption = 44036;
constexpr std::uint32_t MSG_NO_FOLDER_VIEWER = 44208;

}  // namespace

void TfrmMain::buildRecordingItems(QMenu* phone) {
    auto tapeButton = [&](const char* name, const char* glyph, QRect place) {
        return addGlyphButton(name, ClientArea, place, glyph);
    };
    BtnTapeEnabled = tapeButton("BtnTapeEnabled", "BTN_TAPEON", kTapePlace);
    BtnTapeDisabled = tapeButton("BtnTapeDisabled", "BTN_TAPEOFF", kTapePlace);
    BtnTapeEnabled->hide();
    BtnTapeExplorer = tapeButton("BtnTapeExplorer", "FOLDER", kFolderPlace);
    for (QPushButton* b : {BtnTapeEnabled, BtnTapeDisabled}) {
        connect(b, &QPushButton::clicked, this, [this] { ToggleRecording(); });
    }
    connect(BtnTapeExplorer, &QPushButton::clicked, this, [this] { BtnTapeExplorerClick(); });
    miTape = addAction(phone, "miTape", 0);
    miTape->setCheckable(true);
    connect(miTape, &QAction::triggered, this, [this] { ToggleRecording(); });
}

void TfrmMain::applyRecordingCaptions() {
    // Glyph buttons: the captions are their hints.
    BtnTapeEnabled->setToolTip(Text(kTapeEnabledCaption));
    BtnTapeDisabled->setToolTip(Text(kTapeDisabledCaption));
    BtnTapeExplorer->setToolTip(Text(kTapeExplorerCaption));
}

void TfrmMain::ToggleRecording() {
    // The switch is also the recording at the next start: kept at once, so that no end of
    // the program loses it.
    daemon_.SwitchRecording(!daemon_.Options().RecordingSwitch);
    ApplyRecordingSwitch();
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::ApplyRecordingSwitch() {
    const std::uint32_t line = GetActiveLineEntry();
    TDaemonEngine& engine = daemon_.Engine();
    if (!engine.IsValidLine(line)) {
        return;
    }
    const bool recording = engine.IsRecording(line);
    if (daemon_.Options().RecordingSwitch) {
        if (!recording && engine.GetLineState(line) == kLineConnected) {
            engine.AutoStartRecording(line);
        }
    } else if (recording) {
        engine.StopRecording(line);
    }
}

void TfrmMain::BtnTapeExplorerClick() {
    const std::string folder = daemon_.MessageDir;
    const QPointer<TfrmMain> window = this;
    OpenFile(folder, [window, folder](const std::string& program, int status) {
        if (window != nullptr) {
            window->RunModal([&] {
                return QMessageBox::warning(
                    window, window->windowTitle(),
                    toQString(TComponentEx::ModuleResText(
                        window->localize_.GetResModule(), MSG_NO_FOLDER_VIEWER,
                        fromQString(QFile::decodeName(QByteArray::fromStdString(folder))), program,
                        std::to_string(status))));
            });
        }
    });
}

void TfrmMain::updateRecordingCommands(std::uint32_t line) {
    TDaemonEngine& engine = daemon_.Engine();
    const TISDNDaemonProfessionalOptions& options = daemon_.Options();
    // A Billion adapter records by itself; a Berkom device only in its AFE mode.
    const bool offered = engine.DeviceKind != kDeviceBillion &&
                         !(engine.DeviceKind == kDeviceBerkom && options.DeviceVolumes[1] == 0);
    const bool on = options.RecordingSwitch;
    const bool valid = engine.IsValidLine(line);
    miTape->setChecked(offered && on);
    miTape->setEnabled(offered && valid &&
                       (on ? possible([&] { return engine.StopRecording(line); }) : possible([&] {
                           return engine.StartRecording(line, std::string(), 0, 0);
                       })));
    if (options.GetEnabled() && options.TerminalRestrictions.at(kDisableTapeOnOff)) {
        miTape->setEnabled(false);
        BtnTapeEnabled->hide();
        BtnTapeDisabled->hide();
        return;
    }
    QPushButton* chosen = miTape->isChecked() ? BtnTapeEnabled : BtnTapeDisabled;
    QPushButton* other = chosen == BtnTapeEnabled ? BtnTapeDisabled : BtnTapeEnabled;
    other->hide();
    chosen->setVisible(offered);
    chosen->setEnabled(miTape->isEnabled());
}

}  // namespace korvane
