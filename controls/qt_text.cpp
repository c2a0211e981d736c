/*
 * Converts texts between Windows-1252 and QString by way of UTF-8, and strips access-key marks
 * from captions.
 */
#include "controls/qt_text.h"

#include "foundation/text.h"

namespace korvane {

QString toQString(std::string_view cp1252) {
    const std::string utf8 = cp1252ToUtf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString ShownCaption(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&')) {
            shown.append(caption.at(i));
        } else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            // The second "&" of a pair is skipped, so "&Save && Exit" becomes "Save & Exit"; a
            // single one at the end is dropped.
            shown.append(QLatin1Char('&'));
            ++i;
        }
    }
    return shown;
}

}  // namespace korvane
