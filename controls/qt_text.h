// The boundary between the core's texts and Qt's: every std::string of the core holds
// Windows-1252 bytes, every QString is Unicode. Texts cross only through these two.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace korvane {

QString toQString(std::string_view cp1252);
// Characters that Windows-1252 cannot hold become '?'.
std::string fromQString(const QString& text);

// The text a caption shows: each access-key "&" dropped, a doubled "&&" shown as one "&".
QString ShownCaption(const QString& caption);

}  // namespace korvane
