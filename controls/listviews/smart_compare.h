// The comparisons behind a list view's automatic sort: texts in the locale's order, and the
// smart mode that recognises numbers ("12 KB" counts as 12) and date-times in a column.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

#include "controls/listviews/list_view_types.h"

namespace korvane {

// The separators the texts of a list are read with; Current() takes them from the locale.
struct TSortSeparators {
    QChar Date = '.';
    QChar Time = ':';
    QChar Thousand = '.';
    QChar Decimal = ',';
    static TSortSeparators Current();
};

// The number at the start of a text (cut at its first blank), read with a period as decimal
// point and, failing that, with the locale's separators. False when neither reads.
bool IsNumericText(const QString& text, const TSortSeparators& seps, double& value);
// A date, a time or both, by the separators the text holds; the value counts days since
// 30 Dec 1899 with the time of day as fraction. False for a text that holds neither or does
// not convert.
bool IsDateTimeText(const QString& text, const TSortSeparators& seps, double& value);

// -1, 0 or 1: the texts in the locale's order (letter case counts).
int CompareLocaleTexts(const QString& a, const QString& b);

// One pair of cell texts: with assSmart two date-times compare by time, two numbers by
// value, any other pair as text; with assDefault always as text. -1, 0 or 1.
int CompareCellTexts(const QString& a, const QString& b, TAutoSortStyle style,
                     const TSortSeparators& seps);

// The comparison a handler chose with SortAs: as text, as number or as date-time (a text
// that is none counting as 0). saHandled gives 0.
int CompareCellTextsAs(const QString& a, const QString& b, TSortAs as, const TSortSeparators& seps);

}  // namespace korvane
