/*
 * Chooses what carries the sound of calls, the sound card or a speech processor, and edits the
 * settings that belong to it. The sub-pages are built once, and ShowSubPages() reveals those that
 * fit the selected processor. Load() fills the controls from the daemon and its options record,
 * and Apply() writes them back and notes whether a restart or new device volumes are needed. In
 * between, the DIVA and Billion controls let the user hear a change at once: their handlers put
 * trial values into the options record, have the sound handler apply them and restore the record.
 * Those handlers do nothing until Shown is set, which matters because Load() changes the same
 * controls.
 */
#include "app/options/page_audio.h"

#include <QMessageBox>
#include <memory>

#include "audio/device/advanced_wave_devices.h"
#include "controls/listviews/combo_helpers.h"
#include "controls/qt_text.h"
#include "controls/viewer_launch.h"
#include "daemon/sound_handler.h"
#include "daemon/speech_processor.h"

namespace korvane {
namespace {

// The names repeat the object names set by the constructor and the build methods. The sheets are
// listed too, because their tabs are added without a title.
constexpr TCaption kAudioCaptions[] = {
    {"TSAudio", 45018},
    {"LabAudioDeviceSelect", 45019},
    {"TSSoundcardSettings", 45020},
    {"LabAudioDevicePlay", 45021},
    {"LabAudioDeviceRec", 45022},
    {"BtnSoundcardRunWindowsMixer", 45023},
    {"TSSoundcardQuality", 45024},
    {"LabQualityInfo", 45025},
    {"RBQualityPlay", 45026},
    {"RBQualityRec", 45027},
    {"TSSoundcardDelay", 45028},
    {"LabDelayInfo", 45029},
    {"RBPerfAuto", 45030},
    {"LabSysPerf", 45031},
    {"RBSysPerfLow", 45032},
    {"RBSysPerfMed", 45033},
    {"RBSysPerfHi", 45034},
    {"RBPerfCustom", 45035},
    {"LabCapiBetter", 45036},
    {"LabCapiWorse", 45037},
    {"TSSoundcardVolume", 45038},
    {"LabVolumeHintInputs", 45039},
    {"LabVolumeHintControls", 45040},
    {"TSBerkom", 45041},
    {"LabBerkomSpeaker", 45042},
    {"LabBerkomRinger", 45043},
    {"LabBerkomRingerMin", 45044},
    {"LabBerkomRingerMax", 45045},
    {"GroupBoxBerkomMode", 45046},
    {"TSDivaPort", 45047},
    {"RBEiconDIVAPort_Headset", 45048},
    {"RBEiconDIVAPort_Speakerphone", 45049},
    {"TSDivaVolume", 45050},
    {"GroupBoxDivaHeadset", 45051},
    {"LabDivaHeadsetMic", 45052},
    {"LabDivaHeadsetSpk", 45053},
    {"GroupBoxDivaSpeakerphone", 45054},
    {"LabDivaSpeakerphoneMic", 45055},
    {"LabDivaSpeakerphoneSpk", 45056},
    {"LabDivaSpkGain", 45057},
    {"LabDivaMicGain", 45058},
    {"TSBillion", 45059},
    {"GroupBoxBillionMic", 45060},
    {"LabBillionMic", 45061},
    {"GroupBoxBillionSpk", 45062},
    {"LabBillionSpk", 45063},
};

constexpr std::uint32_t MSG_SOUNDKARTE = 45236;
constexpr std::uint32_t MSG_SOUNDPROCESSORNOTFOUND = 45237;
constexpr std::uint32_t MSG_NO_VOLUME_CONTROL = 45255;
constexpr std::uint32_t MSG_DEFAULT_DEVICE = 45256;
// The processors the combo offers after the sound card, in its order.
constexpr int kListedProcessors[] = {5, 4, 1, 2};
// Doubles as the item data of the combo's first entry and as the fallback when no usable processor
// is selected.
constexpr int kSoundCard = 0;
// Sub-pages of ImagePageControlAudioDeviceOptions.
enum SubPage {
    // These values are used as tab indices, so their order must match the order in which the
    // constructor adds the sheets.
    spSettings,
    spQuality,
    spDelay,
    spVolume,
    spBerkom,
    spDivaPort,
    spDivaVolume,
    spBillion
};
// Sizes the visibility table in ShowSubPages(); it must stay one more than the last sub-page,
// spBillion, which is 7.
constexpr int kSubPages = 8;
// The options record's device volumes.
enum Volume {
    // Indices into DeviceVolumes. Apply() lists its new values in this same order, so a
    // renumbering must be carried over there.
    vBerkomSpeaker = 0,
    vBerkomMode = 1,
    vBerkomRinger = 2,
    vBillionSpeaker = 3,
    vBillionMic = 4
};
// Bytes of the DIVA record and the tag of the control that sets each.
constexpr std::size_t kDivaPreview = 0;
// Stands in byte 0 of a trial record only. Apply() does not put it into the options, because
// divaRecord() leaves byte 0 as it found it.
constexpr std::uint8_t kPreviewMark = 0xFF;
// One step of the TBCapi slider in units of the block length: positions 1 to 7 mean 128 to 896.
constexpr int kBlockUnit = 128;
// Value is what the options record stores and the combo keeps as item data, so it runs from 1 and
// differs from the row, which runs from 0.
struct BerkomMode {
    const char* Name;
    int Value;
};
constexpr BerkomMode kBerkomModes[] = {
    {"Handset", 1}, {"Headset", 2}, {"Handset + Loudhear", 3}, {"Headset + Loudhear", 4}};

// The page step equals the tick distance, so a click beside the handle moves it by one tick. With
// -33 to 18 and a tick of 3 that gives 17 steps; the arrow keys still move by 1.
QSlider* slider(QWidget* parent, const char* name, int minimum, int maximum, int tick = 1) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(minimum, maximum);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(tick);
    bar->setPageStep(tick);
    return bar;
}

}  // namespace

