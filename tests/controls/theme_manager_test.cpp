// The theme manager: which controls it takes under each Options, forms collected when
// created later, main and subordinate managers, releasing controls and forms that go, the
// message listeners, keyboard cues, the adjustment of a form's controls, and the layout of
// glyph and caption of the buttons it paints.

#include "controls/theme_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

// A form with one control of each kind the tests ask about.
struct Form {
    // The member initialisers have created the controls by now. The layout makes the window their
    // parent, so they are deleted along with it, and a Form can simply go out of scope.
    Form() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(check);
        layout->addWidget(push);
        layout->addWidget(list);
        layout->addWidget(tree);
        layout->addWidget(label);
        layout->addWidget(tool);
        // This button is the tool bar's child and not the window's, which lets a test tell
        // controls inside a bar from the bar itself.
        bar->addWidget(barButton);
        layout->addWidget(bar);
        // Gives the transparency adjustment something to turn off.
        label->setAutoFillBackground(true);
    }
    QWidget window;
    QCheckBox* check = new QCheckBox("Anrufe aufzeichnen");
    QPushButton* push = new QPushButton("OK");
    QListWidget* list = new QListWidget;
    QTreeView* tree = new QTreeView;
    QLabel* label = new QLabel("Rufnummer:");
    QToolButton* tool = new QToolButton;
    QToolBar* bar = new QToolBar;
    QToolButton* barButton = new QToolButton;
};

// Works without the fake library, as a null factory is set. The manager made here is the first and
// thus the main one, and tests that need another create second themselves.
class ThemeManagerTest : public ::testing::Test {
  protected:
    ThemeManagerTest() {
        ReleaseThemeServices();
        VisualStyleBinding::SetFactory(nullptr);
        manager = std::make_unique<TThemeManager>();
    }
    ~ThemeManagerTest() override {
        // Where second is still subordinate, letting it go first keeps it from taking over as main
        // manager during the teardown. Forms are locals of the tests and are already gone by then.
        second.reset();
        manager.reset();
        ReleaseThemeServices();
    }
    std::unique_ptr<TThemeManager> manager;
    std::unique_ptr<TThemeManager> second;
};

TEST_F(ThemeManagerTest, ProgramOptionsTakeCheckBoxesButNotCheckListsOrListViews) {
    ASSERT_TRUE(ThemeServices().StylesAvailable());
    // Set before collecting, since the options in force at that moment decide which controls are
    // taken.
    manager->SetOptions(kProgramThemeOptions);
    EXPECT_EQ(manager->Options(), kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    EXPECT_TRUE(manager->IsSubclassed(&form.window));
    EXPECT_TRUE(manager->IsSubclassed(form.check));
    EXPECT_TRUE(manager->IsSubclassed(form.push));
    EXPECT_TRUE(manager->IsSubclassed(form.tool)) << "speed buttons";
    EXPECT_FALSE(manager->IsSubclassed(form.list)) << "check-list box";
    EXPECT_FALSE(manager->IsSubclassed(form.tree)) << "list view";
    EXPECT_FALSE(manager->IsSubclassed(form.label)) << "no toSubclassWinControl";
    // The check box and the push button make up the two; the tool buttons are taken as well but
    // not counted in this list.
    EXPECT_EQ(manager->List(ccButtonControl).Count(), 2u);
}

TEST_F(ThemeManagerTest, WithStylesOffOnlyListViewsAreTaken) {
    // Without toAllowControls the services report styles as unavailable, as the next line asserts,
    // while toSubclassListView stays set, so that a list view may still be taken.
    manager->SetOptions((kDefaultThemeOptions & ~toAllowControls) | toSubclassListView);
    ASSERT_FALSE(ThemeServices().StylesAvailable());
    Form form;
    manager->CollectForms(&form.window);
    EXPECT_FALSE(manager->IsSubclassed(form.check));
    EXPECT_FALSE(manager->IsSubclassed(&form.window));
    // Forms are not taken while styles are off, so their controls are reached only when a
    // list view is handed over itself.
    manager->UpdateControl(form.tree, true);
    EXPECT_TRUE(manager->IsSubclassed(form.tree));
    // The manager's options reach the shared services directly: allowing controls again brings the
    // styles back without a new manager.
    manager->SetOptions(kDefaultThemeOptions);
    EXPECT_TRUE(ThemeServices().StylesAvailable());
}

TEST_F(ThemeManagerTest, AFormCreatedLaterIsCollectedAtTheNextTurnOfTheLoop) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    form.window.show();
    // Showing the form merely queues it. Its controls stay untouched until the event loop runs, so
    // code that needs them taken at once has to call CollectForms itself.
    EXPECT_EQ(manager->WaitingForms(), 1u);
    EXPECT_FALSE(manager->IsSubclassed(form.check));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->WaitingForms(), 0u);
    EXPECT_TRUE(manager->IsSubclassed(&form.window));
    EXPECT_TRUE(manager->IsSubclassed(form.check));

    // A control added to a collected form is taken when it is polished.
    auto* later = new QCheckBox("Später", &form.window);
    // A child added to a visible window stays hidden until it is shown, and Qt polishes a widget
    // before its first show, which is the moment the manager takes it.
    later->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager->IsSubclassed(later));
}

