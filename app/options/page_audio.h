// The "Sprachprozessor" page (TSAudio): the device that carries a call's voice (the sound
// card, or an ISDN card or adapter with its own audio path) and that device's options on
// sub-pages: for the sound card its devices, quality, delay (buffer sizes) and volume hints;
// for the Berkom, Eicon DIVA and Billion devices their volumes and modes. The device volumes
// can be heard at once while a call is connected (a preview the dialog undoes unless it is
// applied).
#pragma once

#include <QButtonGroup>
#include <QSlider>
#include <functional>

#include "app/options/options_page.h"
#include "controls/image_page_control.h"

namespace korvane {

class TSAudio : public TOptionsPage {
  public:
    TSAudio(TOptionsContext& context, QWidget* parent);

    void Load();
    // Processor, performance preset, devices (each change needing a restart), quality and
    // the device volumes.
    void Apply(TApplyState& state);

    // Refuses a processor that is not installed (the sound card is chosen again) and shows
    // the sub-pages of the chosen one.
    void CBAudioDeviceSelectChange();
    void RBPerfClick();
    // A live preview of the Billion or DIVA volumes (after loading only); `tag` names the
    // DIVA value changed.
    void BillionVolumeChange();
    void EiconVolumeChange(int tag);
    // Starts the system's volume control.
    void BtnSoundcardRunWindowsMixerClick();

    // Whether the processor index is found on this machine's CAPI.
    bool ProcessorFound(int index) const;
    // The processor of the selected entry.
    int SelectedProcessor() const;

    // Set when loading has finished; the previews do nothing before.
    bool Shown = false;
    // A preview reached the device: an apply or the dialog's end settles it.
    bool DeviceVolumesDirty = false;
    // Runs when another processor than the sound card is chosen (the communication page
    // switches hold and the set-up announcements on).
    std::function<void()> OnExternalProcessor;

    QComboBox* CBAudioDeviceSelect = nullptr;
    TImagePageControl* ImagePageControlAudioDeviceOptions = nullptr;
    QComboBox* CBAudioDevicePlay = nullptr;
    QComboBox* CBAudioDeviceRec = nullptr;
    QPushButton* BtnSoundcardRunWindowsMixer = nullptr;
    QRadioButton* RBQualityPlay = nullptr;
    QRadioButton* RBQualityRec = nullptr;
    QRadioButton* RBPerfAuto = nullptr;
    QRadioButton* RBPerfCustom = nullptr;
    QLabel* LabSysPerf = nullptr;
    QRadioButton* RBSysPerfLow = nullptr;
    QRadioButton* RBSysPerfMed = nullptr;
    QRadioButton* RBSysPerfHi = nullptr;
    QSlider* TBCapi = nullptr;
    QLabel* LabCapiBetter = nullptr;
    QLabel* LabCapiWorse = nullptr;
    QSlider* TBBerkomSpeakerVolume = nullptr;
    QSlider* TBBerkomRingerVolume = nullptr;
    QComboBox* CBBerkomAFEMode = nullptr;
    QRadioButton* RBEiconDIVAPort_Headset = nullptr;
    QRadioButton* RBEiconDIVAPort_Speakerphone = nullptr;
    TRangeSpinEdit* SEEiconVol_HeadsetMicLevel = nullptr;
    TRangeSpinEdit* SEEiconVol_HeadsetSpkLevel = nullptr;
    TRangeSpinEdit* SEEiconVol_SpeakerphoneMicLevel = nullptr;
    TRangeSpinEdit* SEEiconVol_SpeakerphoneSpkLevel = nullptr;
    QSlider* TBEiconVol_SpkGain = nullptr;
    QSlider* TBEiconVol_MicGain = nullptr;
    TRangeSpinEdit* SEBillionMicVolume = nullptr;
    TRangeSpinEdit* SEBillionSpeakerVolume = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    QWidget* buildSoundcardSettings();
    QWidget* buildQuality();
    QWidget* buildDelay();
    QWidget* buildVolume();
    QWidget* buildBerkom();
    QWidget* buildDivaPort();
    QWidget* buildDivaVolume();
    QWidget* buildBillion();
    void FillProcessors();
    void ShowSubPages(int processor);
    // The DIVA record with the dialog's values in bytes 3, 4, 7, 8, 9 and 10.
    std::array<std::uint8_t, 13> divaRecord(std::array<std::uint8_t, 13> record) const;

    QButtonGroup* perfMode_ = nullptr;
    QButtonGroup* perfLevel_ = nullptr;
    bool selecting_ = false;
};

}  // namespace korvane