TSAudio::TSAudio(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSAudio", context, parent) {
    auto* page = new QVBoxLayout(this);
    QLabel* select = NewLabel(this, "LabAudioDeviceSelect");
    CBAudioDeviceSelect = NewCombo(this, "CBAudioDeviceSelect");
    select->setBuddy(CBAudioDeviceSelect);
    page->addWidget(select);
    page->addWidget(CBAudioDeviceSelect);
    ImagePageControlAudioDeviceOptions = new TImagePageControl(this);
    ImagePageControlAudioDeviceOptions->setObjectName("ImagePageControlAudioDeviceOptions");
    // A braced list is evaluated from left to right, so the build calls run, and the tabs are
    // numbered, in the order of the SubPage values.
    for (QWidget* sheet : {buildSoundcardSettings(), buildQuality(), buildDelay(), buildVolume(),
                           buildBerkom(), buildDivaPort(), buildDivaVolume(), buildBillion()}) {
        ImagePageControlAudioDeviceOptions->addTab(sheet, QString());
    }
    page->addWidget(ImagePageControlAudioDeviceOptions, 1);
    // QComboBox emits activated only for a choice made by the user. Code that sets the selection
    // itself, as Load() does, has to call the handler explicitly.
    connect(CBAudioDeviceSelect, &QComboBox::activated, this,
            [this] { CBAudioDeviceSelectChange(); });
}

QWidget* TSAudio::buildSoundcardSettings() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSSoundcardSettings");
    auto* rows = new QGridLayout(sheet);
    QLabel* play = NewLabel(sheet, "LabAudioDevicePlay");
    CBAudioDevicePlay = NewCombo(sheet, "CBAudioDevicePlay");
    play->setBuddy(CBAudioDevicePlay);
    QLabel* rec = NewLabel(sheet, "LabAudioDeviceRec");
    CBAudioDeviceRec = NewCombo(sheet, "CBAudioDeviceRec");
    rec->setBuddy(CBAudioDeviceRec);
    BtnSoundcardRunWindowsMixer = NewButton(sheet, "BtnSoundcardRunWindowsMixer");
    rows->addWidget(play, 0, 0);
    rows->addWidget(CBAudioDevicePlay, 0, 1);
    rows->addWidget(rec, 1, 0);
    rows->addWidget(CBAudioDeviceRec, 1, 1);
    rows->addWidget(BtnSoundcardRunWindowsMixer, 2, 1, Qt::AlignLeft);
    rows->setColumnStretch(1, 1);
    // An empty row takes the spare height and keeps the controls at the top.
    rows->setRowStretch(3, 1);
    connect(BtnSoundcardRunWindowsMixer, &QPushButton::clicked, this,
            [this] { BtnSoundcardRunWindowsMixerClick(); });
    return sheet;
}

// The two radio buttons share a parent and so exclude each other; Apply() therefore needs to look
// at RBQualityPlay alone.
QWidget* TSAudio::buildQuality() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSSoundcardQuality");
    auto* rows = new QVBoxLayout(sheet);
    rows->addWidget(NewNote(sheet, "LabQualityInfo"));
    RBQualityPlay = NewRadio(sheet, "RBQualityPlay");
    RBQualityRec = NewRadio(sheet, "RBQualityRec");
    rows->addWidget(RBQualityPlay);
    rows->addWidget(RBQualityRec);
    rows->addStretch();
    return sheet;
}