TEST_F(ThemeManagerTest, ASecondManagerFollowsTheMainOne) {
    manager->SetOptions(kProgramThemeOptions);
    // A main manager already exists, so this one becomes subordinate and answers with the main
    // one's options.
    second = std::make_unique<TThemeManager>();
    EXPECT_TRUE(manager->IsMainManager());
    EXPECT_TRUE(second->IsSubordinate());
    EXPECT_EQ(second->Options(), kProgramThemeOptions);

    // Setting options on the subordinate changes the main manager's, so the two can't drift apart.
    second->SetOptions(kDefaultThemeOptions);
    EXPECT_EQ(manager->Options(), kDefaultThemeOptions);

    Form form;
    second->CollectForms(&form.window);
    EXPECT_FALSE(second->IsSubclassed(form.check)) << "a subordinate manager collects nothing";
}

TEST_F(ThemeManagerTest, DestroyedControlsLeaveTheListsAndAGoingManagerReleasesEverything) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    ASSERT_EQ(manager->List(ccButtonControl).Count(), 2u);
    // A widget that is deleted leaves its parent, so the window won't delete it again. The manager
    // has to drop it too, or its list would keep a dangling pointer: the count goes from 2 to 1.
    delete form.check;
    form.check = nullptr;
    EXPECT_EQ(manager->List(ccButtonControl).Count(), 1u);

    // The second manager has to exist before the first goes, as otherwise nobody could take over.
    second = std::make_unique<TThemeManager>();
    manager.reset();
    EXPECT_TRUE(second->IsMainManager()) << "the subordinate manager takes over";
    // No CollectForms is called on the second manager: taking over includes the controls the first
    // one held.
    EXPECT_TRUE(second->IsSubclassed(form.push));
    // Events still reach the controls safely.
    form.window.show();
    form.window.repaint();
    QCoreApplication::processEvents();
}

TEST_F(ThemeManagerTest, BecomeMainManagerTakesOverFromTheOldOne) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    second = std::make_unique<TThemeManager>();
    // Here the old manager lives on, so it must give up its controls as it becomes subordinate. If
    // both kept the push button, both would act on its events.
    second->BecomeMainManager();
    EXPECT_TRUE(second->IsMainManager());
    EXPECT_TRUE(manager->IsSubordinate());
    EXPECT_FALSE(manager->IsSubclassed(form.push));
    EXPECT_TRUE(second->IsSubclassed(form.push));
}

TEST_F(ThemeManagerTest, ControlsThatDeclineAreNeverTaken) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    // There are two ways to decline: a property on the control itself, and a handler that is asked
    // about a control and clears allow. Both have to be in place before collecting. The check box,
    // which uses neither, is taken, so a handler that leaves allow alone lets the control through.
    form.push->setProperty(kNoThemeProperty, true);
    manager->OnAllowSubclassing = [&](TThemeManager*, QWidget* c, bool& allow) {
        if (c == form.tool) {
            allow = false;
        }
    };
    manager->CollectForms(&form.window);
    EXPECT_TRUE(manager->IsSubclassed(form.check));
    EXPECT_FALSE(manager->IsSubclassed(form.push));
    EXPECT_FALSE(manager->IsSubclassed(form.tool));
}

