/*
 * Turns mixer device calls that return result codes into functions that return true or false and
 * fill an output argument. A caller usually finds a line first, then a control on that line, and
 * then reads or writes the control's value by its id. No state is kept between calls; everything
 * needed travels in the line and control records. List items carry their number and selection
 * packed into one value, which the pack functions build and take apart.
 */
#include "audio/device/mixer_functions.h"

#include "foundation/text.h"

namespace korvane {

namespace mixer = platform::mixer;

// Number 3 with the flag set gives 0x00030001; MixerNumberOf returns the 3 and MixerFlagOf true.
std::uint32_t MixerPackValue(std::uint16_t Number, bool Flag) {
    return (static_cast<std::uint32_t>(Number) << 16) | (Flag ? 1u : 0u);
}

std::uint16_t MixerNumberOf(std::uint32_t Value) {
    return static_cast<std::uint16_t>(Value >> 16);
}

bool MixerFlagOf(std::uint32_t Value) {
    return (Value & 0xFFFF) > 0;
}

bool MixerGetLineByType(MixerDevice& Mixer, MixerLine& Line, std::uint32_t ComponentType) {
    return Mixer.lineByComponentType(ComponentType, Line) == mixer::kMixerOk;
}

bool MixerGetSpeakerLine(MixerDevice& Mixer, MixerLine& Line) {
    return MixerGetLineByType(Mixer, Line, mixer::kLineDestinationSpeakers);
}

bool MixerGetRecordingLine(MixerDevice& Mixer, MixerLine& Line) {
    return MixerGetLineByType(Mixer, Line, mixer::kLineDestinationWaveIn);
}

// A source that can't be read is skipped and the search goes on. Source is written only on a
// match, so it keeps its old content when the result is false.
bool MixerGetSourceLineByType(MixerDevice& Mixer, const MixerLine& Destination, MixerLine& Source,
                              std::uint32_t ComponentType) {
    for (std::uint32_t index = 0; index < Destination.connections; ++index) {
        MixerLine line;
        if (Mixer.sourceLine(Destination.destination, index, line) == mixer::kMixerOk &&
            line.componentType == ComponentType) {
            Source = line;
            return true;
        }
    }
    return false;
}

bool MixerGetLineControl(MixerDevice& Mixer, const MixerLine& Line, std::uint32_t ControlType,
                         MixerControl& Control) {
    return Mixer.controlByType(Line.lineId, ControlType, Control) == mixer::kMixerOk;
}

bool MixerListRead(MixerDevice& Mixer, const MixerControl& Control,
                   std::vector<TMixerListItem>& Items) {
    std::vector<mixer::MixerListItem> items;
    std::vector<bool> selected;
    if (Mixer.listItems(Control.controlId, items) != mixer::kMixerOk ||
        Mixer.getBooleans(Control.controlId, selected) != mixer::kMixerOk) {
        return false;
    }
    // Without the multiple flag a control has one state, whatever multipleItems says. The size
    // check below keeps the indexing in the loop within both vectors.
    const std::size_t count =
        (Control.flags & mixer::kControlFlagMultiple) ? Control.multipleItems : 1;
    if (items.size() < count || selected.size() < count) {
        return false;
    }
    // Emptied only after all reads and checks have passed, so a failed call leaves the caller's
    // list as it was.
    Items.clear();
    for (std::size_t i = 0; i < count; ++i) {
        Items.push_back(
            {utf8ToCp1252(items[i].name),
             MixerPackValue(static_cast<std::uint16_t>(items[i].componentType), selected[i])});
    }
    return true;
}

// Only the flags are sent, matched to the device's items by position. Items must therefore keep
// the order and number that MixerListRead gave; changes to Text or to the number have no effect.
bool MixerListWrite(MixerDevice& Mixer, const MixerControl& Control,
                    const std::vector<TMixerListItem>& Items) {
    std::vector<bool> selected;
    for (const TMixerListItem& item : Items) {
        selected.push_back(MixerFlagOf(item.Value));
    }
    return Mixer.setBooleans(Control.controlId, selected) == mixer::kMixerOk;
}

bool MixerGetUnsigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t& Value) {
    return Mixer.getValue(Control.controlId, Value) == mixer::kMixerOk;
}

bool MixerSetUnsigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t Value) {
    return Mixer.setValue(Control.controlId, Value) == mixer::kMixerOk;
}

// The device value is already a signed 32-bit integer, so the signed and unsigned reads are the
// same call.
bool MixerGetSigned(MixerDevice& Mixer, const MixerControl& Control, std::int32_t& Value) {
    return MixerGetUnsigned(Mixer, Control, Value);
}

bool MixerGetBoolean(MixerDevice& Mixer, const MixerControl& Control, bool& Value) {
    std::vector<bool> values;
    // An empty answer counts as failure, which also protects the access to the first element.
    // Value is then unchanged.
    if (Mixer.getBooleans(Control.controlId, values) != mixer::kMixerOk || values.empty()) {
        return false;
    }
    Value = values[0];
    return true;
}

bool MixerSetBoolean(MixerDevice& Mixer, const MixerControl& Control, bool Value) {
    return Mixer.setBooleans(Control.controlId, {Value}) == mixer::kMixerOk;
}

}  // namespace korvane
