// The audio items of the telephone window's telephone menu: resetting the sound card's
// buffers and the active line's B-channel stream, and the full-duplex test of the sound
// card. The daemon's sound-line message says when each is possible.
#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include "app/help_wiring.h"
#include "app/main/frm_main.h"
#include "audio/device/advanced_wave.h"
#include "daemon/sound_handler.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_CLOSE_AUDIO_APPLICATIONS = 44189;
constexpr std::uint32_t MSG_SOUND_NOT_READY = 44190;
constexpr std::uint32_t MSG_HALF_DUPLEX = 44191;
constexpr std::uint32_t MSG_FULL_DUPLEX = 44192;

}  // namespace

void TfrmMain::buildAudioMenuItems(QMenu* phone) {
    miAudioReset = addAction(phone, "miAudioReset", 0);
    miTestFullDuplex = addAction(phone, "miTestFullDuplex", 0);
    miAudioReset->setEnabled(false);
    miTestFullDuplex->setEnabled(false);
    connect(miAudioReset, &QAction::triggered, this, [this] { AudioReset(); });
    connect(miTestFullDuplex, &QAction::triggered, this, [this] { TestFullDuplex(); });
}

void TfrmMain::SoundLineChanged(std::int64_t deviceState) {
    DebugWrite("AC:Beg");
    miAudioReset->setEnabled(deviceState > 0);
    // The test opens the card's devices itself: only while no call holds them.
    const TKVSoundHandler* sound = daemon_.SoundHandler();
    miTestFullDuplex->setEnabled(sound != nullptr && !sound->CardOpen());
    DebugWrite("AC:End");
}

void TfrmMain::AudioReset() {
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        sound->Wave().ResetBuffers();
        sound->ResetDevices();  // the voice waiting in both queues is dropped too
    }
    const std::uint32_t line = GetActiveLineEntry();
    if (daemon_.Engine().IsValidLine(line)) {
        daemon_.Engine().StopLineData(line);
    }
}

int TfrmMain::TestFullDuplex() {
    TKVSoundHandler* sound = daemon_.SoundHandler();
    if (sound == nullptr || sound->CardOpen()) {
        return -1;
    }
    // Help shows the sound system's help page and asks again.
    QMessageBox question(QMessageBox::Question, windowTitle(), Text(MSG_CLOSE_AUDIO_APPLICATIONS),
                         QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help, this);
    question.setDefaultButton(QMessageBox::Ok);
    int asked = QMessageBox::Help;
    while (asked == QMessageBox::Help) {
        asked = RunModal([&] { return question.exec(); });
        if (asked == QMessageBox::Help) {
            ShowHelpContext(kHelpSoundSystem);
        }
    }
    if (asked != QMessageBox::Ok) {
        return -1;
    }
    const int result = sound->Wave().TestDevices();
    RunModal([&] {
        switch (result) {
            case kDuplexNotReady:
                return QMessageBox::critical(this, windowTitle(), Text(MSG_SOUND_NOT_READY));
            case kDuplexHalf:
                return QMessageBox::warning(this, windowTitle(), Text(MSG_HALF_DUPLEX));
            default:
                return QMessageBox::information(this, windowTitle(), Text(MSG_FULL_DUPLEX));
        }
    });
    return result;
}

}  // namespace korvane
