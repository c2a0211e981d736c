#include "app/field_width.h"

#include <QRegularExpression>

#include "controls/qt_text.h"

namespace korvane {

std::size_t StoredLength(const QString& text) {
    return fromQString(text).size();
}

std::optional<std::size_t> FirstTooLongField(std::span<const TFieldText> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (StoredLength(fields[i].Text) > fields[i].Width) {
            return i;
        }
    }
    return std::nullopt;
}

QString FieldCaption(const QString& label) {
    QString caption = label;
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
    caption = caption.trimmed();
    if (caption.endsWith(':')) {
        caption.chop(1);
    }
    return caption.trimmed();
}

}  // namespace korvane
