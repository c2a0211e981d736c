/*
 * Keeps each tab's image index in the tab bar's tab data and derives the icon from it. SetTabImage
 * stores an index and ShowTabImage turns it into an icon, so the index outlives a missing image
 * list.
 */
#include "controls/image_page_control.h"

#include <QTabBar>
#include <algorithm>

#include "controls/multi_row_tab_bar.h"

namespace korvane {

TImagePageControl::TImagePageControl(QWidget* parent) : QTabWidget(parent) {}

void TImagePageControl::SetTabImages(TImageList* images) {
    tabImages_ = images;
    // Needed when `images` is null: UpdateTabImages then returns at once, and only this loop
    // removes the old icons.
    for (int i = 0; i < count(); ++i) {
        ShowTabImage(i);
    }
    UpdateTabImages();
}

void TImagePageControl::UpdateTabImages() {
    if (tabImages_ == nullptr) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        // With 3 images, five pages get 0, 1, 2, 2, 2. An empty list gives -1, which shows no
        // icon.
        SetTabImage(i, std::min(i, tabImages_->Count() - 1));
    }
}

void TImagePageControl::SetTabImage(int pageIndex, int imageIndex) {
    if (pageIndex < 0 || pageIndex >= count() || !isTabVisible(pageIndex)) {
        return;
    }
    tabBar()->setTabData(pageIndex, imageIndex);
    ShowTabImage(pageIndex);
}

int TImagePageControl::TabImageIndex(int pageIndex) const {
    const QVariant data = tabBar()->tabData(pageIndex);
    return data.isValid() ? data.toInt() : -1;
}

void TImagePageControl::SetPageVisible(int pageIndex, bool visible) {
    if (pageIndex < 0 || pageIndex >= count() || isTabVisible(pageIndex) == visible) {
        return;
    }
    setTabVisible(pageIndex, visible);
    // Written to the bar directly, because SetTabImage would ignore a page that has just been
    // hidden.
    tabBar()->setTabData(pageIndex, QVariant());
    ShowTabImage(pageIndex);
}

void TImagePageControl::SetMultiLine(bool on) {
    if (on == multiLine_ || count() > 0) {
        return;
    }
    multiLine_ = on;
    setTabBar(on ? new TMultiRowTabBar(this) : new QTabBar(this));
}

QRect TImagePageControl::TabRect(int pageIndex) const {
    if (const auto* rows = dynamic_cast<const TMultiRowTabBar*>(tabBar())) {
        return rows->RowTabRect(pageIndex);
    }
    return isTabVisible(pageIndex) ? tabBar()->tabRect(pageIndex) : QRect();
}

void TImagePageControl::ShowTabImage(int pageIndex) {
    const int image = TabImageIndex(pageIndex);
    setTabIcon(pageIndex, tabImages_ != nullptr && image >= 0 ? tabImages_->Icon(image) : QIcon());
}

}  // namespace korvane
