/*
 * Builds the widgets that set how an incoming call rings and carries their values to and from the
 * daemon object's settings. Load copies the stored values into the widgets, and Apply writes them
 * back and ends with ApplyRingSettings. The foreground switch lies among the daemon's general
 * options and has its own apply step. The melody list is made from the caption of its label, so it
 * is filled again with each change of captions. A wave file picked in the dialog is opened once as
 * a test before its path reaches the edit.
 */
#include "app/options/page_ring_in.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "audio/file/wave_stream.h"
#include "audio/wave_format.h"
#include "controls/qt_text.h"
#include "daemon/sound_handler.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

// Each name here is also passed to one of the New... helpers in the constructor, so a widget
// renamed there must be renamed here too.
constexpr TCaption kRingInCaptions[] = {
    {"TSRingIn", 45097},
    {"LabRingInIntro", 45098},
    {"GroupBoxRingInWav", 45099},
    {"CBRingInWAV", 45100},
    {"LabSoundRingIn", 45101},
    {"CBRingInWAVLoop", 45102},
    {"GroupBoxRingInPCSpeaker", 45103},
    {"CBRingInPCSpeaker", 45104},
    {"LabRingInPCSpeakerMelody", 45105},
    {"BtnRingInPCSpeakerTest", 45106},
    {"CBRingInPCSpeakerLoop", 45107},
    {"LabRingInPCSpeakerPause", 45108},
    {"LabRingInPCSpeakerPauseMs", 45109},
    {"CBBringMainWindowToForeground", 45110},
};

// Text numbers: the filter of the file dialog, the reason given for a wave file that is not PCM,
// and the question that carries such a reason.
constexpr std::uint32_t MSG_WAVFILTER = 45231;
constexpr std::uint32_t MSG_WAVEFILE_NOPCM = 45234;
constexpr std::uint32_t MSG_WAVEFILE_OPENERR = 45235;

// "Audio-Dateien (*.WAV)|*.WAV" as a Qt filter: "Audio-Dateien (*.WAV *.wav)".
QString qtFilter(const QString& filter) {
    // Only the part before the first bar is kept, because Qt reads the patterns from the
    // parentheses and not from behind a bar. The lower-case pattern is added because file names on
    // Linux differ by case. A text without "*.WAV" passes unchanged.
    const QString shown = filter.section('|', 0, 0);
    return shown.contains("*.WAV") ? QString(shown).replace("*.WAV", "*.WAV *.wav") : shown;
}

}  // namespace

