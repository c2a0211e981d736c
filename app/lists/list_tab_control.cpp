/*
 * Puts a tab bar above one content widget that stays the same for every tab. The bar's
 * currentChanged is passed on to OnChange. SetTabs blocks that signal while it changes the bar,
 * then compares the chosen captions and runs OnChange itself, at most once.
 */
#include "app/lists/list_tab_control.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace korvane {

TListTabControl::TListTabControl(QWidget* parent, const char* name, QWidget* content)
    : QWidget(parent), tabs_(new QTabBar(this)) {
    setObjectName(name);
    tabs_->setObjectName(QString(name) + "Tabs");
    tabs_->setDrawBase(true);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_);
    content->setParent(this);
    layout->addWidget(content, 1);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
        if (OnChange) {
            OnChange();
        }
    });
}

void TListTabControl::SetTabIndex(int index) {
    if (index >= 0 && index < tabs_->count()) {
        tabs_->setCurrentIndex(index);
    }
}

void TListTabControl::SetTabs(const QStringList& captions, const QString& select) {
    const QString before = TabCaption();
    {
        // The tabs change in place: a bar that is emptied on the way would be laid out with
        // no height while its window is hidden, and keep none.
        const QSignalBlocker quiet(tabs_);
        while (tabs_->count() > captions.size()) {
            tabs_->removeTab(tabs_->count() - 1);
        }
        for (int i = 0; i < captions.size(); ++i) {
            if (i < tabs_->count()) {
                tabs_->setTabText(i, captions.at(i));
            } else {
                tabs_->addTab(captions.at(i));
            }
        }
        const int at = static_cast<int>(captions.indexOf(select));
        // With the captions A, B, C and `select` C this gives 2; an unknown `select` gives 0, and
        // no captions give -1, no tab.
        tabs_->setCurrentIndex(at >= 0 ? at : (captions.isEmpty() ? -1 : 0));
    }
    tabs_->updateGeometry();
    // The caption decides, not the index: a chosen tab that only moved from 1 to 2 runs nothing.
    if (TabCaption() != before && OnChange) {
        OnChange();
    }
}

}  // namespace korvane