// Builds two levels of choice: automatic or custom, and below automatic one of three performance
// levels. RBPerfClick() enables the half that belongs to the chosen mode.
QWidget* TSAudio::buildDelay() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSSoundcardDelay");
    auto* rows = new QGridLayout(sheet);
    rows->addWidget(NewNote(sheet, "LabDelayInfo"), 0, 0, 1, 5);
    RBPerfAuto = NewRadio(sheet, "RBPerfAuto");
    rows->addWidget(RBPerfAuto, 1, 0, 1, 5);
    auto* levels = new QWidget(sheet);
    auto* levelRow = new QHBoxLayout(levels);
    levelRow->setContentsMargins(0, 0, 0, 0);
    LabSysPerf = NewLabel(levels, "LabSysPerf");
    RBSysPerfLow = NewRadio(levels, "RBSysPerfLow");
    RBSysPerfMed = NewRadio(levels, "RBSysPerfMed");
    RBSysPerfHi = NewRadio(levels, "RBSysPerfHi");
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabSysPerf, RBSysPerfLow, RBSysPerfMed, RBSysPerfHi}) {
        levelRow->addWidget(w);
    }
    levelRow->addStretch();
    rows->addWidget(levels, 2, 1, 1, 4);
    RBPerfCustom = NewRadio(sheet, "RBPerfCustom");
    rows->addWidget(RBPerfCustom, 3, 0, 1, 5);
    LabCapiBetter = NewLabel(sheet, "LabCapiBetter");
    TBCapi = slider(sheet, "TBCapi", 1, 7);
    LabCapiWorse = NewLabel(sheet, "LabCapiWorse");
    rows->addWidget(LabCapiBetter, 4, 1);
    rows->addWidget(TBCapi, 4, 2);
    rows->addWidget(LabCapiWorse, 4, 3);
    rows->setColumnMinimumWidth(0, 16);
    rows->setColumnStretch(2, 1);
    rows->setRowStretch(5, 1);
    // Separate groups keep the two choices independent, so picking a level does not clear the
    // mode.
    perfMode_ = new QButtonGroup(sheet);
    perfMode_->addButton(RBPerfAuto);
    perfMode_->addButton(RBPerfCustom);
    perfLevel_ = new QButtonGroup(sheet);
    // The ids 0 to 2 are the values Apply() passes to ApplySoundcardPerformance(); custom mode
    // uses 3 and needs no button id.
    perfLevel_->addButton(RBSysPerfLow, 0);
    perfLevel_->addButton(RBSysPerfMed, 1);
    perfLevel_->addButton(RBSysPerfHi, 2);
    for (QRadioButton* radio : {RBPerfAuto, RBPerfCustom}) {
        connect(radio, &QRadioButton::clicked, this, [this] { RBPerfClick(); });
    }
    return sheet;
}

// Holds explanations only, so Load() and Apply() have nothing to do for this sheet.
QWidget* TSAudio::buildVolume() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSSoundcardVolume");
    auto* rows = new QVBoxLayout(sheet);
    rows->addWidget(NewNote(sheet, "LabVolumeHintInputs"));
    rows->addWidget(NewNote(sheet, "LabVolumeHintControls"));
    rows->addStretch();
    return sheet;
}

// No change signal is connected here, unlike on the DIVA and Billion sheets: these values are not
// previewed and reach the options through Apply(). Both sliders stand in column 2, so they line up
// although only the ringer has labels at its ends.
QWidget* TSAudio::buildBerkom() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSBerkom");
    auto* rows = new QGridLayout(sheet);
    QLabel* speaker = NewLabel(sheet, "LabBerkomSpeaker");
    TBBerkomSpeakerVolume = slider(sheet, "TBBerkomSpeakerVolume", 0, 7);
    speaker->setBuddy(TBBerkomSpeakerVolume);
    rows->addWidget(speaker, 0, 0);
    rows->addWidget(TBBerkomSpeakerVolume, 0, 2);
    QLabel* ringer = NewLabel(sheet, "LabBerkomRinger");
    TBBerkomRingerVolume = slider(sheet, "TBBerkomRingerVolume", 0, 10);
    ringer->setBuddy(TBBerkomRingerVolume);
    rows->addWidget(ringer, 1, 0);
    rows->addWidget(NewLabel(sheet, "LabBerkomRingerMin"), 1, 1);
    rows->addWidget(TBBerkomRingerVolume, 1, 2);
    rows->addWidget(NewLabel(sheet, "LabBerkomRingerMax"), 1, 3);
    QGroupBox* mode = NewGroup(sheet, "GroupBoxBerkomMode");
    auto* modeRow = new QHBoxLayout(mode);
    CBBerkomAFEMode = NewCombo(mode, "CBBerkomAFEMode");
    modeRow->addWidget(CBBerkomAFEMode);
    modeRow->addStretch();
    rows->addWidget(mode, 2, 0, 1, 4);
    rows->setColumnStretch(2, 1);
    rows->setRowStretch(3, 1);
    return sheet;
}

