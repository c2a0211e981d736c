// The search panel of a list of the lists window: a text box with "Suchen" and
// "Zurücksetzen" below the page's buttons, shown while the page's "Filter ..." button is
// down. "Suchen" narrows the list to the records whose texts hold the typed text, Enter in
// the box searches too, and raising the button or "Zurücksetzen" shows every record again.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace korvane {

class TJDbDFSListView;

class TListSearchPanel : public QWidget {
  public:
    // `prefix` names the controls: "Adr" gives PanelAdrSearch, LabAdrSearch, EditAdrSearch,
    // BtnAdrSearch and BtnAdrSearchReset. The panel starts hidden.
    TListSearchPanel(QWidget* parent, const QString& prefix, TJDbDFSListView& list,
                     QAbstractButton& filterButton);

    // The filter button's state: down shows the panel and puts the focus into its box; up
    // hides it, focuses the list and shows every record again.
    void ShowFilterPanel(bool down);
    // The list shows the records that hold the box's text (with the busy cursor).
    void Search();
    // The box is emptied and the list shows every record.
    void Reset();
    void SetCaptions(const QString& label, const QString& search, const QString& reset,
                     const QString& hint);

    QLabel* Label;
    QLineEdit* Edit;
    QPushButton* SearchButton;
    QPushButton* ResetButton;

  private:
    void filterList(const QString& text);

    TJDbDFSListView& list_;
    QAbstractButton& filterButton_;
};

}  // namespace korvane
