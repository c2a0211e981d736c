// TAdvancedMixer and TAdvancedControlMixer on fake mixers of several topologies, with fake
// widgets standing in for a form's controls.

#include <gtest/gtest.h>

#include "audio/device/advanced_control_mixer.h"
#include "audio/device/advanced_wave_devices.h"
#include "platform/mixer/virtual/fake_mixer.h"
#include "platform/msg/message_loop.h"

namespace korvane {
namespace {

using namespace platform::mixer;

// Only drag() runs OnChange; SetPosition() stores the value silently. A bar moved by the mixer
// therefore never looks like a user's drag, and a test can tell the two directions apart.
class FakeTrackBar : public TMixerTrackBar {
  public:
    explicit FakeTrackBar(bool vertical = false) : vertical_(vertical) {}
    int Min() const override { return min_; }
    int Max() const override { return max_; }
    int Position() const override { return position_; }
    bool Vertical() const override { return vertical_; }
    // The position is not clamped to the new range, so a test reads back exactly what the mixer
    // last passed to SetPosition().
    void SetRange(int min, int max) override {
        min_ = min;
        max_ = max;
    }
    void SetPosition(int position) override { position_ = position; }
    void SetPageSize(int size) override { pageSize = size; }
    void SetLineSize(int size) override { lineSize = size; }
    void SetTickFrequency(int) override {}
    void SetTickStyle(TTickStyle) override {}
    void SetHint(const std::string& text) override { hint = text; }
    void Show() override { shown = true; }

    // The user drags the bar.
    void drag(int position) {
        // The position is stored before the handler runs, because a handler that reads Position()
        // must see the dragged value.
        position_ = position;
        if (OnChange) {
            OnChange();
        }
    }

    int pageSize = 0, lineSize = 0;
    std::string hint;
    bool shown = false;

  private:
    bool vertical_;
    int min_ = 0, max_ = 10, position_ = 0;
};

// Unlike the track bar, this box runs OnClick on each change of state, including one made by the
// mixer itself. Setting the state it already has does nothing, which also ends a loop in which the
// handler sets the box again. The new state is stored first, so the handler reads it.
class FakeCheckBox : public TMixerCheckBox {
  public:
    bool Checked() const override { return checked_; }
    void SetChecked(bool checked) override {
        if (checked_ != checked) {
            checked_ = checked;
            if (OnClick) {
                OnClick();
            }
        }
    }
    void Show() override {}

  private:
    bool checked_ = false;
};

class FakeProgressBar : public TMixerProgressBar {
  public:
    void SetRange(int min, int max) override {
        this->min = min;
        this->max = max;
    }
    void SetPosition(int value) override { position = value; }
    void Show() override {}
    // The position starts at -1, outside the meter's range, so a 0 read later proves that the
    // mixer has written to the bar.
    int min = 0, max = 0, position = -1;
};

class FakeButton : public TMixerToggleButton {
  public:
    void SetGlyph(const std::string& name) override { glyph = name; }
    void Show() override {}
    // A click changes nothing in the button itself. The glyph changes only when the handler's work
    // leads to SetGlyph().
    void click() {
        if (OnClick) {
            OnClick();
        }
    }
    std::string glyph;
};

// A recording destination with a mixer list (multi-select) over microphone and line in.
FakeMixerTopology mixerListTopology() {
    FakeMixerTopology topology = typicalMixerTopology();
    FakeMixerLine& recording = topology.destinations[1];
    // Slot 0 is overwritten rather than appended to. A multiplexer left on the line would win over
    // the mixer list, and ListKind() would not report the list that these tests need. The two
    // flags are the microphone and line in, in that order, both selected.
    recording.controls[0] = {kControlMixer, "Recording Mixer", 0, 1, 0, {true, true}};
    return topology;
}

// Both list kinds on the recording destination.
FakeMixerTopology bothListsTopology() {
    FakeMixerTopology topology = typicalMixerTopology();
    topology.destinations[1].controls.push_back(
        {kControlMixer, "Recording Mixer", 0, 1, 0, {true, false}});
    return topology;
}

// No recording destination: the microphone is a source of the speakers.
FakeMixerTopology speakersOnlyTopology() {
    FakeMixerTopology topology = typicalMixerTopology();
    // The recording destination is the last entry, so removing it leaves the speakers at index 0
    // untouched.
    topology.destinations.pop_back();
    return topology;
}

class AdvancedMixerTest : public ::testing::Test {
  protected:
    // Builds a backend whose only device, number 0, is the fake, and opens the mixer on it.
    // Widgets assigned before this call are connected by it; those assigned later need
    // ConnectControls(). id() and the helpers built on it work only after this call, since they
    // ask the fake.
    void open(FakeMixerTopology topology) {
        fake = std::make_shared<FakeMixer>(std::move(topology));
        mixer.SetMixerBackend(
            std::make_shared<VirtualMixerBackend>(std::vector<std::shared_ptr<FakeMixer>>{fake}));
        ASSERT_EQ(mixer.CreateHelpWindow(0), 0);
    }
    // Source 0 means the destination's own controls, such as the master volume or the multiplexer.
    // Any other source is a line that feeds the destination.
    uint32_t id(uint32_t destination, uint32_t source, uint32_t type) {
        return fake->controlId(destination, source, type);
    }
    uint32_t micVolume() {
        return id(kLineDestinationWaveIn, kLineSourceMicrophone, kControlVolume);
    }
    uint32_t mux() { return id(kLineDestinationWaveIn, 0, kControlMux); }

