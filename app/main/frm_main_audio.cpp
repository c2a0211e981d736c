// The sound card's controls in the telephone window: the mute buttons of playback and
// microphone and their volume bars, bound to the sound handler's mixer; with another speech
// processor (a DSP card, a handset adapter) one button that opens its settings instead.
//
// The row below the keypad has room for glyphs only: the buttons' captions are their hints.
#include <QAction>
#include <QMenu>

#include "app/main/audio_glyphs.h"
#include "app/main/frm_main.h"
#include "audio/device/advanced_mixer.h"
#include "capi/external_audio_device.h"
#include "controls/mixer_track_bar.h"
#include "controls/qt_text.h"
#include "daemon/professional_options.h"
#include "daemon/sound_handler.h"
#include "daemon/speech_processor.h"

namespace korvane {
namespace {

// The audio row of the 96-dpi design (the layouts move it with the bottom row).
constexpr int kRowTop = 336;
constexpr int kButtonSize = 22;
constexpr int kBarWidth = 44;
constexpr QRect kWaveButton{8, kRowTop - 1, kButtonSize, kButtonSize};
constexpr QRect kWaveBar{31, kRowTop + 1, kBarWidth, 18};
constexpr QRect kMicButton{77, kRowTop - 1, kButtonSize, kButtonSize};
constexpr QRect kMicBar{100, kRowTop + 1, kBarWidth, 18};
constexpr QRect kSpeechProcessorButton{8, kRowTop - 1, 136, kButtonSize};

// The mixer's mute switches: 1 and 3 playback, 7 the microphone; true means muted.
constexpr int kMasterMute = 1;
constexpr int kWaveMute = 3;
constexpr int kMicMute = 7;

constexpr std::uint32_t MSG_MUTE_PLAYBACK = 44200;
constexpr std::uint32_t MSG_UNMUTE_PLAYBACK = 44201;
constexpr std::uint32_t MSG_MUTE_MICROPHONE = 44202;
constexpr std::uint32_t MSG_UNMUTE_MICROPHONE = 44203;

}  // namespace

QPushButton* TfrmMain::addGlyphButton(const char* name, QWidget* parent, QRect place,
                                      const char* glyph) {
    QPushButton* b = addButton(name, parent, place, 0);
    b->setIcon(AudioGlyph(glyph));
    b->setIconSize(QSize(16, 16));
    return b;
}

void TfrmMain::buildAudioRow(QWidget* client) {
    auto glyphButton = [&](const char* name, const char* glyph, QRect place) {
        return addGlyphButton(name, client, place, glyph);
    };
    BtnWaveIsOn = glyphButton("BtnWaveIsOn", "VOLEN", kWaveButton);
    BtnWaveIsOff = glyphButton("BtnWaveIsOff", "VOLDIS", kWaveButton);
    BtnMicIsOn = glyphButton("BtnMicIsOn", "MICEN", kMicButton);
    BtnMicIsOff = glyphButton("BtnMicIsOff", "MICDIS", kMicButton);
    for (QPushButton* b : {BtnWaveIsOn, BtnWaveIsOff, BtnMicIsOn, BtnMicIsOff}) {
        connect(b, &QPushButton::clicked, this, [this, b] { BtnMixerClick(b); });
    }
    BtnWaveIsOff->hide();
    BtnMicIsOff->hide();
    auto bar = [&](const char* name, QRect place) {
        auto* b = new TMixerTrackBarWidget(Qt::Horizontal, client);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);  // until the mixer is open
        return b;
    };
    TBWaveVol = bar("TBWaveVol", kWaveBar);
    TBMicVol = bar("TBMicVol", kMicBar);
    BtnProfessionalSpeechProcessorOptions =
        glyphButton("BtnProfessionalSpeechProcessorOptions", "MIXER", kSpeechProcessorButton);
    BtnProfessionalSpeechProcessorOptions->hide();
    BtnProfessionalSpeechProcessorOptions->setEnabled(false);  // until the options exist
    connect(BtnProfessionalSpeechProcessorOptions, &QPushButton::clicked, this, [this] {
        if (OnSpeechProcessorOptions) {
            OnSpeechProcessorOptions();
        }
    });
}

void TfrmMain::applyAudioCaptions() {
    BtnWaveIsOn->setToolTip(Text(MSG_MUTE_PLAYBACK));
    BtnWaveIsOff->setToolTip(Text(MSG_UNMUTE_PLAYBACK));
    BtnMicIsOn->setToolTip(Text(MSG_MUTE_MICROPHONE));
    BtnMicIsOff->setToolTip(Text(MSG_UNMUTE_MICROPHONE));
}