QWidget* TSAudio::buildDivaPort() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSDivaPort");
    auto* rows = new QVBoxLayout(sheet);
    RBEiconDIVAPort_Headset = NewRadio(sheet, "RBEiconDIVAPort_Headset");
    RBEiconDIVAPort_Speakerphone = NewRadio(sheet, "RBEiconDIVAPort_Speakerphone");
    rows->addWidget(RBEiconDIVAPort_Headset);
    rows->addWidget(RBEiconDIVAPort_Speakerphone);
    rows->addStretch();
    return sheet;
}

QWidget* TSAudio::buildDivaVolume() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSDivaVolume");
    auto* rows = new QGridLayout(sheet);
    // Describes one spin edit of a group. Spin is the address of the page's member pointer, which
    // lets the loop below both create the control and store it in its member.
    struct Level {
        TRangeSpinEdit** Spin;
        const char* Label;
        const char* Name;
        int Maximum;
        int Tag;
    };
    // Builds a group box with one row per level; each spin edit starts at 0 and ends at the
    // level's Maximum.
    auto group = [&](const char* name, std::initializer_list<Level> levels) {
        QGroupBox* box = NewGroup(sheet, name);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const Level& level : levels) {
            QLabel* label = NewLabel(box, level.Label);
            *level.Spin = NewSpin(box, level.Name, label, 0, level.Maximum);
            grid->addWidget(label, row, 0);
            grid->addWidget(*level.Spin, row, 1);
            // Copied because the list of levels is gone by the time the signal arrives; the
            // handler must not hold a reference to it.
            const int tag = level.Tag;
            connect(*level.Spin, &QSpinBox::valueChanged, this,
                    [this, tag] { EiconVolumeChange(tag); });
            ++row;
        }
        grid->setColumnStretch(2, 1);
        return box;
    };
    rows->addWidget(group("GroupBoxDivaHeadset", {{&SEEiconVol_HeadsetMicLevel, "LabDivaHeadsetMic",
                                                   "SEEiconVol_HeadsetMicLevel", 8, 1},
                                                  {&SEEiconVol_HeadsetSpkLevel, "LabDivaHeadsetSpk",
                                                   "SEEiconVol_HeadsetSpkLevel", 5, 2}}),
                    0, 0, 1, 2);
    rows->addWidget(group("GroupBoxDivaSpeakerphone",
                          {{&SEEiconVol_SpeakerphoneMicLevel, "LabDivaSpeakerphoneMic",
                            "SEEiconVol_SpeakerphoneMicLevel", 8, 16},
                           {&SEEiconVol_SpeakerphoneSpkLevel, "LabDivaSpeakerphoneSpk",
                            "SEEiconVol_SpeakerphoneSpkLevel", 12, 32}}),
                    0, 2, 1, 2);
    QLabel* spk = NewLabel(sheet, "LabDivaSpkGain");
    TBEiconVol_SpkGain = slider(sheet, "TBEiconVol_SpkGain", -33, 18, 3);
    QLabel* mic = NewLabel(sheet, "LabDivaMicGain");
    TBEiconVol_MicGain = slider(sheet, "TBEiconVol_MicGain", -33, 18, 3);
    spk->setBuddy(TBEiconVol_SpkGain);
    mic->setBuddy(TBEiconVol_MicGain);
    rows->addWidget(spk, 1, 0);
    rows->addWidget(TBEiconVol_SpkGain, 1, 1, 1, 3);
    rows->addWidget(mic, 2, 0);
    rows->addWidget(TBEiconVol_MicGain, 2, 1, 1, 3);
    rows->setRowStretch(3, 1);
    // Both gain sliders report the same tag, 64, whereas the four spin edits have a tag each: 1,
    // 2, 16 and 32.
    for (QSlider* gain : {TBEiconVol_SpkGain, TBEiconVol_MicGain}) {
        connect(gain, &QSlider::valueChanged, this, [this] { EiconVolumeChange(64); });
    }
    return sheet;
}