TSRingIn::TSRingIn(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSRingIn", context, parent) {
    auto* page = new QVBoxLayout(this);
    QLabel* intro = NewNote(this, "LabRingInIntro");
    page->addWidget(intro);

    QGroupBox* wave = NewGroup(this, "GroupBoxRingInWav");
    auto* waveRows = new QGridLayout(wave);
    CBRingInWAV = NewCheckBox(wave, "CBRingInWAV");
    waveRows->addWidget(CBRingInWAV, 0, 0, 1, 3);
    QLabel* file = NewLabel(wave, "LabSoundRingIn");
    EditSoundRingIn = NewEdit(wave, "EditSoundRingIn");
    file->setBuddy(EditSoundRingIn);
    BtnWavSoundRing = NewBrowseButton(wave, "BtnWavSoundRing");
    waveRows->addWidget(file, 1, 0);
    waveRows->addWidget(EditSoundRingIn, 1, 1);
    waveRows->addWidget(BtnWavSoundRing, 1, 2);
    CBRingInWAVLoop = NewCheckBox(wave, "CBRingInWAVLoop");
    waveRows->addWidget(CBRingInWAVLoop, 2, 1, 1, 2);
    page->addWidget(wave);

    QGroupBox* speaker = NewGroup(this, "GroupBoxRingInPCSpeaker");
    auto* speakerRows = new QGridLayout(speaker);
    CBRingInPCSpeaker = NewCheckBox(speaker, "CBRingInPCSpeaker");
    speakerRows->addWidget(CBRingInPCSpeaker, 0, 0, 1, 4);
    LabRingInPCSpeakerMelody = NewLabel(speaker, "LabRingInPCSpeakerMelody");
    CBRingInPCSpeakerMelody = NewCombo(speaker, "CBRingInPCSpeakerMelody");
    LabRingInPCSpeakerMelody->setBuddy(CBRingInPCSpeakerMelody);
    BtnRingInPCSpeakerTest = NewButton(speaker, "BtnRingInPCSpeakerTest");
    speakerRows->addWidget(LabRingInPCSpeakerMelody, 1, 0);
    speakerRows->addWidget(CBRingInPCSpeakerMelody, 1, 1);
    speakerRows->addWidget(BtnRingInPCSpeakerTest, 1, 2);
    CBRingInPCSpeakerLoop = NewCheckBox(speaker, "CBRingInPCSpeakerLoop");
    speakerRows->addWidget(CBRingInPCSpeakerLoop, 2, 1, 1, 3);
    LabRingInPCSpeakerPause = NewLabel(speaker, "LabRingInPCSpeakerPause");
    SERingInPCSpeakerPause =
        NewSpin(speaker, "SERingInPCSpeakerPause", LabRingInPCSpeakerPause, 0, 5000, 100);
    LabRingInPCSpeakerPauseMs = NewLabel(speaker, "LabRingInPCSpeakerPauseMs");
    auto* pause = new QHBoxLayout;
    pause->addWidget(SERingInPCSpeakerPause);
    pause->addWidget(LabRingInPCSpeakerPauseMs);
    pause->addStretch();
    speakerRows->addWidget(LabRingInPCSpeakerPause, 3, 0);
    speakerRows->addLayout(pause, 3, 1, 1, 3);
    speakerRows->setColumnStretch(3, 1);
    page->addWidget(speaker);
    CBBringMainWindowToForeground = NewCheckBox(this, "CBBringMainWindowToForeground");
    page->addWidget(CBBringMainWindowToForeground);
    page->addStretch();

    // The signal clicked comes from the user only, not from setChecked, so Load has to call the
    // same method itself after setting the box.
    connect(CBRingInPCSpeakerLoop, &QCheckBox::clicked, this,
            [this] { CBRingInPCSpeakerLoopClick(); });
    connect(BtnRingInPCSpeakerTest, &QPushButton::clicked, this,
            [this] { BtnRingInPCSpeakerTestClick(); });
    connect(BtnWavSoundRing, &QPushButton::clicked, this, [this] { BtnWavSoundRingClick(); });
}

std::span<const TCaption> TSRingIn::CaptionTable() const {
    return kRingInCaptions;
}

// The base class goes first: FillMelodies reads the label's text, which has to be in the new
// language by then.
void TSRingIn::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    FillMelodies();
}

// Rebuilds the entries as the label's caption plus a number: "&Melodie" gives "Melodie 1" to
// "Melodie 13". The access key mark is taken out, since a combo box entry would show it. Clearing
// loses the selection, so the index is noted before and set again after. An empty list reports -1,
// which becomes the first entry.
void TSRingIn::FillMelodies() {
    const int chosen = std::max(CBRingInPCSpeakerMelody->currentIndex(), 0);
    QString melody = LabRingInPCSpeakerMelody->text();
    melody.remove('&');
    CBRingInPCSpeakerMelody->clear();
    for (int number = 1; number <= kRingMelodies; ++number) {
        CBRingInPCSpeakerMelody->addItem(melody + ' ' + QString::number(number));
    }
    CBRingInPCSpeakerMelody->setCurrentIndex(chosen);
}

void TSRingIn::Load() {
    const TRingSettings& ring = ctx_.Daemon.Ring;
    // Load may run before any captions are set. Without entries the index set below would select
    // nothing, and Apply would then store melody 0 in place of the saved one.
    if (CBRingInPCSpeakerMelody->count() < kRingMelodies) {
        FillMelodies();
    }
    CBRingInWAV->setChecked(ring.Wav);
    EditSoundRingIn->setText(toQString(ring.WaveFile));
    CBRingInWAVLoop->setChecked(ring.WavLoop);
    CBRingInPCSpeaker->setChecked(ring.PcSpeaker);
    // A stored number beyond the list is cut to the last entry: 200 becomes index 12.
    CBRingInPCSpeakerMelody->setCurrentIndex(
        std::min<int>(ring.PcSpeakerMelody, kRingMelodies - 1));
    CBRingInPCSpeakerLoop->setChecked(ring.PcSpeakerLoop);
    SERingInPCSpeakerPause->setValue(ring.PcSpeakerPause);
    CBRingInPCSpeakerLoopClick();
    CBBringMainWindowToForeground->setChecked(ctx_.Daemon.Options().WindowToForegroundOnCall);
}

