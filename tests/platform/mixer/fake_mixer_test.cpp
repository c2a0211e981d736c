// The fake mixer that stands in for a sound card's mixer, and the ALSA name mapping.

#include "platform/mixer/virtual/fake_mixer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/mixer/alsa/alsa_mixer.h"

namespace korvane::platform::mixer {
namespace {

// Runs the mixer interface against a fake sound card with a typical set of lines. The fixture
// opens one device on it, whose callback records each event with its id in a list the tests
// inspect. Tests find their way in steps: a component type gives a line, the line's id gives a
// control, and the control's id is used to read or set values. The last test needs no mixer and
// checks how ALSA control names map to component types.
class FakeMixerTest : public ::testing::Test {
  protected:
    FakeMixerTest() {
        device =
            mixer->open([this](MixerEvent event, uint32_t id) { events.emplace_back(event, id); });
    }

    // Held apart from the device, so that tests can change values from outside and count the open
    // devices after theirs is closed.
    std::shared_ptr<FakeMixer> mixer = std::make_shared<FakeMixer>(typicalMixerTopology());
    std::unique_ptr<MixerDevice> device;
    std::vector<std::pair<MixerEvent, uint32_t>> events;
};

TEST_F(FakeMixerTest, LinesAndControlsAreFoundByType) {
    MixerLine speakers;
    ASSERT_EQ(device->lineByComponentType(kLineDestinationSpeakers, speakers), kMixerOk);
    EXPECT_EQ(speakers.connections, 2u);
    MixerLine waveOut;
    ASSERT_EQ(device->sourceLine(speakers.destination, 0, waveOut), kMixerOk);
    EXPECT_EQ(waveOut.componentType, kLineSourceWaveOut);
    MixerControl meter;
    ASSERT_EQ(device->controlByType(waveOut.lineId, kControlPeakMeter, meter), kMixerOk);
    EXPECT_EQ(meter.minimum, -32768);
    MixerControl none;
    // The error tells which step failed: the line exists but has no such control, whereas 0xABCD
    // below is no line at all.
    EXPECT_EQ(device->controlByType(waveOut.lineId, kControlMux, none), kMixerInvalidControl);
    EXPECT_EQ(device->controlByType(0xABCD, kControlMux, none), kMixerInvalidLine);
    // Sources are counted from 0, so with two connections index 2 is the first one past the end.
    EXPECT_EQ(device->sourceLine(speakers.destination, 2, waveOut), kMixerInvalidLine);
}

TEST_F(FakeMixerTest, MultiplexerKeepsExactlyOneSource) {
    MixerLine recording;
    ASSERT_EQ(device->lineByComponentType(kLineDestinationWaveIn, recording), kMixerOk);
    MixerControl mux;
    ASSERT_EQ(device->controlByType(recording.lineId, kControlMux, mux), kMixerOk);
    EXPECT_EQ(mux.multipleItems, 2u);
    std::vector<MixerListItem> items;
    ASSERT_EQ(device->listItems(mux.controlId, items), kMixerOk);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].componentType, kLineSourceMicrophone);
    EXPECT_EQ(items[1].componentType, kLineSourceLine);

    // Takes one flag for each listed item. Clearing them all is refused and sends no event, which
    // is why a single event is counted after both calls.
    EXPECT_EQ(device->setBooleans(mux.controlId, {false, false}), kMixerInvalidValue);
    EXPECT_EQ(device->setBooleans(mux.controlId, {false, true}), kMixerOk);
    EXPECT_EQ(mixer->booleans(mux.controlId), (std::vector<bool>{false, true}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(MixerEvent::ControlChange, mux.controlId));
}

TEST_F(FakeMixerTest, ChangesReachEveryOpenDeviceOnlyWhenSomethingChanged) {
    const uint32_t volume = mixer->controlId(kLineDestinationSpeakers, 0, kControlVolume);
    ASSERT_NE(volume, 0u);
    int32_t value = 0;
    // Reads the current value and writes it back, so the test need not know the starting volume to
    // show that an unchanged value is accepted without an event.
    ASSERT_EQ(device->getValue(volume, value), kMixerOk);
    EXPECT_EQ(device->setValue(volume, value), kMixerOk);
    EXPECT_TRUE(events.empty());
    // A value out of range is refused, not clamped, and adds no event to the count below.
    EXPECT_EQ(device->setValue(volume, 70000), kMixerInvalidValue);
    mixer->setValueFromOutside(volume, 100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, volume);
    // Destroying the device is what closes it; the mixer lives on and counts none open.
    device.reset();
    EXPECT_EQ(mixer->openDevices(), 0);
}

TEST(AlsaMixerNames, ComponentTypes) {
    // "Front Mic" is recognised as well as plain "Mic"; a name without a mapping, such as "Aux",
    // gives the undefined type and no error.
    const std::pair<const char*, uint32_t> cases[] = {
        {"Mic", kLineSourceMicrophone}, {"Front Mic", kLineSourceMicrophone},
        {"Line", kLineSourceLine},      {"CD", kLineSourceCompactDisc},
        {"Aux", kLineSourceUndefined},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(componentTypeOfAlsaName(name), type) << name;
    }
}

}  // namespace
}  // namespace korvane::platform::mixer