QWidget* TSAudio::buildBillion() {
    auto* sheet = new QWidget;
    sheet->setObjectName("TSBillion");
    auto* rows = new QHBoxLayout(sheet);
    // Captures by reference are fine for the helper, which runs only inside this method; the
    // connected handler outlives it and captures just the page.
    auto group = [&](const char* groupName, const char* labelName, const char* spinName) {
        QGroupBox* box = NewGroup(sheet, groupName);
        auto* row = new QHBoxLayout(box);
        QLabel* label = NewLabel(box, labelName);
        TRangeSpinEdit* spin = NewSpin(box, spinName, label, 0, 7);
        row->addWidget(label);
        row->addWidget(spin);
        row->addStretch();
        rows->addWidget(box, 0, Qt::AlignTop);
        connect(spin, &QSpinBox::valueChanged, this, [this] { BillionVolumeChange(); });
        return spin;
    };
    SEBillionMicVolume = group("GroupBoxBillionMic", "LabBillionMic", "SEBillionMicVolume");
    SEBillionSpeakerVolume = group("GroupBoxBillionSpk", "LabBillionSpk", "SEBillionSpeakerVolume");
    return sheet;
}

std::span<const TCaption> TSAudio::CaptionTable() const {
    return kAudioCaptions;
}

void TSAudio::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    // The combo is empty until Load() has filled it. Only the sound card's entry is translated;
    // the processor names are the same in every language.
    if (CBAudioDeviceSelect->count() > 0) {
        CBAudioDeviceSelect->setItemText(0, textOf(MSG_SOUNDKARTE));
    }
}

// Stores the processor's index as item data, since rows and indices differ: row 1 carries 5, row 2
// carries 4, row 3 carries 1 and row 4 carries 2.
void TSAudio::FillProcessors() {
    CBAudioDeviceSelect->clear();
    CBAudioDeviceSelect->addItem(ctx_.Text(MSG_SOUNDKARTE), kSoundCard);
    for (const int index : kListedProcessors) {
        CBAudioDeviceSelect->addItem(
            QStringLiteral("DSP: ") +
                toQString(kSpeechProcessorNames[static_cast<std::size_t>(index)]),
            index);
    }
}

// Starts from the sound card and raises a negative result to it, so callers may use the return
// value as an array index without a check for below zero.
int TSAudio::SelectedProcessor() const {
    int index = kSoundCard;
    GetSelectedItemObject(*CBAudioDeviceSelect, index);
    return std::max(index, kSoundCard);
}

// The range is tested before the index is narrowed to a byte; otherwise 256 would turn into 0 and
// pass as the sound card.
bool TSAudio::ProcessorFound(int index) const {
    return index >= 0 && index < kSpeechProcessorCount &&
           SpeechProcessorFound(static_cast<std::uint8_t>(index),
                                ctx_.Daemon.Engine().DetectDeviceType());
}