TEST_F(ThemeManagerTest, AFailingListenerIsRemovedAndTheNextIsAskedForTheSameEvent) {
    std::vector<std::string> asked;
    // Returning false passes the event on to the next listener; true reports it as handled and
    // becomes the result of DoControlMessage.
    manager->AddMessageListener([&](QWidget*, QEvent*) {
        asked.push_back("first");
        return false;
    });
    manager->AddMessageListener([&](QWidget*, QEvent*) -> bool {
        asked.push_back("failing");
        throw std::runtime_error("listener failed");
    });
    manager->AddMessageListener([&](QWidget*, QEvent*) {
        asked.push_back("third");
        return true;
    });
    // The event is handed to DoControlMessage directly, so the control need not be collected or
    // shown.
    QWidget control;
    QEvent event(QEvent::UpdateRequest);
    EXPECT_TRUE(manager->DoControlMessage(&control, &event));
    // The first returns false, the second throws and is removed, and the third still gets the same
    // event and returns true. Removing an entry during the walk must neither skip the one behind
    // it nor call one twice.
    EXPECT_EQ(asked, (std::vector<std::string>{"first", "failing", "third"}));
    // Three were added and one was removed for throwing; the round below shows it isn't asked
    // again.
    EXPECT_EQ(manager->MessageListenerCount(), 2u);
    asked.clear();
    manager->DoControlMessage(&control, &event);
    EXPECT_EQ(asked, (std::vector<std::string>{"first", "third"}));
}

TEST_F(ThemeManagerTest, AFailingHandlerNeverUnwindsThroughAPaint) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    manager->OnControlMessage = [](TThemeManager*, QWidget*, QEvent* e, bool&) {
        // Throws for paint events alone, so that showing the form and its other events run as
        // usual.
        if (e->type() == QEvent::Paint) {
            throw std::runtime_error("handler failed");
        }
    };
    form.window.show();
    // repaint paints before it returns, so an exception that got out would surface right here. Qt
    // doesn't support exceptions passing through its event handling, which is why the manager has
    // to stop them.
    EXPECT_NO_THROW(form.push->repaint());
    // Grabbing the window paints its children too, so the throwing handler runs for several
    // controls in one call.
    EXPECT_NO_THROW(form.window.grab());
}

TEST_F(ThemeManagerTest, KeysTurnOnTheFormsKeyboardCues) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    // The key goes to the check box, but the cue is stored as a property of the window, where all
    // of the form's controls can find it.
    QApplication::sendEvent(form.check, &alt);
    EXPECT_TRUE(form.window.property("showAcceleratorCues").toBool());
    // Alt asks for the underlines alone. A property that was never set reads as an invalid
    // QVariant, which toBool turns into false.
    EXPECT_FALSE(form.window.property("showFocusCues").toBool());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(form.check, &tab);
    EXPECT_TRUE(form.window.property("showFocusCues").toBool());
}

TEST_F(ThemeManagerTest, AdjustingAFormMakesLabelsTransparentAndGivesTheDialogTexture) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    manager->CollectForms(&form.window);
    EXPECT_FALSE(form.label->autoFillBackground()) << "toSetTransparency";
    // What counts is that the property exists, not its value: a dynamic property that was never
    // set comes back invalid.
    EXPECT_TRUE(form.check->property("themeDialogTexture").isValid());
    EXPECT_TRUE(form.bar->property("themeDialogTexture").isValid());
    EXPECT_FALSE(form.barButton->property("themeDialogTexture").isValid())
        << "nothing inside a tool bar";
    EXPECT_FALSE(form.window.property("themeDialogTexture").isValid()) << "not the form itself";
    EXPECT_FALSE(form.barButton->property("mouseCapture").isValid())
        << "tool buttons keep their capture without toResetMouseCapture";
}