    // Members are destroyed in reverse order. The loop stands first and the mixer last, so the
    // loop, the fake and the widgets all still exist while the mixer is taken down.
    platform::MessageLoop loop;
    std::shared_ptr<FakeMixer> fake;
    // The form's widgets outlive the mixer.
    FakeTrackBar master, wave, micBar{true};
    FakeCheckBox masterMute, waveMute, speakerOff, micMute;
    FakeProgressBar peak;
    FakeButton speakerButton, micButton;
    TAdvancedControlMixer mixer;
};

TEST_F(AdvancedMixerTest, FindsTheTypicalCardsControls) {
    open(typicalMixerTopology());
    // Lines and controls share one index range, 0 to 13. The card has a multiplexer and no mixer
    // list, so just that one entry is missing. The checks on -1 and 14 below cover both edges of
    // the range.
    for (int i = 0; i <= 13; ++i) {
        const bool expected = i != CTRL_WAVEIN_MIXERLIST;
        EXPECT_EQ(mixer.ControlAvailable(i), expected) << MixerItemName(i);
    }
    EXPECT_EQ(mixer.ListKind(), CTRL_WAVEIN_MUXLIST);
    EXPECT_FALSE(mixer.ControlAvailable(14));
    EXPECT_FALSE(mixer.ControlAvailable(-1));
    EXPECT_EQ(MixerItemName(0), "CTRL_MASTER_VOLUME");
    EXPECT_EQ(MixerItemName(7), "CTRL_WAVEIN_MUTE");
    EXPECT_EQ(MixerItemName(13), "SRC_MIC");
    EXPECT_EQ(MixerItemName(14), "");
    EXPECT_EQ(mixer.GetVolume(CTRL_MASTER_VOLUME), 45000);
    EXPECT_EQ(mixer.GetVolume(CTRL_MIC_VOLUME), 40000);
    EXPECT_EQ(mixer.ControlBound(3), 65535);
    EXPECT_EQ(mixer.ControlBound(8), 0) << "peak meters run from 0";
    EXPECT_EQ(mixer.ControlBound(9), 32768) << "to the larger of |minimum| and |maximum|";

    TAudioDeviceCaps caps;
    ASSERT_EQ(mixer.GetDevCaps(0, caps), 0);
    EXPECT_EQ(caps.ProductName, "Virtual mixer");
    EXPECT_EQ(caps.Destinations, 2u);
    EXPECT_FALSE(mixer.HasDefaultDevice());
    mixer.Close();
    EXPECT_EQ(mixer.ControlBound(3), 0) << "closed";
    EXPECT_FALSE(mixer.ControlAvailable(0));
}

// The forms read every entry's record: a line's numbers and names, a control's id, type and
// names; an entry the mixer does not have has no record.
TEST_F(AdvancedMixerTest, EntryRecordsForTheForms) {
    FakeMixerTopology topology = typicalMixerTopology();
    topology.destinations[0].name = "Lautsprecher \xC3\xBC";  // UTF-8 of the sound system
    open(std::move(topology));
    const std::optional<MixerLine> speakers = mixer.MixerLineEntry(DST_SPEAKER);
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->componentType, kLineDestinationSpeakers);
    EXPECT_EQ(speakers->connections, 2u);
    // The two bytes C3 BC become the single byte FC.
    EXPECT_EQ(speakers->name, "Lautsprecher \xFC") << "Windows-1252 for the forms";
    const std::optional<MixerLine> mic = mixer.MixerLineEntry(SRC_MIC);
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->componentType, kLineSourceMicrophone);
    EXPECT_EQ(mic->destination, speakers->destination + 1) << "the recording destination's";
    EXPECT_EQ(mic->name, "Microphone");