namespace {

// The sound card carries the voice unless a speech processor of the controller does (the
// sound handler bridges the card for every other kind of equipment).
bool soundCardIn(const TDaemonEngine& engine) {
    return SpeechProcessorInUse(kSpeechProcessorSoundCard, engine.DeviceKind) ==
           kSpeechProcessorSoundCard;
}

}  // namespace

void TfrmMain::UpdateAudioControls() {
    const bool soundCard = soundCardIn(daemon_.Engine());
    for (QWidget* control :
         {static_cast<QWidget*>(TBWaveVol), static_cast<QWidget*>(TBMicVol),
          static_cast<QWidget*>(BtnWaveIsOn), static_cast<QWidget*>(BtnMicIsOn)}) {
        control->setVisible(soundCard);
    }
    if (!soundCard) {
        BtnWaveIsOff->hide();
        BtnMicIsOff->hide();
    }
    BtnProfessionalSpeechProcessorOptions->setVisible(!soundCard);
    // The name of the device that carries the calls, which need not be the one the options
    // name; the button stands only for a device other than the sound card.
    const std::uint8_t processor =
        SpeechProcessorInUse(daemon_.Options().SpeechProcessor, daemon_.Engine().DeviceKind);
    BtnProfessionalSpeechProcessorOptions->setText(
        !soundCard ? toQString(kSpeechProcessorNames.at(processor)) : QString());
    BtnProfessionalSpeechProcessorOptions->setEnabled(static_cast<bool>(OnSpeechProcessorOptions));
    rebuildCaption();  // the wide layouts name the device in the caption too
    // A device that records by itself leaves nothing to record here.
    const bool recordable = daemon_.Engine().DeviceKind != kDeviceBillion;
    if (!recordable) {
        BtnTapeEnabled->hide();
        BtnTapeDisabled->hide();
    }
    miTape->setVisible(recordable);
    // A mixer made anew (the audio was started again) takes the bars.
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        const TAdvancedWaveMixer& mixer = sound->Mixer();
        if (mixer.WaveVolume != TBWaveVol || mixer.MicrophoneVolume != TBMicVol) {
            ConnectMixer();
        }
    }
}

void TfrmMain::ConnectMixer() {
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        TAdvancedWaveMixer& mixer = sound->Mixer();
        mixer.WaveVolume = TBWaveVol;
        mixer.MicrophoneVolume = TBMicVol;
        mixer.ConnectControls();  // the bars show the mixer's volumes again
    }
}

void TfrmMain::AudioDevicesChanged(std::int64_t wParam, std::int64_t lParam) {
    TKVSoundHandler* sound = daemon_.SoundHandler();
    const bool mixerReady =
        sound != nullptr && sound->Mixer().IsOpen() && soundCardIn(daemon_.Engine());
    if (wParam == 0) {
        UpdateAudioControls();
        if (!mixerReady) {
            for (QPushButton* b : {BtnWaveIsOn, BtnWaveIsOff, BtnMicIsOn, BtnMicIsOff}) {
                b->hide();
            }
            TBWaveVol->setEnabled(false);
            TBMicVol->setEnabled(false);
            return;
        }
        TBWaveVol->setEnabled(true);
        TBMicVol->setEnabled(true);
    } else if (wParam != 1 || !mixerReady) {
        return;
    }
    TAdvancedWaveMixer& mixer = sound->Mixer();
    if (wParam == 0 || lParam == kMicMute) {
        const bool muted = mixer.GetControlValue(kMicMute);
        BtnMicIsOn->setVisible(!muted);
        BtnMicIsOff->setVisible(muted);
    }
    if (wParam == 0 || lParam == kMasterMute || lParam == kWaveMute) {
        const bool muted = mixer.GetControlValue(kMasterMute) || mixer.GetControlValue(kWaveMute);
        BtnWaveIsOn->setVisible(!muted);
        BtnWaveIsOff->setVisible(muted);
    }
}

void TfrmMain::BtnMixerClick(QPushButton* sender) {
    TKVSoundHandler* sound = daemon_.SoundHandler();
    if (sound == nullptr || !sound->Mixer().IsOpen()) {
        return;
    }
    TAdvancedWaveMixer& mixer = sound->Mixer();
    if (sender == BtnWaveIsOn) {
        mixer.SetControlValue(kWaveMute, true);
    } else if (sender == BtnWaveIsOff) {
        mixer.SetControlValue(kMasterMute, false);
        mixer.SetControlValue(kWaveMute, false);
    } else if (sender == BtnMicIsOn) {
        mixer.SetControlValue(kMicMute, true);
    } else if (sender == BtnMicIsOff) {
        mixer.SetControlValue(kMicMute, false);
    }
}

}  // namespace korvane
