// TGraphicControl: the base of controls that draw themselves onto their parent and take
// no keyboard focus (the speed button, the LED). The theme manager leaves them alone.
#pragma once

#include <QWidget>

namespace korvane {

class TGraphicControl : public QWidget {
  public:
    explicit TGraphicControl(QWidget* parent = nullptr) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
    }
};

}  // namespace korvane
