// TInPlaceCaptionEditor: edits the caption of a list view's item where it stands, as a
// list view's label editing does: a line edit over the item's caption, Enter or leaving it
// ends the edit with its text, Escape cancels; F2 on the list edits its focused item.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <functional>

#include "controls/listviews/enh_list_view.h"

namespace korvane {

class TInPlaceCaptionEditor : public QObject {
  public:
    // `onEdited` gets the item and the text typed (it may change the text); it runs only
    // for an edit that ended with a text.
    TInPlaceCaptionEditor(TCustomEnhListView& view,
                          std::function<void(int item, QString& text)> onEdited);

    void EditCaption(int item);
    bool Editing() const { return !editor_.isNull(); }
    QLineEdit* Editor() const { return editor_.data(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finish(bool takeText);

    TCustomEnhListView& view_;
    std::function<void(int, QString&)> onEdited_;
    QPointer<QLineEdit> editor_;
    int item_ = -1;
};

}  // namespace korvane
