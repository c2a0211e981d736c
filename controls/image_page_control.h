// TImagePageControl: a page control whose tabs carry images of an image list. Page i shows
// image i; pages beyond the last image repeat the last one. Images are assigned when
// TabImages is set or UpdateTabImages runs; a page added or shown later has none until
// then. A hidden page keeps no image. A multi-line control shows its tabs in as many rows as
// they need.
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
    // Multi-line: tabs that do not fit into one row go on into further rows instead of
    // scrolling (TMultiRowTabBar). Set before the first page is added; later it is ignored.
    void SetMultiLine(bool on);
    bool MultiLine() const { return multiLine_; }
    // Where a page's tab stands in the tab bar (empty for a hidden page).
    QRect TabRect(int pageIndex) const;

  private:
    void ShowTabImage(int pageIndex);

    QPointer<TImageList> tabImages_;
    bool multiLine_ = false;
};

}  // namespace korvane