// Fills the lists before selecting in them and can be called again, as the processor and mode
// combos are cleared first. It may open a message box, because it runs the same check as a choice
// made by the user.
void TSAudio::Load() {
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    FillProcessors();
    // A stored speech processor the controller does not carry, while another one carries the
    // calls: the page shows the one in use, as the telephone window's button does.
    std::uint8_t shown = options.SpeechProcessor;
    const std::uint8_t inUse = SpeechProcessorInUse(shown, ctx_.Daemon.Engine().DeviceKind);
    // If 4 is stored but not found and 5 is in use, 5 is shown. If the sound card is in use
    // instead, the stored 4 stays selected and CBAudioDeviceSelectChange() below warns and falls
    // back to the sound card.
    if (!ProcessorFound(shown) && inUse != kSpeechProcessorSoundCard) {
        shown = inUse;
    }
    // A stored value the combo does not offer, such as 3, selects the first row, the sound card.
    if (!SelectItemByObject(*CBAudioDeviceSelect, shown)) {
        CBAudioDeviceSelect->setCurrentIndex(0);
    }
    CBAudioDeviceSelectChange();
    // The device lists come from the sound handler's devices; before the sound card is
    // started, from devices of their own.
    std::unique_ptr<TAdvancedWavePlayer> ownPlayer;
    std::unique_ptr<TAdvancedWaveRecorder> ownRecorder;
    // These never own a device: they point either at the sound handler's devices or at the two
    // temporary ones, which live until the end of this method.
    TAdvancedAudio* player = nullptr;
    TAdvancedAudio* recorder = nullptr;
    if (TKVSoundHandler* sound = ctx_.Daemon.SoundHandler()) {
        player = &sound->Wave().Player();
        recorder = &sound->Wave().Recorder();
    } else {
        ownPlayer = std::make_unique<TAdvancedWavePlayer>();
        ownRecorder = std::make_unique<TAdvancedWaveRecorder>();
        player = ownPlayer.get();
        recorder = ownRecorder.get();
    }
    for (auto [audio, combo, stored] :
         {std::tuple{player, CBAudioDevicePlay, ctx_.Daemon.CustomDevPlay},
          std::tuple{recorder, CBAudioDeviceRec, ctx_.Daemon.CustomDevRec}}) {
        // The same steps serve playing and recording. A stored device that is not in the list
        // falls back to the entry with the data -1, the value Apply() also starts from.
        FillAudioDeviceList(*audio, *combo, ctx_.Text(MSG_DEFAULT_DEVICE));
        if (!SelectItemByObject(*combo, stored)) {
            SelectItemByObject(*combo, -1);
        }
    }
    // Zero means playing; any other stored value selects recording.
    SetCheckedQuietly(ctx_.Daemon.SoundcardQuality == 0 ? RBQualityPlay : RBQualityRec, true);
    RBPerfClick();
    const std::int32_t perf = ctx_.Daemon.SoundcardPerf;
    // Values 0 to 2 are the automatic levels and anything else means custom. A 1 checks RBPerfAuto
    // and RBSysPerfMed; a 3 checks RBPerfCustom, with RBSysPerfLow checked but disabled, so a
    // later switch to automatic finds a level selected.
    SetCheckedQuietly(perf >= 0 && perf <= 2 ? RBPerfAuto : RBPerfCustom, true);
    SetCheckedQuietly(perf == 1 ? RBSysPerfMed : perf == 2 ? RBSysPerfHi : RBSysPerfLow, true);
    // The quiet changes above emit no click, so the enabled states have to be brought into line by
    // hand.
    RBPerfClick();
    SEBillionSpeakerVolume->setValue(options.DeviceVolumes[vBillionSpeaker]);
    SEBillionMicVolume->setValue(options.DeviceVolumes[vBillionMic]);
    // Qt refuses to uncheck the checked button of an exclusive set. Lifting the exclusion lets
    // both be set from the stored port on their own, and it is restored before the user can click.
    RBEiconDIVAPort_Headset->setAutoExclusive(false);
    RBEiconDIVAPort_Speakerphone->setAutoExclusive(false);
    SetCheckedQuietly(RBEiconDIVAPort_Headset, options.EiconDivaPort == 0);
    SetCheckedQuietly(RBEiconDIVAPort_Speakerphone, options.EiconDivaPort == 1);
    RBEiconDIVAPort_Headset->setAutoExclusive(true);
    RBEiconDIVAPort_Speakerphone->setAutoExclusive(true);
    const auto& diva = options.EiconDivaVolume;
    SEEiconVol_HeadsetMicLevel->setValue(diva[3]);
    SEEiconVol_HeadsetSpkLevel->setValue(diva[4]);
    SEEiconVol_SpeakerphoneMicLevel->setValue(diva[7]);
    SEEiconVol_SpeakerphoneSpkLevel->setValue(diva[8]);
    // The gains are signed values kept in unsigned bytes: a stored 223 reads back as -33.
    TBEiconVol_SpkGain->setValue(static_cast<std::int8_t>(diva[9]));
    TBEiconVol_MicGain->setValue(static_cast<std::int8_t>(diva[10]));
    TBBerkomSpeakerVolume->setValue(options.DeviceVolumes[vBerkomSpeaker]);
    TBBerkomRingerVolume->setValue(options.DeviceVolumes[vBerkomRinger]);
    CBBerkomAFEMode->clear();
    for (const BerkomMode& mode : kBerkomModes) {
        CBBerkomAFEMode->addItem(QString::fromLatin1(mode.Name), mode.Value);
    }
    SelectItemByObject(*CBBerkomAFEMode, options.DeviceVolumes[vBerkomMode]);
    // Whole division, then the slider's own range: 640 gives position 5, while 1024 gives 8 and is
    // held at 7.
    TBCapi->setValue(ctx_.Daemon.BlockLen / kBlockUnit);
}

