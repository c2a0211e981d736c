// The texts of a record editor against the widths of the record's fields. A record stores
// each text in Windows-1252 up to its field's width; a longer text would be cut when the
// record is written, so an editor checks its texts on OK and names the first one that is
// too long instead of losing its end without a word.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class QWidget;

namespace korvane {

class TComponentEx;

struct TFieldText {
    QString Caption;    // the field's label, as the user reads it ("Name")
    QString Text;       // the text typed
    std::size_t Width;  // the most characters the field stores
    QWidget* Control;   // where the text is typed
};

// The length of a text as stored (one Windows-1252 character for each character typed).
std::size_t StoredLength(const QString& text);

// The first field whose text is longer than its width; none when every text fits.
std::optional<std::size_t> FirstTooLongField(std::span<const TFieldText> fields);

// The editor's check on OK: true when every text fits its field. Else `tell` gets the text
// `messageId` of the user's language (%1 the field's caption, %2 the text's length, %3 the
// field's width), the field's control gets the focus, and the answer is false.
bool TextsFitTheirFields(std::span<const TFieldText> fields, const TComponentEx& language,
                         std::uint32_t messageId, const std::function<void(const QString&)>& tell);

// A label's caption without its mnemonic "&" and its closing ":".
QString FieldCaption(const QString& label);

}  // namespace korvane
