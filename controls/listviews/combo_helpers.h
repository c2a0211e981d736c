// Combo boxes that stand for numeric values: each entry carries an integer (its object) in
// its user data; these find, read and fill such entries.
#pragma once

class QComboBox;
class QString;

namespace korvane {

class TAdvancedAudio;

// Selects the first entry whose object equals the value; false (selection unchanged) when
// none does.
bool SelectItemByObject(QComboBox& combo, int value);
// The chosen entry's object; -1 and false when no entry is chosen.
bool GetSelectedItemObject(const QComboBox& combo, int& value);
// One entry per sound device of the component, its name with its device number as object:
// from -1 (the default device, named `defaultDevice`: the system's default is no device of
// its own name, and the component gives it the name of the device it stands for) when the
// component has one, else from 0. Empty when the component reports no devices.
void FillAudioDeviceList(TAdvancedAudio& audio, QComboBox& combo, const QString& defaultDevice);

}  // namespace korvane
