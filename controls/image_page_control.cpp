#include "controls/image_page_control.h"

#include <QTabBar>
#include <algorithm>

namespace korvane {

TImagePageControl::TImagePageControl(QWidget* parent) : QTabWidget(parent) {}

void TImagePageControl::SetTabImages(TImageList* images) {
    tabImages_ = images;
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
    tabBar()->setTabData(pageIndex, QVariant());
    ShowTabImage(pageIndex);
}

void TImagePageControl::ShowTabImage(int pageIndex) {
    const int image = TabImageIndex(pageIndex);
    setTabIcon(pageIndex, tabImages_ != nullptr && image >= 0 ? tabImages_->Icon(image) : QIcon());
}

}  // namespace korvane
