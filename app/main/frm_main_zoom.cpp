// The zoom of the telephone window: once the CAPI engine is active the window may be scaled
// by a factor of the options or fitted to its screen's work area. Every control grows with
// its place and its font, so a zoomed window keeps its layout; a display mode cannot be
// changed while zoomed, because the layouts place the controls at their design positions.
#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/main/frm_main.h"
#include "controls/fit_menu_bar.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_ZOOMED_NO_LAYOUT = 44185;
constexpr std::uint32_t MSG_ZOOMED_SWITCH_OFF = 44186;

constexpr int kMinZoomPercent = 100;
constexpr int kMaxZoomPercent = 500;
// Fitting may also shrink a window that is larger than the work area, to half its size.
constexpr int kMinFitPercent = 50;

QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
    }
    return font;
}

QRect scaledRect(const QRect& r, double factor) {
    auto s = [factor](int v) { return static_cast<int>(std::lround(v * factor)); };
    return {s(r.x()), s(r.y()), s(r.width()), s(r.height())};
}

}  // namespace

void TfrmMain::mDisplayModeClick(int mode) {
    if (mode != DisplayMode) {
        if (zoomed_) {
            const QString text = Text(MSG_ZOOMED_NO_LAYOUT) + "\n" + Text(MSG_ZOOMED_SWITCH_OFF);
            RunModal([&] { return QMessageBox::information(this, windowTitle(), text); });
            // The menu's radio items go back to the layout that stays.
            CheckDisplayModeItems();
        } else {
            SetDisplayMode(mode);
        }
    }
    ApplyTerminalRestrictions();
}

int TfrmMain::WorkAreaZoomPercent() const {
    const QScreen* shown = screen();
    const QSize client = ClientArea->size();
    if (shown == nullptr || client.isEmpty()) {
        return kMinZoomPercent;
    }
    // Only the panel grows: the window frame and the menu bar keep their size, the bar at
    // most that of its normal font, which a wider window gives it. Before the window is
    // first shown the menu bar may not have its height yet; its hint has.
    const QSize frame = frameGeometry().size() - geometry().size();
    const auto* bar = dynamic_cast<const TFitMenuBar*>(menuBar());
    const int menu = std::max({height() - client.height(), menuBar()->sizeHint().height(),
                               bar != nullptr ? bar->NormalHeight() : 0});
    const QRect area = shown->availableGeometry();
    const int percent = std::min((area.width() - frame.width()) * 100 / client.width(),
                                 (area.height() - frame.height() - menu) * 100 / client.height());
    // One percent is left for what the toolkit adds when it first lays the window out.
    return std::clamp(percent - 1, kMinFitPercent, kMaxZoomPercent);
}

void TfrmMain::ZoomBy(int percent) {
    // A factor from outside the options' range is brought to the nearest end of it.
    zoomWindow(std::clamp(percent, kMinZoomPercent, kMaxZoomPercent));
}

void TfrmMain::ZoomToWorkArea() {
    zoomWindow(WorkAreaZoomPercent());
}

void TfrmMain::zoomWindow(int percent) {
    zoomed_ = true;
    zoomPercent_ = percent;
    const double factor = percent / 100.0;
    // The placed controls: those on the panel and those inside the display. Each font is
    // taken before any is changed, so inherited sizes are not scaled twice.
    std::vector<QWidget*> placed;
    for (QWidget* parent : {static_cast<QWidget*>(ClientArea), static_cast<QWidget*>(ImgDisplay)}) {
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            placed.push_back(child);
        }
    }
    std::vector<QFont> fonts;
    fonts.reserve(placed.size());
    for (QWidget* w : placed) {
        fonts.push_back(w->font());
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        QWidget* w = placed[i];
        w->setGeometry(scaledRect(w->geometry(), factor));
        w->setFont(scaledFont(fonts[i], factor));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setIconSize(b->iconSize() * factor);
        }
    }
    // The connection list fills the display wherever the display went.
    ListBoxConnections->setGeometry(PanelDisplayList->rect());
    // Rounded down, so that a window fitted to the work area stays inside it.
    ClientArea->setFixedSize(static_cast<int>(ClientArea->width() * factor),
                             static_cast<int>(ClientArea->height() * factor));
    // The number is read from a distance too: it takes the keypad's size.
    QFont number = JCBNr->font();
    number.setPointSizeF(BtnKeyClear->font().pointSizeF());
    JCBNr->setFont(number);
    // The logo is drawn anew at its new size, and the list's rows paint at the zoom.
    applyDisplayScheme();
    FitWindowToClient();
}

}  // namespace korvane
