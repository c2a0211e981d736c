// The connection list of the telephone window: both line panels as two owner-drawn rows
// over the number display, the click that selects a row's panel, and the switch between the
// single-connection display and the list.
#include <QAction>

#include "app/main/frm_main.h"
#include "controls/color_qt.h"
#include "controls/qt_text.h"
#include "daemon/line_data.h"
#include "daemon/settings_values.h"

namespace korvane {
namespace {

constexpr int kCornerGap = 2;  // between a row's texts and the minimise button

}  // namespace

void TfrmMain::buildConnectionList() {
    PanelDisplayList = new QWidget(ImgDisplay);
    PanelDisplayList->setObjectName("PanelDisplayList");
    // In the display's colour, so that nothing under the list shows where it has no row.
    PanelDisplayList->setAutoFillBackground(true);
    PanelDisplayList->hide();
    ListBoxConnections = new TConnectionListBox(PanelDisplayList);
    ListBoxConnections->setObjectName("ListBoxConnections");
    ListBoxConnections->setItemDelegate(
        new TConnectionListDelegate([this](int row) { return ConnectionRow(row + 1); },
                                    [this] { return ConnectionRowLook(); }, ListBoxConnections));
    // A click selects the row's panel; so do the arrow keys, which move the current row.
    connect(ListBoxConnections, &QListWidget::currentRowChanged, this,
            [this](int row) { ListBoxConnectionsClick(row); });
    connect(ListBoxConnections, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { ListBoxConnectionsClick(index.row()); });
}

TConnectionRowLook TfrmMain::ConnectionRowLook() const {
    TConnectionRowLook look;
    look.view = ConnectionView;
    look.schemeType = displayScheme_.BkgType();
    look.schemeColour = toQColor(displayScheme_.BkgColor());
    look.schemeFont = toQString(displayScheme_.FontName());
    look.scale = zoomPercent_ / 100.0;
    // The minimise button lies over the list's top-right corner: the first row's texts end
    // a little before it.
    const QWidget* rows = ListBoxConnections->viewport();
    const QRect button =
        BtnMinimizeWindow->geometry().translated(-rows->mapTo(ImgDisplay, QPoint(0, 0)));
    if (!BtnMinimizeWindow->isHidden() && button.intersects(rows->rect())) {
        const int gap = static_cast<int>(kCornerGap * look.scale);
        look.corner = QSize(rows->width() - button.left() + gap, button.bottom() + 1);
    }
    return look;
}

void TfrmMain::ListBoxConnectionsClick(int row) {
    if (row != 0 && row != 1) {
        return;
    }
    const int slot = row + 1;
    if (slot == SelectedSlot) {
        return;
    }
    // The list is not repainted by the display's refresh while the click is handled.
    handlingListClick_ = true;
    SelectLineSlot(slot, true);
    const std::uint32_t line = GetActiveLineEntry();
    if (TDaemonLineData* data = daemon_.LineData(line);
        data != nullptr && daemon_.Engine().IsValidLine(line)) {
        data->UpdateTimedText(true);
    }
    handlingListClick_ = false;
}

void TfrmMain::SetConnectionView(int view) {
    view = view == 2 ? 2 : 1;
    if (view == ConnectionView &&
        (view == 2 ? miDisplayListCon : miDisplaySingleCon)->isChecked()) {
        return;
    }
    ConnectionView = view;
    const bool list = view == 2;
    for (QLabel* l : {LabDuration, PanelDauer, PanelCharges, LabStatus, PanelState}) {
        l->setVisible(!list);
    }
    miDisplaySingleCon->setChecked(!list);
    miDisplayListCon->setChecked(list);
    for (QAction* item : {miShowLine1, miShowLine2, findChild<QAction*>("NShowLine")}) {
        item->setVisible(list);
    }
    if (list) {
        // The list lies over the whole display, inside its frame.
        PanelDisplayList->setGeometry(ImgDisplay->contentsRect());
        ListBoxConnections->setGeometry(PanelDisplayList->rect());
        const int rows =
            ReadSettingIntInRange(daemon_.SettingsStore(), "CapiMaxCon", 1, 2, daemon_.MaxCon);
        ListBoxConnections->SetRowCount(rows);
        if (SelectedSlot <= rows) {
            const QSignalBlocker block(ListBoxConnections);
            ListBoxConnections->setCurrentRow(SelectedSlot - 1);
        }
        PanelDisplayList->raise();
        BtnMinimizeWindow->raise();  // stays within reach over the list
    }
    PanelDisplayList->setVisible(list);
    UpdateDisplay(GetActiveLineEntry());
}

}  // namespace korvane
