// TImagePageControl: a page control whose tabs carry images of an image list. Page i shows
// image i; pages beyond the last image repeat the last one. Images are assigned when
// TabImages is set or UpdateTabImages runs; a page added or shown later has none until
// then. A hidden page keeps no image.
#pragma once

#include <QPointer>
#include <QTabWidget>

#include "controls/image_list.h"

namespace korvane {

class TImagePageControl : public QTabWidget {
  public:
    explicit TImagePageControl(QWidget* parent = nullptr);

    int PageCount() const { return count(); }
    TImageList* TabImages() const { return tabImages_; }
    // None takes the images off the tabs and leaves each tab's image index as it was.
    void SetTabImages(TImageList* images);
    void UpdateTabImages();
    // Pages outside the control and hidden pages are ignored.
    void SetTabImage(int pageIndex, int imageIndex);
    // The image index of a page's tab; -1: none.
    int TabImageIndex(int pageIndex) const;
    // Shows or hides a page's tab; a page shown again has no image until the next update.
    void SetPageVisible(int pageIndex, bool visible);

  private:
    void ShowTabImage(int pageIndex);

    QPointer<TImageList> tabImages_;
};

}  // namespace korvane