// A label with a colour of its own (a number display) keeps it on a transparent form; only
// labels that would paint the colour they stand on become transparent.
TEST_F(ThemeManagerTest, ColouredLabelsKeepTheirColour) {
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    auto* display = new QLabel("0301 234567");
    display->setAutoFillBackground(true);
    display->setMinimumSize(200, 30);
    QPalette palette = display->palette();
    // A colour unlike the form's is what protects this label; filling its background isn't enough,
    // as form.label does that too and is made transparent.
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xC0));
    display->setPalette(palette);
    form.window.layout()->addWidget(display);
    manager->CollectForms(&form.window);
    EXPECT_FALSE(form.label->autoFillBackground()) << "a label on its parent's colour";
    EXPECT_TRUE(display->autoFillBackground());
    form.window.show();
    const QImage image = display->grab().toImage();
    // Label text starts at the left, and the minimum width of 200 leaves the right end free of it,
    // so for 200 by 30 the sample at (197, 15) is plain background.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() / 2), QColor(0x20, 0x60, 0xC0));
}

// A checkable group box painted by the manager shows its tick box where a click toggles it.
TEST_F(ThemeManagerTest, ACheckableGroupBoxShowsItsTickWhereTheClickLands) {
    // initStyleOption is protected in QGroupBox. Making it public lets the test ask the style with
    // the same option the box itself would use.
    struct TickBox : QGroupBox {
        using QGroupBox::initStyleOption;
        using QGroupBox::QGroupBox;
    };
    manager->SetOptions(kProgramThemeOptions);
    Form form;
    auto* box = new TickBox("Rufumleitung");
    box->setCheckable(true);
    box->setChecked(true);
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(new QCheckBox("sofort"));
    form.window.layout()->addWidget(box);
    manager->CollectForms(&form.window);
    ASSERT_TRUE(manager->IsSubclassed(box));
    form.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));

    QStyleOptionGroupBox option;
    box->initStyleOption(&option);
    // One rectangle serves both for cutting out the pictures and for the click, so the test fails
    // if the manager paints the tick anywhere but where Qt reacts to the mouse.
    const QRect tick = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                    QStyle::SC_GroupBoxCheckBox, box);
    ASSERT_FALSE(tick.isEmpty());
    const QImage checked = box->grab().toImage().copy(tick);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, tick.center());
    EXPECT_FALSE(box->isChecked());
    const QImage unchecked = box->grab().toImage().copy(tick);
    EXPECT_NE(checked, unchecked) << "the tick box shows whether the box is checked";
    // The tick box is drawn at all: the unchecked box is more than its parent's background.
    const QColor background = unchecked.pixelColor(0, 0);
    // The corner pixel stands for the background; a single pixel that differs from it proves that
    // something was drawn, and both loops stop there.
    bool drawn = false;
    for (int y = 0; y < unchecked.height() && !drawn; ++y) {
        for (int x = 0; x < unchecked.width() && !drawn; ++x) {
            drawn = unchecked.pixelColor(x, y) != background;
        }
    }
    EXPECT_TRUE(drawn);
}