void TSRingIn::Apply() {
    TRingSettings& ring = ctx_.Daemon.Ring;
    ring.Wav = CBRingInWAV->isChecked();
    ring.WaveFile = fromQString(EditSoundRingIn->text());  // kept as typed
    ring.WavLoop = CBRingInWAVLoop->isChecked();
    ring.PcSpeaker = CBRingInPCSpeaker->isChecked();
    // The stored melody counts from 0, so "Melodie 3" is kept as 2. No selection (-1) is stored as
    // 0, and the largest index, 12, fits the byte.
    ring.PcSpeakerMelody =
        static_cast<std::uint8_t>(std::max(0, CBRingInPCSpeakerMelody->currentIndex()));
    ring.PcSpeakerLoop = CBRingInPCSpeakerLoop->isChecked();
    // Value() reads the typed text first, so a number still being edited counts as well.
    ring.PcSpeakerPause = SERingInPCSpeakerPause->Value();
    // Comes after all fields are written, so that the call finds the complete new settings.
    ctx_.Daemon.ApplyRingSettings();
}

void TSRingIn::ApplyForeground() {
    ctx_.Daemon.Options().WindowToForegroundOnCall = CBBringMainWindowToForeground->isChecked();
}

void TSRingIn::CBRingInPCSpeakerLoopClick() {
    const bool looping = CBRingInPCSpeakerLoop->isChecked();
    LabRingInPCSpeakerPause->setEnabled(looping);
    LabRingInPCSpeakerPauseMs->setEnabled(looping);
    SERingInPCSpeakerPause->setEnabled(looping);
    // The spin edit is also coloured to match its state, in addition to being switched on or off.
    ColourByEnabled(SERingInPCSpeakerPause, looping);
}

void TSRingIn::BtnRingInPCSpeakerTestClick() {
    const int melody = CBRingInPCSpeakerMelody->currentIndex();
    TKVSoundHandler* sound = ctx_.Daemon.SoundHandler();
    // Without a selection or without a sound handler the button does nothing. The preset number is
    // the index from 0, the same number that Apply stores.
    if (melody >= 0 && sound != nullptr) {
        sound->Beeper().PlayPreset(melody);
    }
}

void TSRingIn::BtnWavSoundRingClick() {
    // A name without a folder (the default "ringin.wav") is a sound of the program's sound
    // folder, where the telephone takes it from: the dialog opens there, not in the folder
    // the program happened to be started in.
    const QString typed = EditSoundRingIn->text();
    // An absolute path opens the dialog at that file. Any other text is joined to the sound
    // folder: with the folder "/snd", "ringin.wav" gives "/snd/ringin.wav". The folder is held as
    // bytes in the file system's encoding and is decoded first.
    const QString start =
        QDir::isAbsolutePath(typed)
            ? typed
            : QDir(QFile::decodeName(QByteArray::fromStdString(ctx_.Daemon.SoundDir)))
                  .filePath(typed);
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), start, qtFilter(ctx_.Text(MSG_WAVFILTER)));
    // A cancelled dialog returns an empty string, and the edit keeps its text.
    if (!chosen.isEmpty()) {
        TakeWaveFile(chosen);
    }
}

// Opens the file as a trial and collects a reason against it in `problem`: either the format tag
// is not PCM, or opening threw an exception. An empty reason means that the path is taken without
// a question. The stream lives only inside the try block, so it is gone before the question
// appears.
void TSRingIn::TakeWaveFile(const QString& chosen) {
    QString problem;
    try {
        TWaveStream wave;
        wave.OpenRead(QFile::encodeName(chosen).toStdString(), 0);
        if (wave.Format().wFormatTag != kWaveFormatPcm) {
            problem = ctx_.Text(MSG_WAVEFILE_NOPCM);
        }
    } catch (const std::exception& error) {
        problem = toQString(UserErrorText(ctx_.Localize.GetResModule(), error));
    }
    if (!problem.isEmpty()) {
        const QString question = toQString(TComponentEx::ModuleResText(
            ctx_.Localize.GetResModule(), MSG_WAVEFILE_OPENERR, fromQString(problem)));
        const auto answer = QMessageBox::warning(
            this, window()->windowTitle(), question,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // No and Cancel both leave the edit as it was; only Yes goes on to take the path in spite
        // of the reason shown.
        if (answer != QMessageBox::Yes) {
            return;
        }
    }
    EditSoundRingIn->setText(chosen);  // the path as chosen: a Linux path keeps its case
}

}  // namespace korvane
