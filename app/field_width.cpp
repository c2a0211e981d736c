/*
 * Measures each text in its stored form, not as typed, and stops at the first that exceeds its
 * field's width, so the user hears of one field at a time.
 */
#include "app/field_width.h"

#include <QWidget>
#include <string>

#include "controls/qt_text.h"
#include "foundation/component.h"

namespace korvane {

std::size_t StoredLength(const QString& text) {
    return fromQString(text).size();
}

std::optional<std::size_t> FirstTooLongField(std::span<const TFieldText> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A text exactly as long as the width passes: with a width of 30, 30 characters fit and 31
        // do not.
        if (StoredLength(fields[i].Text) > fields[i].Width) {
            return i;
        }
    }
    return std::nullopt;
}

bool TextsFitTheirFields(std::span<const TFieldText> fields, const TComponentEx& language,
                         std::uint32_t messageId, const std::function<void(const QString&)>& tell) {
    const std::optional<std::size_t> tooLong = FirstTooLongField(fields);
    if (!tooLong) {
        return true;
    }
    const TFieldText& field = fields[*tooLong];
    tell(toQString(TComponentEx::ModuleResText(
        language.GetResModule(), messageId, fromQString(field.Caption),
        std::to_string(StoredLength(field.Text)), std::to_string(field.Width))));
    if (field.Control != nullptr) {
        field.Control->setFocus();
    }
    return false;
}

// Trimmed twice because the colon may hide a space: "Name :" loses its colon, then the space
// before it, and gives "Name".
QString FieldCaption(const QString& label) {
    QString caption = ShownCaption(label).trimmed();
    if (caption.endsWith(':')) {
        caption.chop(1);
    }
    return caption.trimmed();
}

}  // namespace korvane