    const std::optional<MixerControl> master = mixer.MixerControlEntry(CTRL_MASTER_VOLUME);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->controlType, kControlVolume);
    EXPECT_EQ(master->controlId, id(kLineDestinationSpeakers, 0, kControlVolume));
    EXPECT_EQ(master->name, "Master Volume");
    const std::optional<MixerControl> muxCopy = mixer.MixerControlEntry(CTRL_WAVEIN_MUTE);
    ASSERT_TRUE(muxCopy);
    EXPECT_EQ(muxCopy->controlId, mux()) << "control 7 holds a copy of the list control";

    EXPECT_FALSE(mixer.MixerControlEntry(CTRL_WAVEIN_MIXERLIST)) << "not on this card";
    // Indexes -1 and 14 lie outside the range, while DST_SPEAKER lies inside it but names a line,
    // so it has no control record. The next loop checks the reverse: a control index has no line
    // record.
    for (int index : {-1, 14, DST_SPEAKER}) {
        EXPECT_FALSE(mixer.MixerControlEntry(index)) << index;
    }
    for (int index : {CTRL_MASTER_VOLUME, 9, 14}) {
        EXPECT_FALSE(mixer.MixerLineEntry(index)) << index;
    }
    mixer.Close();
    EXPECT_FALSE(mixer.MixerLineEntry(DST_SPEAKER)) << "closed";
}

TEST_F(AdvancedMixerTest, TheMultiplexerWinsOverAMixerList) {
    open(bothListsTopology());
    EXPECT_TRUE(mixer.ControlAvailable(CTRL_WAVEIN_MIXERLIST));
    EXPECT_EQ(mixer.ListKind(), CTRL_WAVEIN_MUXLIST);
}

TEST_F(AdvancedMixerTest, MutingWithAMultiplexerUsesTheVolumeAndGivesItBack) {
    open(typicalMixerTopology());
    // The flags are microphone, then line in. Starting from line in makes the later unmute do two
    // things: restore the volume and move the selection back to the microphone.
    fake->setBooleansFromOutside(mux(), {false, true});  // line in selected
    // A multiplexer picks one source at a time, so the microphone cannot simply be dropped from
    // it. Muting instead remembers the volume, 40000, and writes the minimum, 0.
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, true);
    EXPECT_EQ(fake->value(micVolume()), 0) << "the microphone volume goes to its minimum";
    EXPECT_TRUE(mixer.GetControlValue(CTRL_WAVEIN_MUTE));

    mixer.SetControlValue(CTRL_WAVEIN_MUTE, false);
    EXPECT_EQ(fake->booleans(mux()), (std::vector<bool>{true, false}))
        << "the microphone selected, every other item deselected";
    EXPECT_EQ(fake->value(micVolume()), 40000) << "the volume from before muting";
    EXPECT_FALSE(mixer.GetControlValue(CTRL_WAVEIN_MUTE));

    // Muted in an earlier run: a microphone at its minimum gets the middle of its range.
    fake->setValueFromOutside(micVolume(), 0);
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, false);
    // The remembered 40000 is not used a second time. The value comes from the control's range, 0
    // to 65535, whose middle is 32767 after rounding down.
    EXPECT_EQ(fake->value(micVolume()), 32767);
}

