// The clear key: each press takes one character away; held until its timer runs out it
// empties the number; let go before, it starts nothing. The timer is fired by the test.
#include <QComboBox>
#include <QTimer>

#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, HoldingTheClearKeyEmptiesTheNumber) {
    start();
    QComboBox& number = *window->NumberBox();
    QTimer& hold = *window->TimerBtnKeyClear;

    number.setEditText("0301234");
    QTest::mousePress(window->BtnKeyClear, Qt::LeftButton);
    EXPECT_EQ(number.currentText(), "030123");  // the press itself clears one character
    EXPECT_TRUE(hold.isActive());
    EXPECT_EQ(hold.interval(), 1400);
    QTest::mouseRelease(window->BtnKeyClear, Qt::LeftButton);
    EXPECT_FALSE(hold.isActive());
    EXPECT_EQ(number.currentText(), "030123");  // and the release nothing more

    QTest::mousePress(window->BtnKeyClear, Qt::LeftButton);
    window->TimerBtnKeyClearTimer();  // held long enough
    EXPECT_EQ(number.currentText(), "");
    EXPECT_FALSE(hold.isActive());
    QTest::mouseRelease(window->BtnKeyClear, Qt::LeftButton);

    // The number of a connected call stays, and holding the key starts nothing.
    dialAndWait("100");
    ASSERT_FALSE(number.isEnabled());
    QTest::mousePress(window->BtnKeyClear, Qt::LeftButton);
    EXPECT_FALSE(hold.isActive());
    window->TimerBtnKeyClearTimer();
    EXPECT_EQ(number.currentText(), "100");
    QTest::mouseRelease(window->BtnKeyClear, Qt::LeftButton);
}

}  // namespace
}  // namespace korvane::test
