/*
 * Ties combo entries to numbers kept in their user data, so callers work with values rather than
 * rows.
 */
#include "controls/listviews/combo_helpers.h"

#include <QComboBox>
#include <string>

#include "audio/device/advanced_audio.h"
#include "controls/qt_text.h"

namespace korvane {

bool SelectItemByObject(QComboBox& combo, int value) {
    for (int index = 0; index < combo.count(); ++index) {
        const QVariant object = combo.itemData(index);
        if (object.isValid() && object.toInt() == value) {
            combo.setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

bool GetSelectedItemObject(const QComboBox& combo, int& value) {
    const int index = combo.currentIndex();
    if (index < 0) {
        value = -1;
        return false;
    }
    const QVariant object = combo.itemData(index);
    // An entry without user data reads as 0 and still returns true.
    value = object.isValid() ? object.toInt() : 0;
    return true;
}

void FillAudioDeviceList(TAdvancedAudio& audio, QComboBox& combo, const QString& defaultDevice) {
    combo.clear();
    if (!audio.DevicesAvailable()) {
        return;
    }
    // The default entry carries -1, the same number GetSelectedItemObject gives when nothing is
    // chosen, so callers must use its result to tell the two apart.
    if (audio.HasDefaultDevice()) {
        combo.addItem(defaultDevice, -1);
    }
    for (int device = 0; device < audio.DeviceCount(); ++device) {
        std::string name;
        audio.GetDeviceName(device, name);
        combo.addItem(toQString(name), device);
    }
}

}  // namespace korvane
