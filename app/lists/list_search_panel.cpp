/*
 * Narrows one list to the records that hold a typed text and brings all records back when the text
 * goes. The filter button's toggle, the two push buttons and Enter all end in filterList, which
 * hands the text to the list and reloads it. The panel keeps references to the list and the filter
 * button, so both must exist as long as it uses them.
 */
#include "app/lists/list_search_panel.h"

#include <QHBoxLayout>

#include "controls/busy_cursor.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"

namespace korvane {

TListSearchPanel::TListSearchPanel(QWidget* parent, const QString& prefix, TJDbDFSListView& list,
                                   QAbstractButton& filterButton)
    : QWidget(parent), list_(list), filterButton_(filterButton) {
    setObjectName("Panel" + prefix + "Search");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    Label = new QLabel(this);
    Label->setObjectName("Lab" + prefix + "Search");
    Edit = new QLineEdit(this);
    Edit->setObjectName("Edit" + prefix + "Search");
    Edit->setClearButtonEnabled(true);
    Label->setBuddy(Edit);
    SearchButton = new QPushButton(this);
    SearchButton->setObjectName("Btn" + prefix + "Search");
    ResetButton = new QPushButton(this);
    ResetButton->setObjectName("Btn" + prefix + "SearchReset");
    layout->addWidget(Label);
    layout->addWidget(Edit, 1);
    layout->addWidget(SearchButton);
    layout->addWidget(ResetButton);
    hide();
    filterButton.setCheckable(true);
    connect(&filterButton, &QAbstractButton::toggled, this,
            [this](bool down) { ShowFilterPanel(down); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(ResetButton, &QPushButton::clicked, this, [this] { Reset(); });
    // Enter in the box searches; the key goes no further.
    connect(Edit, &QLineEdit::returnPressed, this, [this] { Search(); });
}

void TListSearchPanel::ShowFilterPanel(bool down) {
    // A caller other than the button may ask for a state the button does not have yet. Setting it
    // emits toggled, whose handler calls this again with both states equal, so the work below is
    // done once, not twice.
    if (filterButton_.isChecked() != down) {
        filterButton_.setChecked(down);  // comes back here through its toggle
        return;
    }
    setVisible(down);
    if (down) {
        Edit->setFocus();
        return;
    }
    list_.setFocus();
    // The box is emptied together with the filter, so the next opening starts with a box that
    // matches the unfiltered list.
    Edit->clear();
    filterList({});
}

void TListSearchPanel::Search() {
    filterList(Edit->text());
}

void TListSearchPanel::Reset() {
    Edit->clear();
    filterList({});
}

void TListSearchPanel::filterList(const QString& text) {
    const TBusyCursor busy;
    list_.SetFilterText(fromQString(text));
    list_.Reload();
}

void TListSearchPanel::SetCaptions(const QString& label, const QString& search,
                                   const QString& reset, const QString& hint) {
    Label->setText(label);
    SearchButton->setText(search);
    ResetButton->setText(reset);
    Edit->setPlaceholderText(hint);
}

}  // namespace korvane
