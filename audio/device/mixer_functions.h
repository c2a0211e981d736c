#pragma once
// A thin layer over a mixer device (platform/mixer): finding lines and controls by type,
// reading and writing list, volume, mute and meter values. Each function returns true when
// the mixer call succeeded.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer/mixer_device.h"

namespace korvane {

using platform::mixer::MixerControl;
using platform::mixer::MixerDevice;
using platform::mixer::MixerLine;

// Packed list values: a number in the high 16 bits, a flag (0 or 1) in the low 16 bits.
std::uint32_t MixerPackValue(std::uint16_t Number, bool Flag);
std::uint16_t MixerNumberOf(std::uint32_t Value);
// Set when the low word is above 0.
bool MixerFlagOf(std::uint32_t Value);

// One item of a recording list: its text, and its source line's component type (number)
// with its selection (flag).
struct TMixerListItem {
    std::string Text;  // Windows-1252
    std::uint32_t Value = 0;
};

bool MixerGetLineByType(MixerDevice& Mixer, MixerLine& Line, std::uint32_t ComponentType);
bool MixerGetSpeakerLine(MixerDevice& Mixer, MixerLine& Line);
bool MixerGetRecordingLine(MixerDevice& Mixer, MixerLine& Line);
// The first source of Destination whose component type matches.
bool MixerGetSourceLineByType(MixerDevice& Mixer, const MixerLine& Destination, MixerLine& Source,
                              std::uint32_t ComponentType);
bool MixerGetLineControl(MixerDevice& Mixer, const MixerLine& Line, std::uint32_t ControlType,
                         MixerControl& Control);

// The item texts and selection states of a list control (one item unless it has the
// multiple-items flag).
bool MixerListRead(MixerDevice& Mixer, const MixerControl& Control,
                   std::vector<TMixerListItem>& Items);
// The selection states back.
bool MixerListWrite(MixerDevice& Mixer, const MixerControl& Control,
                    const std::vector<TMixerListItem>& Items);

bool MixerGetUnsigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t& Value);
bool MixerSetUnsigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t Value);
bool MixerGetSigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t& Value);
bool MixerGetBoolean(MixerDevice& Mixer, const MixerControl& Control, bool& Value);
bool MixerSetBoolean(MixerDevice& Mixer, const MixerControl& Control, bool Value);

}  // namespace korvane
