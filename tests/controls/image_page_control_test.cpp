// TImagePageControl: page i shows image i, later pages repeat the last image, hidden pages
// keep no image, and taking the image list away keeps each tab's index.

#include "controls/image_page_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

namespace korvane {
namespace {

class PageControlTest : public ::testing::Test {
  protected:
    PageControlTest() {
        for (int i = 0; i < 5; ++i) {
            pages.addTab(new QLabel(QString::number(i)), QString("Seite %1").arg(i));
        }
    }
    void addImages(int n) {
        for (int i = 0; i < n; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv(i * 60, 255, 255));
            images.Add(p);
        }
    }
    std::vector<int> indexes() const {
        std::vector<int> out;
        for (int i = 0; i < pages.PageCount(); ++i) {
            out.push_back(pages.TabImageIndex(i));
        }
        return out;
    }
    TImagePageControl pages;
    TImageList images;
};

TEST_F(PageControlTest, PagesBeyondTheLastImageRepeatIt) {
    addImages(3);
    pages.SetTabImages(&images);
    EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2, 2, 2}));
    EXPECT_FALSE(pages.tabIcon(4).isNull());
}

TEST_F(PageControlTest, AnEmptyListGivesNoImage) {
    pages.SetTabImages(&images);
    EXPECT_EQ(indexes(), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_TRUE(pages.tabIcon(0).isNull());
}

TEST_F(PageControlTest, NoListTakesTheImagesOffAndKeepsTheIndexes) {
    addImages(3);
    pages.SetTabImages(&images);
    pages.SetTabImages(nullptr);
    EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2, 2, 2}));
    EXPECT_TRUE(pages.tabIcon(1).isNull());
}

TEST_F(PageControlTest, HiddenPagesAreSkippedAndAPageShownLaterWaitsForTheNextUpdate) {
    addImages(5);
    pages.SetPageVisible(1, false);
    pages.SetTabImages(&images);
    EXPECT_EQ(indexes(), (std::vector<int>{0, -1, 2, 3, 4}));
    pages.SetTabImage(1, 3);
    EXPECT_EQ(pages.TabImageIndex(1), -1) << "a hidden page takes no image";

    pages.SetPageVisible(1, true);
    EXPECT_EQ(pages.TabImageIndex(1), -1);
    pages.UpdateTabImages();
    EXPECT_EQ(pages.TabImageIndex(1), 1);
}

TEST_F(PageControlTest, ImagesOnlyWhenAListIsSetAndIndexesOutsideAreIgnored) {
    pages.UpdateTabImages();
    EXPECT_EQ(indexes(), (std::vector<int>{-1, -1, -1, -1, -1}));
    addImages(2);
    pages.SetTabImages(&images);
    pages.SetTabImage(7, 0);
    pages.SetTabImage(-1, 0);
    pages.addTab(new QLabel("neu"), "Neu");
    EXPECT_EQ(pages.TabImageIndex(5), -1) << "a page added later has no image yet";
}

// A multi-line control: tabs too many for one row go on into further rows, each shown whole,
// the chosen tab's row next to the page, and a click on a tab in any row chooses it.
TEST(MultiLinePageControl, TabsThatDoNotFitGoIntoFurtherRowsWhole) {
    TImagePageControl pages;
    pages.SetMultiLine(true);
    const QStringList captions{"Telefonbuch",
                               "Outlook Kontakte",
                               "Journal",
                               "Anrufbeantworter",
                               "Anrufweiterschaltung",
                               "Dynamische Anrufweiterschaltung",
                               "Sprachmailbox-Überwachung"};
    for (const QString& caption : captions) {
        pages.addTab(new QLabel(caption), caption);
    }
    pages.resize(560, 300);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    QTabBar* bar = pages.tabBar();
    int rows = 0;
    for (int i = 0; i < pages.count(); ++i) {
        const QRect tab = pages.TabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << i << " lies within the bar";
        EXPECT_GT(tab.width(), bar->fontMetrics().horizontalAdvance(captions.at(i)))
            << i << " is shown whole";
        rows = std::max(rows, tab.bottom() / tab.height() + 1);
    }
    EXPECT_GE(rows, 2);
    EXPECT_EQ(bar->height(), rows * pages.TabRect(0).height());
    // The page begins below the last row.
    EXPECT_LT(bar->geometry().bottom(), pages.currentWidget()->mapTo(&pages, QPoint(0, 0)).y());
    // A click on a tab of the upper row chooses it, and its row moves next to the page.
    const int upper = [&] {
        for (int i = 0; i < pages.count(); ++i) {
            if (pages.TabRect(i).top() == 0) {
                return i;
            }
        }
        return -1;
    }();
    ASSERT_GE(upper, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, pages.TabRect(upper).center());
    EXPECT_EQ(pages.currentIndex(), upper);
    EXPECT_EQ(pages.TabRect(upper).bottom(), bar->height() - 1);
    // Wide enough, one row; a hidden page takes no place.
    pages.resize(2000, 300);
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), pages.TabRect(0).height());
    pages.setTabVisible(2, false);
    EXPECT_TRUE(pages.TabRect(2).isEmpty());
    EXPECT_EQ(pages.TabRect(3).left(), pages.TabRect(1).right() + 1);
}

TEST(MultiLinePageControl, IsChosenBeforeThePagesAreAdded) {
    TImagePageControl pages;
    pages.addTab(new QLabel("a"), "a");
    pages.SetMultiLine(true);
    EXPECT_FALSE(pages.MultiLine());
}

}  // namespace
}  // namespace korvane
