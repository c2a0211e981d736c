// Visual-style services over a stand-in library: when styles are in force, class handles
// opened on demand and closed on a theme change, the element details family, and the
// drawing through Qt's style.

#include "controls/theme_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <stdexcept>

#include "tests/controls/fake_style_library.h"

namespace korvane {
namespace {

using FakeLibrary = testing::FakeStyleLibrary;

// Each test sets the fields of state to describe the system, then builds or refreshes the
// services, which read it through the fake library.
class ThemeServicesTest : public ::testing::Test {
  protected:
    ThemeServicesTest() {
        ReleaseThemeServices();
        VisualStyleBinding::SetFactory([this] { return std::make_unique<FakeLibrary>(state); });
    }
    ~ThemeServicesTest() override {
        // The services are released while the state that their library works on still exists; the
        // factory, which points at this fixture, goes next.
        ReleaseThemeServices();
        VisualStyleBinding::SetFactory(nullptr);
    }
    FakeLibrary::State state;
};

TEST_F(ThemeServicesTest, StylesAreInForceOnlyWithEveryConditionMet) {
    struct Case {
        bool themed, active;
        std::uint32_t properties, commonControls;
        bool useThemes, styles;
    };
    // The version has its major number in the high word and its minor in the low one: 0x60000 is
    // 6.0, and 0x50052 is 5.82, since 0x52 is 82. In the last case properties is 1 where the
    // others have 7, which switches off the styles but not the themes.
    const Case cases[] = {
        {true, true, 7, 0x60000, true, true},
        {true, false, 7, 0x60000, false, false},  // the theme service stopped
        {true, true, 7, 0x50052, false, false},   // common controls 5.82: no manifest
        {false, true, 7, 0x60000, false, false},
        {true, true, 1, 0x60000, true, false},  // controls not allowed
    };
    for (const Case& c : cases) {
        state.themed = c.themed;
        state.active = c.active;
        state.properties = c.properties;
        state.commonControls = c.commonControls;
        // Built anew for each case, after state is filled in, because the services work out their
        // answers when they are created.
        TThemeServices services(nullptr);
        EXPECT_TRUE(services.LibraryAvailable());
        EXPECT_EQ(services.UseThemes(), c.useThemes) << c.commonControls;
        EXPECT_EQ(services.StylesAvailable(), c.styles) << c.properties;
        if (!c.useThemes) {
            EXPECT_EQ(services.Theme(tcButton), 0u) << "handles stay 0 while styles are off";
        }
    }
}

TEST_F(ThemeServicesTest, AMissingLibraryLeavesStylesOff) {
    // This factory exists but returns no library, which is not the same as having no factory set.
    VisualStyleBinding::SetFactory([] { return std::unique_ptr<TVisualStyleLibrary>(); });
    TThemeServices services(nullptr);
    EXPECT_FALSE(services.LibraryAvailable());
    EXPECT_FALSE(services.StylesAvailable());
    EXPECT_EQ(services.Theme(tcButton), 0u);
}

TEST_F(ThemeServicesTest, ThemeChangeClosesHandlesRecomputesAndFiresOnce) {
    TThemeServices& services = ThemeServices();
    int changes = 0;
    services.OnThemeChange = [&] { ++changes; };
    EXPECT_NE(services.Theme(tcButton), 0u);
    EXPECT_NE(services.Theme(tcStatus), 0u);
    EXPECT_EQ(services.Theme(tcButton), services.OpenHandle(tcButton));
    // Theme was called three times but opened two handles: the second call for tcButton got the
    // one already open.
    EXPECT_EQ(state.opened, 2) << "a handle is opened once";

    // Changing the state goes unnoticed by itself; the event sent below makes the services look
    // again.
    state.active = false;
    QEvent themeChanged(QEvent::ThemeChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &themeChanged);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.closed, 2);
    // OpenHandle reports a handle without opening one, so 0 here means closed.
    EXPECT_EQ(services.OpenHandle(tcButton), 0u);
    EXPECT_FALSE(services.UseThemes());

    // A handler that throws ends nothing: the change is still taken, the next one fires.
    services.OnThemeChange = [&] {
        ++changes;
        throw std::runtime_error("handler failed");
    };
    state.active = true;
    EXPECT_NO_THROW(QCoreApplication::sendEvent(QCoreApplication::instance(), &themeChanged));
    EXPECT_TRUE(services.UseThemes());
    EXPECT_NO_THROW(QCoreApplication::sendEvent(QCoreApplication::instance(), &themeChanged));
    // One change from the first handler and two from the throwing one, which counts before it
    // throws and stays installed afterwards.
    EXPECT_EQ(changes, 3);
}

TEST(ElementDetails, MembersMapElementsByTheirRanges) {
    struct Case {
        TThemedElementDetails got, want;
    };
    // The state counts from the start of the part's range: button elements 2 to 6 belong to part
    // 1, so 6 gives 6 - 2 + 1 = 5, and 7 begins part 2 at state 1. An element outside the ranges
    // gets part 0 and its own number plus one, as 40 gives 41.
    const Case cases[] = {
        {ButtonDetails(0), {tcButton, 0, 1}},      {ButtonDetails(2), {tcButton, 1, 1}},
        {ButtonDetails(6), {tcButton, 1, 5}},      {ButtonDetails(7), {tcButton, 2, 1}},
        {ButtonDetails(26), {tcButton, 3, 12}},    {ButtonDetails(27), {tcButton, 4, 1}},
        {ButtonDetails(29), {tcButton, 5, 1}},     {ButtonDetails(40), {tcButton, 0, 41}},
        {EditDetails(9), {tcEdit, 2, 1}},          {EditDetails(1), {tcEdit, 0, 2}},
        {StatusDetails(1), {tcStatus, 0, 2}},      {StatusDetails(4), {tcStatus, 3, 1}},
        {TabDetails(43), {tcTab, 10, 1}},          {TabDetails(41), {tcTab, 8, 5}},
        {ToolBarDetails(5), {tcToolBar, 1, 4}},    {ToolBarDetails(37), {tcToolBar, 6, 6}},
        {RebarDetails(13), {tcRebar, 4, 4}},       {TrackBarDetails(35), {tcTrackBar, 10, 1}},
        {TrackBarDetails(24), {tcTrackBar, 7, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.want.Element << " part " << c.want.Part;
    }
}

TEST_F(ThemeServicesTest, PartsAreDrawnWithQtsStyle) {
    TThemeServices& services = ThemeServices();
    QImage image(80, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        services.DrawPart(p, ButtonDetails(2), QRect(0, 0, 80, 30));
    }
    EXPECT_GT(image.pixelColor(40, 15).alpha(), 0) << "the push button's face is drawn";

    state.active = false;
    services.RefreshStyleState();
    // Wiped again, as the face from the first drawing would otherwise still be there and hide that
    // nothing was drawn.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        services.DrawPart(p, ButtonDetails(2), QRect(0, 0, 80, 30));
    }
    EXPECT_EQ(image.pixelColor(40, 15).alpha(), 0) << "nothing while styles are off";
}

}  // namespace
}  // namespace korvane
