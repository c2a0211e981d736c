// Combo boxes whose entries carry numbers: selecting and reading by the number.

#include "controls/listviews/combo_helpers.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace korvane {
namespace {

TEST(ComboHelpers, SelectsTheFirstEntryWithTheObjectAndReadsItBack) {
    QComboBox combo;
    combo.addItem("Standard", -1);
    combo.addItem("Karte A", 0);
    combo.addItem("Karte A (Kopie)", 0);
    combo.addItem("Karte B", 1);
    combo.setCurrentIndex(-1);
    int value = 7;
    EXPECT_FALSE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(SelectItemByObject(combo, 0));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(SelectItemByObject(combo, 5));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(SelectItemByObject(combo, -1));
    EXPECT_TRUE(GetSelectedItemObject(combo, value));
    EXPECT_EQ(value, -1);
}

}  // namespace
}  // namespace korvane
