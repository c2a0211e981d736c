#include "controls/fit_menu_bar.h"

#include <QActionEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleOption>

namespace korvane {
namespace {

// The smallest menu font, as for the captions of the window's buttons.
constexpr double kSmallestPointSize = 6.5;
constexpr double kPointStep = 0.5;
// Room on either side of a menu's caption; the captions themselves keep no further gap.
constexpr int kItemPadding = 3;

// The application's style with the menu bar's items packed: a caption, its padding, and no
// margins or spacing besides.
class CompactMenuBarStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_MenuBarItem) {
            return {contents.width() + 2 * kItemPadding, size.height()};
        }
        return size;
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_MenuBarItemSpacing || metric == PM_MenuBarHMargin) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TFitMenuBar::TFitMenuBar(QWidget* parent) : QMenuBar(parent), normalFont_(font()) {
    // The proxy is made of the application's style by name, so it draws as every other bar.
    auto* style = new CompactMenuBarStyle(QApplication::style()->name());
    style->setParent(this);
    setStyle(style);
}

bool TFitMenuBar::AllMenusShown() const {
    // Only the width counts: the bar takes the height of its font when the window lays it
    // out again, which happens after the font has changed.
    for (QAction* action : actions()) {
        const QRect place = actionGeometry(action);
        if (action->isVisible() && !action->isSeparator() &&
            (place.left() < 0 || place.right() >= width())) {
            return false;
        }
    }
    return true;
}

void TFitMenuBar::Fit() {
    if (fitting_ || width() <= 0) {
        return;
    }
    fitting_ = true;
    QFont font = normalFont_;
    setFont(font);
    while (!AllMenusShown() && font.pointSizeF() - kPointStep >= kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - kPointStep);
        setFont(font);
    }
    fitting_ = false;
}

int TFitMenuBar::NormalHeight() const {
    // The bar's height follows its font's line height.
    return sizeHint().height() + QFontMetrics(normalFont_).height() - fontMetrics().height();
}

void TFitMenuBar::resizeEvent(QResizeEvent* event) {
    QMenuBar::resizeEvent(event);
    Fit();
}

void TFitMenuBar::actionEvent(QActionEvent* event) {
    QMenuBar::actionEvent(event);
    // A new caption (the language switch) may need another size.
    if (event->type() == QEvent::ActionChanged || event->type() == QEvent::ActionAdded) {
        Fit();
    }
}

}  // namespace korvane
