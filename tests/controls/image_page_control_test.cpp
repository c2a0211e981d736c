// TImagePageControl: page i shows image i, later pages repeat the last image, hidden pages
// keep no image, and taking the image list away keeps each tab's index.

#include "controls/image_page_control.h"

#include <gtest/gtest.h>

#include <QLabel>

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

}  // namespace
}  // namespace korvane
