/*
 * Refits list columns after their model changes. Each connected model signal calls schedule(),
 * which queues one Fit() through a zero timer, so a burst of inserted rows costs a single pass.
 * Fit() recognises a width set from elsewhere because it differs from the one it stored last.
 */
#include "app/lists/column_fit.h"

#include <QAbstractItemModel>
#include <QTimer>
#include <algorithm>

#include "controls/listviews/enh_list_view.h"

namespace korvane {

TColumnFit::TColumnFit(TCustomEnhListView& list) : list_(list) {
    for (int column = 0; column < list_.ColumnCount(); ++column) {
        least_.push_back(list_.ColumnWidth(column));
    }
    fitted_ = least_;
    QAbstractItemModel* model = list_.model();
    const auto changed = [this] { schedule(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &context_, changed);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &context_, changed);
    QObject::connect(model, &QAbstractItemModel::modelReset, &context_, changed);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &context_, changed);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, &context_, changed);
}

void TColumnFit::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, &context_, [this] { Fit(); });
}

void TColumnFit::Fit() {
    scheduled_ = false;
    const int columns = std::min<int>(list_.ColumnCount(), static_cast<int>(least_.size()));
    for (int column = 0; column < columns; ++column) {
        const auto slot = static_cast<std::size_t>(column);
        // Made 80 wide with texts needing 120, a column becomes 120 and that is remembered;
        // dragged to 200, it no longer equals 120 and is skipped.
        if (list_.ColumnWidth(column) != fitted_[slot]) {
            continue;  // the user's width
        }
        list_.SetColumnWidth(column, -2);  // the caption and the texts whole
        list_.SetColumnWidth(column, std::max(least_[slot], list_.ColumnWidth(column)));
        fitted_[slot] = list_.ColumnWidth(column);
    }
}

}  // namespace korvane
