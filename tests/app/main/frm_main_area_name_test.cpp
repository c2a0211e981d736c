// Callers from outside the large cities are named by their place: the shipped area-code list
// holds every German area code, so a caller from Kleinmachnow (033203), a small town near
// Berlin, shows its place in the telephone window, as one from Berlin does.
#include <QLabel>

#include "controls/qt_text.h"
#include "daemon/line_data.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

const char* const kTowns = R"(
[controller 1]
channels = 2
msn = 5551

# The network sends national numbers without the trunk prefix.
[caller town]
from = 3320312345
type = national
to = 5551
cip = 16
script = wait 100000

# An exchange behind which the caller's number arrives as dialled.
[caller village]
from = 03885312345
type = unknown
to = 5551
cip = 16
script = wait 100000

[caller city]
from = 301234567
type = national
to = 5551
cip = 16
script = wait 100000
)";

class AreaNameTest : public MainWindowTest {
  protected:
    AreaNameTest() : MainWindowTest(kTowns) {}
};

TEST_F(AreaNameTest, ACallerFromASmallTownIsShownWithItsPlace) {
    start();
    const std::pair<const char*, const char*> callers[] = {
        {"town", "033203-12345 (Kleinmachnow)"},
        {"village", "038853-12345 (Dr\xC3\xB6nnewitz bei Hagenow)"},
        {"city", "030-1234567 (Berlin)"}};
    for (const auto& [caller, shown] : callers) {
        SCOPED_TRACE(caller);
        simOk(std::string("call ") + caller);
        ASSERT_TRUE(pump([&] { return stateOf(1) == kLineSetup; }));
        ASSERT_TRUE(pump([&] { return window->LabDispTln->text().contains("("); }))
            << window->LabDispTln->text().toStdString();
        EXPECT_TRUE(window->LabDispTln->text().contains(QString::fromUtf8(shown)))
            << window->LabDispTln->text().toStdString();
        window->ExecuteCommand(cmdReject);
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    }
}

}  // namespace
}  // namespace korvane::test