TEST_F(AdvancedMixerTest, MutingWithAMixerListDeselectsTheMicrophone) {
    open(mixerListTopology());
    EXPECT_EQ(mixer.ListKind(), CTRL_WAVEIN_MIXERLIST);
    const uint32_t list = id(kLineDestinationWaveIn, 0, kControlMixer);
    // Several items of a mixer list can be selected at once, so muting clears the microphone's
    // flag alone. Line in keeps its flag and the volume stays at 40000, so nothing has to be
    // remembered for the unmute.
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, true);
    EXPECT_EQ(fake->booleans(list), (std::vector<bool>{false, true})) << "line in stays on";
    EXPECT_TRUE(mixer.GetControlValue(CTRL_WAVEIN_MUTE));
    EXPECT_EQ(fake->value(micVolume()), 40000);
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, false);
    EXPECT_EQ(fake->booleans(list), (std::vector<bool>{true, true}));
}

TEST_F(AdvancedMixerTest, WithoutARecordingLineTheSpeakersMicrophoneIsUsed) {
    open(speakersOnlyTopology());
    EXPECT_TRUE(mixer.ControlAvailable(CTRL_MIC_VOLUME));
    EXPECT_FALSE(mixer.ControlAvailable(DST_RECORDING));
    EXPECT_EQ(mixer.ListKind(), 0);
    const uint32_t monitor = id(kLineDestinationSpeakers, kLineSourceMicrophone, kControlVolume);
    // There is no list here either, so muting goes through the volume. Setting 1000 after opening
    // shows that the volume to restore is read when muting, not when the mixer is opened: 1000
    // goes to 0 and back to 1000.
    fake->setValueFromOutside(monitor, 1000);
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, true);
    EXPECT_EQ(fake->value(monitor), 0);
    mixer.SetControlValue(CTRL_WAVEIN_MUTE, false);
    EXPECT_EQ(fake->value(monitor), 1000);
}

TEST_F(AdvancedMixerTest, MuteSwitchesAndVolumes) {
    open(typicalMixerTopology());
    mixer.SetControlValue(CTRL_WAVEOUT_MUTE, true);
    EXPECT_EQ(fake->booleans(id(kLineDestinationSpeakers, kLineSourceWaveOut, kControlMute)),
              std::vector<bool>{true});
    EXPECT_TRUE(mixer.GetControlValue(CTRL_WAVEOUT_MUTE));
    EXPECT_FALSE(mixer.GetControlValue(CTRL_MASTER_MUTE));
    mixer.SetVolume(CTRL_WAVEOUT_VOLUME, 1234);
    EXPECT_EQ(fake->value(id(kLineDestinationSpeakers, kLineSourceWaveOut, kControlVolume)), 1234);
    // Were the index not checked, the 1 would switch the master mute on.
    mixer.SetVolume(CTRL_MASTER_MUTE, 1);  // not a volume: nothing
    EXPECT_FALSE(mixer.GetControlValue(CTRL_MASTER_MUTE));
}

TEST_F(AdvancedMixerTest, PeaksReadZeroUnlessPolling) {
    open(typicalMixerTopology());
    mixer.WaveOutPeak = &peak;
    // The peak bar was assigned before this call but after open(), so it has to be connected
    // explicitly.
    mixer.ConnectControls();
    EXPECT_EQ(peak.max, 32768);
    // The meter's reading is signed. GetPeak() gives its magnitude, so -20000 is read as 20000
    // once polling is on.
    fake->setValueFromOutside(id(kLineDestinationSpeakers, kLineSourceWaveOut, kControlPeakMeter),
                              -20000);
    EXPECT_FALSE(mixer.Polling());
    EXPECT_EQ(mixer.GetPeak(CTRL_WAVEOUT_PEAK), 0);
    loop.processMessages();
    EXPECT_EQ(peak.position, 0);

    ASSERT_TRUE(mixer.SetPolling(true));
    EXPECT_EQ(mixer.GetPeak(CTRL_WAVEOUT_PEAK), 20000);
    EXPECT_EQ(mixer.GetPeak(CTRL_MASTER_VOLUME), 0) << "not a meter";
    // The number of rounds is limited, so a timer that never fires fails the check below instead
    // of hanging the test.
    for (int i = 0; i < 50 && peak.position != 20000; ++i) {
        loop.waitAndProcess(200);  // the 100 ms timer
    }
    EXPECT_EQ(peak.position, 20000);
    mixer.SetPolling(false);
    EXPECT_EQ(mixer.GetPeak(CTRL_WAVEOUT_PEAK), 0);
}

