// The "Anruf-Signalisierung" page (TSRingIn): how an incoming call rings: a wave file on the
// sound card (looped or once), a melody on the PC speaker (looped with a pause, or once),
// and whether the telephone window comes to the front. A change rings the next call.
#pragma once

#include "app/options/options_page.h"

namespace korvane {

// The number of PC-speaker melodies.
inline constexpr int kRingMelodies = 13;

class TSRingIn : public TOptionsPage {
  public:
    TSRingIn(TOptionsContext& context, QWidget* parent);

    void Load();
    // The ring settings, to the settings layer and at once to the sound handler.
    void Apply();
    // The bring-to-front option (its own step of the dialog's apply).
    void ApplyForeground();
    // The PC-speaker pause and its labels follow the loop switch.
    void CBRingInPCSpeakerLoopClick();
    // Plays the chosen melody once on the PC speaker.
    void BtnRingInPCSpeakerTestClick();
    // Asks for a wave file; a file that is no PCM wave file, or cannot be opened, is taken
    // only when the user says so. `chosen` stands for the file dialog in tests.
    void BtnWavSoundRingClick();
    void TakeWaveFile(const QString& chosen);

    QCheckBox* CBRingInWAV = nullptr;
    QLineEdit* EditSoundRingIn = nullptr;
    QPushButton* BtnWavSoundRing = nullptr;
    QCheckBox* CBRingInWAVLoop = nullptr;
    QCheckBox* CBRingInPCSpeaker = nullptr;
    QLabel* LabRingInPCSpeakerMelody = nullptr;
    QComboBox* CBRingInPCSpeakerMelody = nullptr;
    QPushButton* BtnRingInPCSpeakerTest = nullptr;
    QCheckBox* CBRingInPCSpeakerLoop = nullptr;
    QLabel* LabRingInPCSpeakerPause = nullptr;
    TRangeSpinEdit* SERingInPCSpeakerPause = nullptr;
    QLabel* LabRingInPCSpeakerPauseMs = nullptr;
    QCheckBox* CBBringMainWindowToForeground = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    void FillMelodies();
};

}  // namespace korvane
