/*
 * Lays a line edit over a list row to change its caption, started by F2 or by EditCaption. An edit
 * ends in finish(): Escape drops the text, while Enter, a loss of focus or the next EditCaption
 * hands it to onEdited_. The list's own caption is not written here.
 */
#include "app/options/inplace_editor.h"

#include <QKeyEvent>

namespace korvane {

TInPlaceCaptionEditor::TInPlaceCaptionEditor(TCustomEnhListView& view,
                                             std::function<void(int, QString&)> onEdited)
    : QObject(&view), view_(view), onEdited_(std::move(onEdited)) {
    view_.installEventFilter(this);
}

void TInPlaceCaptionEditor::EditCaption(int item) {
    if (item < 0 || item >= view_.ItemCount()) {
        return;
    }
    // Ends a running edit while item_ still names its row; later, the old text would go to the new
    // row.
    finish(true);
    item_ = item;
    const QModelIndex index = view_.model()->index(item, 0);
    // Scrolls first, because visualRect depends on the scroll position.
    view_.scrollTo(index);
    auto* editor = new QLineEdit(view_.viewport());
    editor->setObjectName("InPlaceEditor");
    editor->setText(view_.Model().Item(item).Caption);
    editor->setGeometry(view_.visualRect(index).adjusted(0, -1, 0, 1));
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::editingFinished, this, [this] { finish(true); });
    editor_ = editor;
    editor->show();
    editor->setFocus();
    editor->selectAll();
}

void TInPlaceCaptionEditor::finish(bool takeText) {
    if (editor_.isNull()) {
        return;
    }
    QLineEdit* editor = editor_.data();
    editor_.clear();  // a second end (editingFinished after Enter) finds nothing to do
    const int item = item_;
    QString text = editor->text();
    editor->hide();
    // Deletion waits, as finish() may be running inside a signal of this very edit.
    editor->deleteLater();
    view_.setFocus();
    // The list may have shrunk during the edit, so the row is checked again.
    if (takeText && onEdited_ && item >= 0 && item < view_.ItemCount()) {
        onEdited_(item, text);
    }
}

bool TInPlaceCaptionEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == editor_.data() && key == Qt::Key_Escape) {
        finish(false);
        return true;
    }
    if (watched == &view_ && key == Qt::Key_F2 && view_.FocusedItem() >= 0) {
        EditCaption(view_.FocusedItem());
        return true;
    }
    return false;
}

}  // namespace korvane
