// The columns of a page's list widen to show their captions and the texts of their rows
// whole, as the rows and the language change: a column never gets narrower than it was
// made, and a width the user gave a column (or the settings brought back) stays.
#pragma once

#include <QObject>
#include <vector>

namespace korvane {

class TCustomEnhListView;

class TColumnFit {
  public:
    // The list's columns are all added; their widths now are the least they get.
    explicit TColumnFit(TCustomEnhListView& list);

    // Fits every column now (a change of the rows fits them once the events are handled).
    void Fit();

  private:
    void schedule();

    TCustomEnhListView& list_;
    std::vector<int> least_;
    std::vector<int> fitted_;
    bool scheduled_ = false;
    // Receives the model's signals: they end with this object.
    QObject context_;
};

}  // namespace korvane
