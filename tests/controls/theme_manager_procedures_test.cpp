// The theme manager's painting as a user meets it: keyboard cues that appear only after
// the keys that ask for them, tab pages that show their pane's texture, panel bevels and
// client edges drawn as the visual style's edges, the parent's background behind track bars,
// static texts and scrolling controls, and check-list items drawn with the style's check
// boxes that a click toggles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "controls/theme_manager.h"
#include "controls/themed_check_list_delegate.h"
#include "tests/controls/fake_style_library.h"

namespace korvane {
namespace {

// Filled at once because a new QPixmap starts with undefined pixels.
QPixmap strip() {
    QPixmap image(16, 16);
    image.fill(Qt::darkGreen);
    return image;
}

// The fake library records what the manager draws into state. A test adds its controls to the
// form, hands them over with collect, clears the records left by showing the form, repaints, and
// then reads state.
class ProceduresTest : public ::testing::Test {
  protected:
    ProceduresTest() {
        // Services left from an earlier test go first, and the manager is created after the
        // factory is set, so that what is opened from here on comes from the fake.
        ReleaseThemeServices();
        VisualStyleBinding::SetFactory(
            [this] { return std::make_unique<testing::FakeStyleLibrary>(state); });
        manager = std::make_unique<TThemeManager>();
        layout = new QVBoxLayout(&form);
    }
    ~ProceduresTest() override {
        // The manager goes while the form and its controls still exist, since members are
        // destroyed after this body. The factory holds a pointer to this fixture and is therefore
        // taken back before the fixture ends.
        manager.reset();
        ReleaseThemeServices();
        VisualStyleBinding::SetFactory(nullptr);
    }
    template <class W>
    W* add(W* control) {
        // The layout makes the form the control's parent, so the form deletes it and tests pass a
        // plain new.
        layout->addWidget(control);
        return control;
    }
    void collect(TThemeOptions options) {
        // The options decide which controls are taken, so they are set before the form is
        // collected.
        manager->SetOptions(options);
        manager->CollectForms(&form);
        form.resize(360, 420);
        form.show();
        // A failed ASSERT leaves this helper but not the calling test, which then goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // The parent backgrounds drawn for one control since the last call.
    std::vector<QRect> parentBackgroundsOf(const QWidget* control) {
        std::vector<QRect> rects;
        for (const auto& [c, r] : state.parentBackgrounds) {
            if (c == control) {
                rects.push_back(r);
            }
        }
        // This drops the records of all controls, not just those of the one asked for. A test that
        // asks about two controls has to repaint the second after asking about the first.
        state.parentBackgrounds.clear();
        return rects;
    }

    // Declared first and so destroyed last, after everything that may still write to it.
    testing::FakeStyleLibrary::State state;
    std::unique_ptr<TThemeManager> manager;
    QWidget form;
    QVBoxLayout* layout = nullptr;
};

TEST_F(ProceduresTest, KeyboardCuesShowOnlyAfterTheKeysThatAskForThem) {
    auto* check = add(new QCheckBox("Anrufe aufzeichnen"));
    auto* button = add(new QPushButton("&Annehmen"));
    button->setIcon(QIcon(strip()));
    collect(kProgramThemeOptions);
    button->setFocus();
    const QImage plain = button->grab().toImage();

    // The key goes to the check box while the cue is asked of the button: cues belong to the form,
    // not to the control that received the key.
    QTest::keyClick(check, Qt::Key_Down);
    EXPECT_TRUE(TThemeManager::FocusCuesShown(button));
    const QImage focusShown = button->grab().toImage();
    EXPECT_NE(focusShown, plain) << "the focus rectangle appears after an arrow key";

    QTest::keyClick(check, Qt::Key_Alt);
    EXPECT_TRUE(TThemeManager::AcceleratorCuesShown(button));
    // Compared with the picture taken after the arrow key, not with the first one, so that the
    // focus rectangle alone can't satisfy the check.
    EXPECT_NE(button->grab().toImage(), focusShown) << "the underline appears after Alt";
}

TEST_F(ProceduresTest, TabPagesShowTheirPanesTexture) {
    // The same page once painted by the manager and once by Qt alone.
    QTabWidget* pages[2] = {};
    for (int i = 0; i < 2; ++i) {
        pages[i] = add(new QTabWidget);
        auto* page = new QWidget;
        auto* inner = new QVBoxLayout(page);
        inner->addWidget(new QLabel("Rufnummer"));
        inner->addStretch();
        pages[i]->addTab(page, "Journal");
        pages[i]->setMinimumHeight(120);
    }
    // The property is set on the tab widget and on everything below it, because each control is
    // judged on its own. It has to be there before collect, which is when the manager chooses.
    pages[1]->setProperty(kNoThemeProperty, true);
    for (QWidget* w : pages[1]->findChildren<QWidget*>()) {
        w->setProperty(kNoThemeProperty, true);
    }
    collect(kProgramThemeOptions);
    ASSERT_TRUE(manager->IsSubclassed(pages[0]->widget(0)));
    QColor shown[2];
    for (int i = 0; i < 2; ++i) {
        QWidget* page = pages[i]->widget(0);
        const QImage image = pages[i]->grab().toImage();
        // The stretch keeps the label at the top, so a point 8 pixels above the bottom shows bare
        // page. For a page of 300 by 90 that is (150, 82), which mapTo moves into the coordinates
        // of the tab widget that was grabbed.
        shown[i] =
            image.pixelColor(page->mapTo(pages[i], QPoint(page->width() / 2, page->height() - 8)));
    }
    EXPECT_EQ(shown[0], shown[1]);
}

TEST_F(ProceduresTest, PanelBevelsAreTheStylesEdges) {
    auto* panel = add(new QFrame);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    panel->setMinimumHeight(40);
    collect(kProgramThemeOptions);
    // Showing the form has already painted the panel, so those edges are dropped and the count
    // below covers one grab.
    state.edges.clear();
    const QImage image = panel->grab().toImage();
    // A line width of 2 gives two edges, one inside the other: a panel of 340 by 40 gets one on
    // its whole rectangle and one of 338 by 38 at (1, 1). ASSERT, because the next lines index
    // both.
    ASSERT_EQ(state.edges.size(), 2u);
    EXPECT_EQ(state.edges[0].rect, panel->rect());
    EXPECT_EQ(state.edges[1].rect, panel->rect().adjusted(1, 1, -1, -1));
    EXPECT_EQ(state.edges[0].edge, BDR_RAISEDINNER);
    EXPECT_EQ(state.edges[0].flags, BF_RECT | BF_ADJUST);
    const QPalette& palette = QApplication::palette();
    // A raised panel is light on the left and dark on the right. Half the height keeps the samples
    // away from the corners, where the two colours meet.
    EXPECT_EQ(image.pixel(0, panel->height() / 2), palette.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(panel->width() - 1, panel->height() / 2),
              palette.color(QPalette::Dark).rgb());
}

TEST_F(ProceduresTest, AnEdgeAdjustedLeavesTheRectangleInsideIt) {
    collect(kProgramThemeOptions);
    QImage image(20, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    QRect content;
    ThemeServices().DrawPartEdge(painter, ButtonDetails(2), QRect(0, 0, 20, 20), EDGE_SUNKEN,
                                 BF_RECT | BF_ADJUST, &content);
    // A sunken edge is two lines thick on each side, which leaves 20 - 2 * 2 = 16 pixels from (2,
    // 2).
    EXPECT_EQ(content, QRect(2, 2, 16, 16));
    ThemeServices().DrawPartEdge(painter, ButtonDetails(2), QRect(0, 0, 20, 20), EDGE_RAISED,
                                 BF_TOP | BF_LEFT, &content);
    // The variable still holds the smaller rectangle of the first call, so this also shows that
    // the whole rectangle is written back when nothing is adjusted.
    EXPECT_EQ(content, QRect(0, 0, 20, 20)) << "without BF_ADJUST";
}

TEST_F(ProceduresTest, WindowControlsShowTheirParentAndTheirClientEdge) {
    auto* text = add(new QTextEdit("Notiz"));
    auto* label = add(new QLabel("Rufnummer"));
    auto* coloured = add(new QLabel("0301 234567"));
    // Filling itself with a colour other than its parent's is what sets this label apart from the
    // one before it.
    coloured->setAutoFillBackground(true);
    QPalette green = coloured->palette();
    green.setColor(QPalette::Window, Qt::green);
    coloured->setPalette(green);
    collect(kDefaultThemeOptions);
    ASSERT_TRUE(manager->IsSubclassed(text));
    state.parts.clear();
    state.parentBackgrounds.clear();
    text->repaint();
    label->repaint();
    coloured->repaint();
    EXPECT_EQ(parentBackgroundsOf(text).size(), 1u) << "a scrolling control";
    // The client edge: the edit class's text field (class 3, part 1, state 1).
    const auto edge = std::find_if(state.parts.begin(), state.parts.end(), [](const auto& p) {
        return p.theme == 4 && p.part == 1 && p.state == 1;
    });
    EXPECT_NE(edge, state.parts.end());
    // Asking about the text control emptied the whole record, the label's entry included, so the
    // label has to paint again before it is asked about.
    text->repaint();
    label->repaint();
    EXPECT_EQ(parentBackgroundsOf(label), std::vector<QRect>{label->rect()});
    coloured->repaint();
    EXPECT_TRUE(parentBackgroundsOf(coloured).empty()) << "it fills its own colour";
}

TEST_F(ProceduresTest, ATrackBarShowsItsParentBehindTicsAndChannel) {
    auto* check = add(new QCheckBox("Laut"));
    auto* slider = add(new QSlider(Qt::Horizontal));
    collect(kProgramThemeOptions);
    ASSERT_TRUE(manager->IsSubclassed(slider));
    state.parentBackgrounds.clear();
    slider->repaint();
    // One background lies behind the tics and one behind the channel. Without focus cues both
    // cover the whole slider.
    EXPECT_EQ(parentBackgroundsOf(slider), (std::vector<QRect>{slider->rect(), slider->rect()}));
    // With the focus and its cues shown, the tics' area keeps clear of the focus border.
    slider->setFocus();
    QTest::keyClick(check, Qt::Key_Tab);
    // Tab may have moved the focus on, so the slider takes it back before it is painted.
    slider->setFocus();
    slider->repaint();
    const std::vector<QRect> focused = parentBackgroundsOf(slider);
    ASSERT_EQ(focused.size(), 2u);
    const int x = slider->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, slider);
    const int y = slider->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, slider);
    // With margins of 2, a slider of 340 by 22 has its first background cut to 336 by 18 at (2,
    // 2).
    EXPECT_EQ(focused[0], slider->rect().adjusted(x, y, -x, -y));
}

TEST_F(ProceduresTest, CheckListItemsShowTheStylesCheckBoxesThatAClickToggles) {
    auto* list = add(new QListWidget);
    for (const char* name : {"Telefonbuch", "Journal"}) {
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item has a check box once it has a check state, even Unchecked; the flag alone shows
        // none.
        item->setCheckState(Qt::Unchecked);
    }
    auto* own = add(new QListWidget);
    struct Custom : QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
    };
    // The list is the delegate's parent and deletes it, as setItemDelegate takes no ownership.
    auto* custom = new Custom(own);
    own->setItemDelegate(custom);
    QAbstractItemDelegate* before = list->itemDelegate();
    collect(kDefaultThemeOptions);
    auto* themed = dynamic_cast<TThemedCheckListDelegate*>(list->itemDelegate());
    ASSERT_NE(themed, nullptr);
    EXPECT_EQ(own->itemDelegate(), custom) << "a list that draws its own items keeps them";

    // Item rectangles are in viewport coordinates, so the grabs and clicks go to the viewport; the
    // list itself would shift them by its frame.
    const QRect item = list->visualItemRect(list->item(1));
    const QRect glyph = themed->GlyphRect(item);
    const QImage unchecked = list->viewport()->grab().toImage().copy(glyph);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, glyph.center());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_NE(list->viewport()->grab().toImage().copy(glyph), unchecked);
    // A click on the text selects without toggling.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(item.left() + themed->CheckWidth() + 20, item.center().y()));
    // Still Checked from the click on the glyph: a second toggle would have cleared it.
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(list->item(1)->isSelected());

    // Releasing the control has to hand back the very delegate it had before, not merely one of
    // the same kind.
    manager->UpdateControl(list, false);
    EXPECT_EQ(list->itemDelegate(), before) << "released, the list draws as before";
}

}  // namespace
}  // namespace korvane
