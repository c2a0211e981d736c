// WidgetGallery: every control of controls/ in each of its styles and states, one page per
// subject, so that anyone can look at them (kvwidgets) and the screenshot test can render
// them. Controls carry object names that say what they show ("btn_blue_down").
#pragma once

#include <QImage>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace korvane::gallery {

class WidgetGallery : public QWidget {
  public:
    explicit WidgetGallery(QWidget* parent = nullptr);

    int PageCount() const { return pages_->count(); }
    // The page's file name stem ("buttons").
    QString PageName(int index) const;
    // Puts the states that need a shown window (the mouse over a button) in place.
    void ShowLiveStates();
    // The window with page `index` in front, as it is drawn now.
    QImage Screenshot(int index);
    // One PNG per page in `folder`; returns the files written.
    QStringList SaveScreenshots(const QString& folder);

  private:
    QTabWidget* pages_;
};

}  // namespace korvane::gallery