TEST_F(AdvancedMixerTest, ConnectControlsSetsRangesPositionsAndHints) {
    mixer.MasterVolume = &master;
    mixer.MicrophoneVolume = &micBar;
    open(typicalMixerTopology());
    EXPECT_EQ(master.Min(), 0);
    EXPECT_EQ(master.Max(), 65535);
    // A page is a tenth of the range and a line a hundredth, both rounded down: 65535 / 10 = 6553
    // and 65535 / 100 = 655.
    EXPECT_EQ(master.pageSize, 6553);
    EXPECT_EQ(master.lineSize, 655);
    EXPECT_EQ(master.Position(), 45000);
    // The percentage is cut off, not rounded: 45000 of 65535 is 68.67 %.
    EXPECT_EQ(master.hint, "68 %");
    EXPECT_TRUE(master.shown);
    EXPECT_EQ(micBar.Position(), 65535 - 40000) << "a vertical bar has its maximum at the top";

    // On a vertical bar the volume is the maximum minus the position, so position 0 writes 65535.
    // The same mirroring put the bar at 25535 for the volume 40000 above.
    micBar.drag(0);  // the top position
    EXPECT_EQ(fake->value(micVolume()), 65535);
    EXPECT_EQ(micBar.hint, "100 %");
}

TEST_F(AdvancedMixerTest, MasterAndWaveMoveTogetherWhenAligned) {
    mixer.MasterVolume = &master;
    mixer.WaveVolume = &wave;
    mixer.AlignMasterAndWave = true;
    open(typicalMixerTopology());
    master.drag(30000);
    // Handling one change notice can write another control, whose own notice then waits in the
    // queue. Several rounds leave room for that chain to reach the wave bar.
    for (int i = 0; i < 4; ++i) {
        loop.processMessages();
    }
    EXPECT_EQ(mixer.GetVolume(CTRL_MASTER_VOLUME), 30000);
    EXPECT_EQ(mixer.GetVolume(CTRL_WAVEOUT_VOLUME), 30000);
    EXPECT_EQ(wave.Position(), 30000) << "the wave bar follows through the change notice";
}

TEST_F(AdvancedMixerTest, SpeakerOffAndButtons) {
    mixer.MasterMute = &masterMute;
    mixer.WaveMute = &waveMute;
    mixer.SpeakerOff = &speakerOff;
    mixer.MicrophoneMute = &micMute;
    mixer.SpeakerButton = &speakerButton;
    mixer.MicrophoneButton = &micButton;
    mixer.MicrophoneVolume = &micBar;
    open(typicalMixerTopology());
    EXPECT_EQ(speakerButton.glyph, "AUD_VOLE");
    EXPECT_EQ(micButton.glyph, "AUD_MICE");

    // The button works through the speaker box, which in turn sets the mutes. Switching off sets
    // the wave mute alone, but switching on clears both, since either one would keep the speaker
    // silent.
    speakerButton.click();  // speaker off: wave muted, master not
    loop.processMessages();
    EXPECT_TRUE(speakerOff.Checked());
    EXPECT_TRUE(mixer.GetControlValue(CTRL_WAVEOUT_MUTE));
    EXPECT_FALSE(mixer.GetControlValue(CTRL_MASTER_MUTE));
    EXPECT_TRUE(waveMute.Checked());
    EXPECT_EQ(speakerButton.glyph, "AUD_VOLD");

    speakerButton.click();  // speaker on: both unmuted
    loop.processMessages();
    EXPECT_FALSE(mixer.GetControlValue(CTRL_WAVEOUT_MUTE));
    EXPECT_FALSE(waveMute.Checked());
    EXPECT_EQ(speakerButton.glyph, "AUD_VOLE");

    // SetChecked() runs OnClick, so this stands for a user's click. The wave mute is clear at this
    // point, which shows that the master mute alone is enough to check the speaker box.
    masterMute.SetChecked(true);  // a muted master also means the speaker is off
    loop.processMessages();
    EXPECT_TRUE(mixer.GetControlValue(CTRL_MASTER_MUTE));
    EXPECT_TRUE(speakerOff.Checked());
    EXPECT_EQ(speakerButton.glyph, "AUD_VOLD");

    micButton.click();
    loop.processMessages();
    EXPECT_TRUE(micMute.Checked());
    EXPECT_EQ(fake->value(micVolume()), 0);
    EXPECT_EQ(micButton.glyph, "AUD_MICD");

    // Nobody clicks the mute box here. Its state follows from the volume: position 0 writes 65535,
    // which is above the minimum, so the box and the glyph both change back.
    micBar.drag(0);  // the user raises the microphone to the top: no longer muted
    loop.processMessages();
    EXPECT_FALSE(micMute.Checked());
    EXPECT_EQ(micButton.glyph, "AUD_MICE");
}

