// WidgetGallery: every control of controls/ in each of its styles and states, one page per
// subject, so that anyone can look at them (kvwidgets) and the screenshot test can render
// them. Controls carry object names that say what they show ("btn_blue_down").
#pragma once

#include <QImage>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "controls/theme_manager.h"
#include "controls/xp_speed_button.h"

namespace korvane::gallery {

class WidgetGallery : public QWidget {
  public:
    // The phone-book page shows a generated book of `phoneBookSize` entries.
    explicit WidgetGallery(QWidget* parent = nullptr, int phoneBookSize = kDefaultPhoneBookSize);
    static constexpr int kDefaultPhoneBookSize = 1000;
    ~WidgetGallery() override;

    int PageCount() const { return pages_->count(); }
    // The page's file name stem ("buttons").
    QString PageName(int index) const;
    // The button that shows the hover state, for a real pointer to enter.
    TXPSpeedButton* HoverProbe() const;
    // Puts the states that need a shown window (the mouse over a button) in place.
    void ShowLiveStates();
    // The window with page `index` in front, as it is drawn now.
    QImage Screenshot(int index);
    // One PNG per page in `folder`; returns the files written.
    QStringList SaveScreenshots(const QString& folder);

  private:
    QTabWidget* pages_;
    std::unique_ptr<TThemeManager> themeManager_;
};

}  // namespace korvane::gallery
