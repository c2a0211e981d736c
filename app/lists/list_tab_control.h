// A tab control around a list: a row of tabs above one list that every tab shows, narrowed
// by the tab chosen (the phone book's categories, the journal's kinds of call). Choosing a
// tab, by a click or by a program, runs OnChange; filling the tabs runs it only when the
// chosen tab's caption changed.
#pragma once

#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <functional>

namespace korvane {

class TListTabControl : public QWidget {
  public:
    // `name` is the control's object name (TCJLVAdrContainer, ...); `content` goes below the
    // tabs and becomes the control's child.
    TListTabControl(QWidget* parent, const char* name, QWidget* content);

    QTabBar* Tabs() const { return tabs_; }
    int TabIndex() const { return tabs_->currentIndex(); }
    QString TabCaption() const { return tabs_->tabText(tabs_->currentIndex()); }
    void SetTabIndex(int index);
    // Replaces the tabs and chooses the one captioned `select`, else the first.
    void SetTabs(const QStringList& captions, const QString& select);

    std::function<void()> OnChange;

  private:
    QTabBar* tabs_;
};

}  // namespace korvane