TEST_F(AdvancedMixerTest, RecordingListChangesReachTheMicrophoneMuteBox) {
    mixer.MicrophoneMute = &micMute;
    mixer.MicrophoneButton = &micButton;
    std::vector<int> changes;
    mixer.OnMixerControlChange = [&](int index) { changes.push_back(index); };
    open(typicalMixerTopology());

    // The microphone's volume stays as it was. It counts as muted because the multiplexer no
    // longer selects it.
    fake->setBooleansFromOutside(mux(), {false, true});  // another program picks line in
    loop.processMessages();
    EXPECT_TRUE(micMute.Checked());
    EXPECT_EQ(micButton.glyph, "AUD_MICD");
    // One change of the multiplexer is reported under both indexes, because the mute entry holds a
    // copy of the list control. The exact list also shows that checking the box sets off no
    // further notice.
    EXPECT_EQ(changes, (std::vector<int>{CTRL_WAVEIN_MUTE, CTRL_WAVEIN_MUXLIST}));
    // The fake box runs OnClick even when the mixer checks it. The mixer must not take that for a
    // user's click, or it would act on the mute in reply to another program's choice.
    EXPECT_TRUE(fake->booleans(mux()) == (std::vector<bool>{false, true}))
        << "updating the box does not write back";
}

TEST_F(AdvancedMixerTest, LineChangesFindTheControlsAgain) {
    std::vector<uint32_t> lines;
    mixer.OnMixerLineChange = [&](std::intptr_t handle, uint32_t lineId) {
        EXPECT_EQ(static_cast<std::uintptr_t>(handle), mixer.Handle());
        lines.push_back(lineId);
    };
    open(typicalMixerTopology());
    // The notice is only queued here; OnMixerLineChange runs inside processMessages().
    fake->announceLineChange(7);
    loop.processMessages();
    EXPECT_EQ(lines, std::vector<uint32_t>{7});
    EXPECT_TRUE(mixer.ControlAvailable(CTRL_MIC_VOLUME));
}

// The mixer lives in an inner block, so its destructor runs while the check box still exists. It
// must take its handler off the box, or a later click would call into a destroyed object. It must
// also close the device, which the fake, kept alive by the fixture, can still count.
TEST_F(AdvancedMixerTest, WidgetsOutliveTheMixerSafely) {
    {
        TAdvancedWaveMixer waveMixer;
        waveMixer.MasterMute = &masterMute;
        fake = std::make_shared<FakeMixer>(typicalMixerTopology());
        waveMixer.SetMixerBackend(
            std::make_shared<VirtualMixerBackend>(std::vector<std::shared_ptr<FakeMixer>>{fake}));
        std::vector<int> errors;
        waveMixer.OnError = [&](TComponent*, std::int32_t code) { errors.push_back(code); };
        // The backend has one mixer, number 0, so 3 is a bad number. The failure is both returned
        // and passed to OnError once, and the same object can still be opened afterwards.
        EXPECT_EQ(waveMixer.Open(3, WaveFormats[0], 0, 0), kMixerBadDeviceId);
        EXPECT_EQ(errors, std::vector<int>{kMixerBadDeviceId});
        ASSERT_EQ(waveMixer.Open(0, WaveFormats[0], 0, 0), 0);
        EXPECT_TRUE(static_cast<bool>(masterMute.OnClick));
    }
    EXPECT_FALSE(static_cast<bool>(masterMute.OnClick));
    EXPECT_EQ(fake->openDevices(), 0);
}

}  // namespace
}  // namespace korvane
