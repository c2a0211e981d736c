// The texts of a record editor against the widths of the record's fields. A record stores
// each text in Windows-1252 up to its field's width; a longer text would be cut when the
// record is written, so an editor checks its texts on OK and names the first one that is
// too long instead of losing its end without a word.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <span>

class QWidget;

namespace korvane {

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

// A label's caption without its mnemonic "&" and its closing ":".
QString FieldCaption(const QString& label);

}  // namespace korvane