// Compares before it overwrites, setting by setting, since the old value is the only way to tell
// whether a restart or new device volumes are needed. The flags in state are only set, never
// cleared, so what other code noted there remains.
void TSAudio::Apply(TApplyState& state) {
    TISDNDmnKV20Settings& daemon = ctx_.Daemon;
    TISDNDaemonProfessionalOptions& options = daemon.Options();
    const auto processor = static_cast<std::uint8_t>(SelectedProcessor());
    if (processor != options.SpeechProcessor) {
        options.SpeechProcessor = processor;
        state.Restart = true;
    }
    // Kept because the calls below may change BlockLen. The restart depends on the resulting
    // length, not on which button is checked, so a different level with an equal length asks for
    // none.
    const std::uint16_t blockLength = daemon.BlockLen;
    if (RBPerfAuto->isChecked()) {
        // checkedId() is -1 when no level is checked; the performance is then left as it is.
        if (perfLevel_->checkedId() >= 0) {
            daemon.ApplySoundcardPerformance(perfLevel_->checkedId());
        }
    } else {
        // Position 5 becomes 640. The value is set before the call, so it is in place when level 3
        // is applied.
        daemon.CustomCapi = TBCapi->value() * kBlockUnit;
        daemon.ApplySoundcardPerformance(3);
    }
    if (daemon.BlockLen != blockLength) {
        state.Restart = true;
    }
    // -1 stands for the default device and remains if a combo yields no selection.
    int play = -1;
    int rec = -1;
    GetSelectedItemObject(*CBAudioDevicePlay, play);
    GetSelectedItemObject(*CBAudioDeviceRec, rec);
    if (play != daemon.CustomDevPlay || rec != daemon.CustomDevRec) {
        state.Restart = true;
    }
    daemon.CustomDevPlay = play;
    daemon.CustomDevRec = rec;
    daemon.SoundcardQuality = RBQualityPlay->isChecked() ? 0 : 1;

    const auto diva = divaRecord(options.EiconDivaVolume);
    const std::uint8_t port = RBEiconDIVAPort_Headset->isChecked() ? 0 : 1;
    // Starts from the stored mode, so a combo that yields no selection leaves it unchanged.
    int mode = options.DeviceVolumes[vBerkomMode];
    GetSelectedItemObject(*CBBerkomAFEMode, mode);
    // The order is that of the Volume values: speaker, mode and ringer of the Berkom device, then
    // speaker and microphone of the Billion device.
    const std::array<std::int32_t, 5> wanted = {
        TBBerkomSpeakerVolume->value(), mode, TBBerkomRingerVolume->value(),
        SEBillionSpeakerVolume->Value(), SEBillionMicVolume->Value()};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (options.DeviceVolumes[i] != wanted[i]) {
            state.DeviceVolumesChanged = true;
            options.DeviceVolumes[i] = wanted[i];
        }
    }
    // Must come before the two assignments below, which would make both sides equal.
    if (diva != options.EiconDivaVolume || port != options.EiconDivaPort) {
        state.DeviceVolumesChanged = true;
    }
    options.EiconDivaVolume = diva;
    options.EiconDivaPort = port;
}

// Works on a copy and sets bytes 3, 4, 7, 8, 9 and 10 from the controls; the other seven pass
// through. Apply() hands in the stored record to keep those bytes, while the preview hands in
// zeros.
std::array<std::uint8_t, 13> TSAudio::divaRecord(std::array<std::uint8_t, 13> record) const {
    record[3] = static_cast<std::uint8_t>(SEEiconVol_HeadsetMicLevel->value());
    record[4] = static_cast<std::uint8_t>(SEEiconVol_HeadsetSpkLevel->value());
    record[7] = static_cast<std::uint8_t>(SEEiconVol_SpeakerphoneMicLevel->value());
    record[8] = static_cast<std::uint8_t>(SEEiconVol_SpeakerphoneSpkLevel->value());
    // Goes through a signed byte to keep the sign: -3 is stored as 253, and Load() turns it back
    // into -3.
    record[9] = static_cast<std::uint8_t>(static_cast<std::int8_t>(TBEiconVol_SpkGain->value()));
    record[10] = static_cast<std::uint8_t>(static_cast<std::int8_t>(TBEiconVol_MicGain->value()));
    return record;
}

// Checks the choice against the hardware, falls back to the sound card with a warning if the
// processor is not found, and then shows the matching sub-pages.
void TSAudio::CBAudioDeviceSelectChange() {
    // The message box below runs its own event loop, and reselecting changes the combo; the flag
    // stops either from entering this method a second time.
    if (selecting_) {
        return;
    }
    int processor = SelectedProcessor();
    if (!ProcessorFound(processor)) {
        const QString name = toQString(kSpeechProcessorNames[static_cast<std::size_t>(processor)]);
        const QString text = toQString(TComponentEx::ModuleResText(
            ctx_.Localize.GetResModule(), MSG_SOUNDPROCESSORNOTFOUND, fromQString(name)));
        selecting_ = true;
        QMessageBox::warning(this, window()->windowTitle(), text, QMessageBox::Ok);
        SelectItemByObject(*CBAudioDeviceSelect, kSoundCard);
        selecting_ = false;
        processor = kSoundCard;
    }
    ShowSubPages(processor);
    // Reached with a processor only if it was found, so the callback is not run for a choice that
    // was just rejected.
    if (processor != kSoundCard && OnExternalProcessor) {
        OnExternalProcessor();
    }
}

