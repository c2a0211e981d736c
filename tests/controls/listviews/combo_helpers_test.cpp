// Combo boxes whose entries carry numbers: selecting and reading by the number.

#include "controls/listviews/combo_helpers.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "audio/device/advanced_player.h"
#include "platform/msg/message_loop.h"
#include "platform/sound/virtual/virtual_backend.h"

namespace korvane {
namespace {

// Checks the helpers that join combo box entries to numbers kept as item data. The first test
// selects by number and reads the number back; the second fills a box from a player's devices.
// That player runs on a virtual backend with two playback devices, so the list does not depend on
// the machine's sound hardware.
TEST(ComboHelpers, SelectsTheFirstEntryWithTheObjectAndReadsItBack) {
    QComboBox combo;
    combo.addItem("Standard", -1);
    combo.addItem("Karte A", 0);
    combo.addItem("Karte A (Kopie)", 0);
    combo.addItem("Karte B", 1);
    combo.setCurrentIndex(-1);
    // Starts at 7 to show that a failed read still writes: with nothing selected, value becomes
    // -1.
    int value = 7;
    EXPECT_FALSE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(SelectItemByObject(combo, 0));
    EXPECT_EQ(combo.currentIndex(), 1);
    // An unknown number leaves the selection where it was.
    EXPECT_FALSE(SelectItemByObject(combo, 5));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, 0);
    // Here -1 is an entry's own number, so the return value tells it from no selection.
    EXPECT_TRUE(SelectItemByObject(combo, -1));
    EXPECT_TRUE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, -1);
}

TEST(ComboHelpers, AudioDevicesFromTheDefaultDeviceOn) {
    platform::MessageLoop loop;
    platform::sound::VirtualWaveConfig config;
    config.clock =
        std::make_shared<platform::sound::VirtualClock>(platform::sound::VirtualPacing::Manual);
    config.playback.push_back(
        {"Lautsprecher", std::make_shared<platform::sound::MemorySink>(), nullptr});
    config.playback.push_back(
        {"Kopfhoerer", std::make_shared<platform::sound::MemorySink>(), nullptr});
    TAdvancedPlayer player;
    player.SetBackend(std::make_shared<platform::sound::VirtualWaveBackend>(std::move(config)));
    QComboBox combo;
    // An entry from before, which filling must remove: the count of 3 is the default plus two
    // devices.
    combo.addItem("alt", 9);
    FillAudioDeviceList(player, combo, "Standardger\u00e4t");
    ASSERT_EQ(combo.count(), 3);
    // The component names the default after the device it stands for; the list names it as
    // the default, so that no name stands twice.
    std::string defaultName;
    ASSERT_TRUE(player.GetDeviceName(-1, defaultName));
    EXPECT_EQ(defaultName, "Lautsprecher");
    EXPECT_EQ(combo.itemText(0), "Standardger\u00e4t");
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(1), "Lautsprecher");
    EXPECT_EQ(combo.itemData(1).toInt(), 0);
    EXPECT_EQ(combo.itemText(2), "Kopfhoerer");
    EXPECT_EQ(combo.itemData(2).toInt(), 1);
}

}  // namespace
}  // namespace korvane
