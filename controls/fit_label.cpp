/*
 * Paints a label's text in a font fitted to its room; the measuring and the drawing take the same
 * rectangle and flags, so a size that passed the test also lays out the same way on the screen.
 */
#include "controls/fit_label.h"

#include <QPainter>
#include <QStyle>

#include "controls/fit_text.h"

namespace korvane {

QRect TFitLabel::TextRoom() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

int TFitLabel::TextFlags() const {
    return static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
}

QFont TFitLabel::FittedFont() const {
    return FittingFont(font(), text(), TextRoom(), TextFlags());
}

void TFitLabel::paintEvent(QPaintEvent* event) {
    const QFont fitted = FittedFont();
    if (fitted == font() || !pixmap().isNull() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    // Drawn as the label draws plain text, in the smaller font.
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Set on the painter only: font() stays the size from which the next fitting starts.
    painter.setFont(fitted);
    style()->drawItemText(&painter, TextRoom(), TextFlags(), palette(), isEnabled(), text(),
                          foregroundRole());
}

}  // namespace korvane