// Starts with all sub-pages hidden and marks those of the processor. For 4 these are tabs 5 and 6,
// and tab 5 becomes the current one.
void TSAudio::ShowSubPages(int processor) {
    bool shown[kSubPages] = {};
    switch (processor) {
        case kSoundCard:
            shown[spSettings] = shown[spQuality] = shown[spDelay] = shown[spVolume] = true;
            break;
        case 1:
        case 2:
            shown[spBerkom] = true;
            break;
        case 4:
            shown[spDivaPort] = shown[spDivaVolume] = true;
            break;
        case 5:
            shown[spBillion] = true;
            break;
        default:
            break;
    }
    int first = -1;
    for (int sub = 0; sub < kSubPages; ++sub) {
        ImagePageControlAudioDeviceOptions->SetPageVisible(sub, shown[sub]);
        if (shown[sub] && first < 0) {
            first = sub;
        }
    }
    // An index without sub-pages hides every tab, and the current index is then left alone.
    if (first >= 0) {
        ImagePageControlAudioDeviceOptions->setCurrentIndex(first);
    }
}

// Takes the mode from RBPerfCustom alone, so if neither button is checked the page counts as
// automatic and RBPerfAuto is checked to match.
void TSAudio::RBPerfClick() {
    const bool automatic = !RBPerfCustom->isChecked();
    SetCheckedQuietly(RBPerfAuto, automatic);
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabSysPerf, RBSysPerfLow, RBSysPerfMed, RBSysPerfHi}) {
        w->setEnabled(automatic);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{TBCapi, LabCapiBetter, LabCapiWorse}) {
        w->setEnabled(!automatic);
    }
}

// Lets the user hear the new Billion volumes without storing them. Nothing happens before the page
// is shown or while there is no sound handler to apply them.
void TSAudio::BillionVolumeChange() {
    TKVSoundHandler* sound = ctx_.Daemon.SoundHandler();
    if (!Shown || sound == nullptr) {
        return;
    }
    auto& volumes = ctx_.Daemon.Options().DeviceVolumes;
    // volumes is a reference to the live record, so this has to be a real copy; it undoes the
    // trial values after the call.
    const auto kept = volumes;
    volumes[vBillionSpeaker] = SEBillionSpeakerVolume->value();
    volumes[vBillionMic] = SEBillionMicVolume->value();
    sound->ApplyDeviceVolumes();
    volumes = kept;
    // Records that the device may now be set differently from the options record, which has its
    // old values back.
    DeviceVolumesDirty = true;
}

// Previews the DIVA settings in the same way, with a record that also names the control that
// moved. The tag must be positive.
void TSAudio::EiconVolumeChange(int tag) {
    TKVSoundHandler* sound = ctx_.Daemon.SoundHandler();
    if (!Shown || tag <= 0 || sound == nullptr) {
        return;
    }
    auto& record = ctx_.Daemon.Options().EiconDivaVolume;
    const auto kept = record;
    // Begins with zeros, not with the stored record, so the bytes without a control are zero in a
    // preview.
    std::array<std::uint8_t, 13> preview{};
    preview = divaRecord(preview);
    preview[kDivaPreview] = kPreviewMark;
    // The tag is split into a low and a high byte: 64 gives 64 and 0. The tags in use fit into the
    // low byte. divaRecord() does not touch bytes 1 and 2, so they can be set after it.
    preview[1] = static_cast<std::uint8_t>(tag & 0xFF);
    preview[2] = static_cast<std::uint8_t>((tag >> 8) & 0xFF);
    record = preview;
    sound->ApplyDeviceVolumes();
    record = kept;
    DeviceVolumesDirty = true;
}

void TSAudio::BtnSoundcardRunWindowsMixerClick() {
    // The desktop's volume control: the first of the usual ones that starts.
    const char* const programs[] = {"pavucontrol", "pavucontrol-qt", "gnome-control-center",
                                    "kcmshell6", "kmix"};
    for (const char* program : programs) {
        std::vector<std::string> argv{program};
        // These two are general settings programs and need the name of the page to open; the
        // others start as volume controls without an argument.
        if (argv.front() == "gnome-control-center") {
            argv.emplace_back("sound");
        } else if (argv.front() == "kcmshell6") {
            argv.emplace_back("kcm_pulseaudio");
        }
        // A result of 0 counts as started and ends the search; any other moves on to the next
        // program.
        if (LaunchViewer(argv) == 0) {
            return;
        }
    }
    // None is installed: a click that shows nothing would leave the user guessing.
    QStringList tried;
    // The message names the programs that were tried, so the user can see which ones would work.
    for (const char* program : programs) {
        tried << program;
    }
    const QString text = toQString(TComponentEx::ModuleResText(
        ctx_.Localize.GetResModule(), MSG_NO_VOLUME_CONTROL, fromQString(tried.join(", "))));
    QMessageBox::warning(this, window()->windowTitle(), text, QMessageBox::Ok);
}

}  // namespace korvane