TEST(ButtonLayout, GlyphAndCaptionFollowMarginAndSpacing) {
    const QRect content(10, 5, 100, 24);
    // Both computed: (100 - 16 - 40) div 3 = 14 for margin and spacing.
    TButtonLayout l = LayoutButtonParts(content, {16, 16}, {40, 14}, blGlyphLeftSide, -1, -1);
    // Margin 14 puts the glyph at x = 24; vertically (24 - 16 + 1) / 2 = 4 gives y = 9. The + 1
    // rounds an odd remainder up.
    EXPECT_EQ(l.GlyphPos, QPoint(10 + 14, 5 + (24 - 16 + 1) / 2));
    // The caption follows margin, glyph and spacing: 14 + 16 + 14 = 44, so x = 54. Vertically 11 /
    // 2 = 5 gives y = 10.
    EXPECT_EQ(l.TextBounds, QRect(10 + 44, 5 + (24 - 14 + 1) / 2, 40, 14));
    // No caption: spacing 0, the glyph centred.
    l = LayoutButtonParts(content, {16, 16}, {0, 0}, blGlyphLeftSide, -1, 4);
    // The spacing of 4 that was passed has no effect here: 85 / 2 = 42 gives x = 52, whereas
    // counting it would give 50.
    EXPECT_EQ(l.GlyphPos.x(), 10 + (100 - 16 + 1) / 2);
    // Margin given, spacing computed, glyph on the right.
    l = LayoutButtonParts(content, {16, 16}, {40, 14}, blGlyphRightSide, 4, -1);
    EXPECT_EQ(l.GlyphPos.x(), 10 + 100 - 4 - 16);
    // The glyph starts at 80 within the content. The free 100 - 4 - 16 - 40 = 40 pixels are
    // halved, so the caption ends 20 before the glyph and starts at 80 - 20 - 40 = 20, which is x
    // = 30.
    EXPECT_EQ(l.TextBounds.left(), 10 + 80 - (100 - 4 - 16 - 40) / 2 - 40);
    // Vertical: glyph on top.
    l = LayoutButtonParts(QRect(0, 0, 60, 60), {16, 16}, {30, 12}, blGlyphTopSide, 5, 2);
    EXPECT_EQ(l.GlyphPos, QPoint((60 - 16 + 1) / 2, 5));
    // The given margin, glyph height and spacing add up: 5 + 16 + 2 = 23. Across, 31 / 2 = 15.
    EXPECT_EQ(l.TextBounds.topLeft(), QPoint((60 - 30 + 1) / 2, 5 + 16 + 2));
}

// A glyph made for a scaled screen has more pixels than the room it takes: the caption
// beside it is laid out by its size in the button's pixels, so that the same button shows
// the same face at every scale.
TEST_F(ThemeManagerTest, AGlyphForAScaledScreenTakesItsRoomInTheButtonsPixels) {
    EXPECT_EQ(TThemeManager::Main(), manager.get());
    QPushButton button("Bearbeiten");
    button.resize(120, 24);
    QImage strip(2 * 24, 24, QImage::Format_ARGB32);  // two images of 16 at 150 %
    strip.fill(Qt::blue);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        // At 1.5 the strip has 48 by 24 pixels; with the pixel ratio set below it takes up 32 by
        // 16, the same room as at 1.0. Leaving the ratio out would make each image count as 24
        // wide.
        QImage glyph = strip.scaled(QSize(2 * 16, 16) * scale);
        glyph.setDevicePixelRatio(scale);
        button.setProperty("Glyph", glyph);
        const TButtonFace face = ButtonFace(button, 2, button.rect());
        EXPECT_EQ(face.NumGlyphs, 2);
        EXPECT_EQ(face.GlyphSize, QSize(16, 16));
        // The caption starts 4 after the glyph's 16. Counted in image pixels it would start at 24
        // + 4 for the scale of 1.5, 8 too far to the right.
        EXPECT_EQ(face.Parts.TextBounds.left(), face.Parts.GlyphPos.x() + 16 + 4);
        EXPECT_GE(face.Parts.TextBounds.left(), face.Content.left());
        EXPECT_LE(face.Parts.TextBounds.right(), face.Content.right())
            << "the caption runs off the face";
    }
}

TEST(ButtonGlyph, EachStateShowsTheImageItsStripHolds) {
    struct Case {
        bool bit;
        int element;
        bool enabled, pressed, latched;
        int images, want;
    };
    // Image 0 is the normal face, 1 disabled, 2 pressed, 3 latched. A state whose image the strip
    // lacks falls back to 0: latched needs a fourth image, so a strip of 3 gives 0, while pressed
    // still finds image 2 there. In the last case the button is both disabled and latched, and
    // disabled wins.
    const Case cases[] = {
        {true, 4, true, true, false, 4, 2},   {true, 5, false, false, false, 4, 1},
        {true, 4, true, true, false, 1, 0},   {true, 5, false, false, false, 1, 0},
        {true, 3, true, false, false, 4, 0},  {false, 4, true, false, true, 4, 3},
        {false, 4, true, false, true, 3, 0},  {false, 4, true, true, false, 3, 2},
        {false, 5, false, false, true, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ButtonGlyphImage(c.bit, c.element, c.enabled, c.pressed, c.latched, c.images),
                  c.want)
            << c.bit << " element " << c.element << " images " << c.images;
    }
}

}  // namespace
}  // namespace korvane
