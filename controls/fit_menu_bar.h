// TFitMenuBar: a menu bar that shows every top menu at its width. A narrow window (the
// telephone's standard layout is some 200 pixels wide) would hide the last menus behind
// the toolkit's extension arrow; this bar packs its items closer and, where that is not
// enough, takes a smaller font, down to 6.5 points, whenever its width or a caption changes.
#pragma once

#include <QMenuBar>

namespace korvane {

class TFitMenuBar : public QMenuBar {
  public:
    explicit TFitMenuBar(QWidget* parent = nullptr);

    // True when every visible top menu lies within the bar's width.
    bool AllMenusShown() const;
    // Lays the items out again for the bar's present width and captions.
    void Fit();
    // The height the bar takes in its normal font, as at a width wide enough for every menu:
    // the most it takes at any width.
    int NormalHeight() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void actionEvent(QActionEvent* event) override;

  private:
    QFont normalFont_;
    bool fitting_ = false;
};

}  // namespace korvane
