/*
 * Orders pairs of cell texts. CompareCellTexts tries to read both as date-times, then both as
 * numbers, and falls back to locale order, while CompareCellTextsAs goes straight to the kind it
 * is told. Both rest on two readers that turn a text into a double and leave 0 when it does not
 * convert, so sign can compare dates and numbers alike.
 */
#include "controls/listviews/smart_compare.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

namespace korvane {
namespace {

template <class T>
int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Days from 30 Dec 1899, the origin of stored date-times.
const QDate kDateOrigin(1899, 12, 30);

bool readDate(const QString& text, QChar sep, QDate& date) {
    const QStringList parts = text.split(sep, Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 3) {
        return false;
    }
    bool okDay = false;
    bool okMonth = false;
    // Starts true because the year may be missing: with a period as separator, 5.3. means 5 March
    // of the current year.
    bool okYear = true;
    const int day = parts[0].trimmed().toInt(&okDay);
    const int month = parts[1].trimmed().toInt(&okMonth);
    int year = QDate::currentDate().year();
    if (parts.size() == 3) {
        year = parts[2].trimmed().toInt(&okYear);
        if (okYear && parts[2].trimmed().size() <= 2) {
            // Years of one or two digits split at 50: 49 becomes 2049 and 50 becomes 1950.
            year += year < 50 ? 2000 : 1900;
        }
    }
    if (!okDay || !okMonth || !okYear) {
        return false;
    }
    date = QDate(year, month, day);
    return date.isValid();
}

bool readTime(const QString& text, QChar sep, QTime& time) {
    // Empty parts are kept, unlike in readDate, so "12:" fails on its empty second field. Missing
    // seconds stay 0.
    const QStringList parts = text.split(sep);
    if (parts.size() < 2 || parts.size() > 3) {
        return false;
    }
    int fields[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        fields[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return false;
        }
    }
    time = QTime(fields[0], fields[1], fields[2]);
    return time.isValid();
}

}  // namespace

TSortSeparators TSortSeparators::Current() {
    const QLocale locale;
    TSortSeparators seps;
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    for (const QChar c : date) {
        // The first non-letter of the pattern is taken: dd.MM.yy gives a period. If there is none,
        // the default stays.
        if (!c.isLetter()) {
            seps.Date = c;
            break;
        }
    }
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    for (const QChar c : time) {
        if (!c.isLetter() && !c.isSpace()) {
            seps.Time = c;
            break;
        }
    }
    seps.Thousand = locale.groupSeparator().isEmpty() ? QChar(',') : locale.groupSeparator()[0];
    seps.Decimal = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint()[0];
    return seps;
}

bool IsNumericText(const QString& text, const TSortSeparators& seps, double& value) {
    QString number = text.trimmed();
    const qsizetype blank = number.indexOf(' ');
    if (blank >= 0) {
        number.truncate(blank);
    }
    bool ok = false;
    value = number.toDouble(&ok);
    if (ok) {
        return true;
    }
    // Thousand separators must go before the decimal separator turns into a period. With a period
    // for thousands and a decimal comma, 1.234,5 becomes 1234,5 and then 1234.5; the other way
    // round the new period would be removed too.
    number.remove(seps.Thousand);
    number.replace(seps.Decimal, '.');
    value = number.toDouble(&ok);
    if (!ok) {
        // An overflowing number leaves an infinity behind, while CompareCellTextsAs ignores the
        // result and counts on 0.
        value = 0;
    }
    return ok;
}

bool IsDateTimeText(const QString& text, const TSortSeparators& seps, double& value) {
    value = 0;
    const qsizetype firstDate = text.indexOf(seps.Date);
    // One separator inside a text is not enough for a date, so with a period 12.5 is left for the
    // number reader, while 5.3. and 5.3.2024 go on to readDate.
    const bool hasDate = firstDate >= 0 && (firstDate == text.size() - 1 ||
                                            text.indexOf(seps.Date, firstDate + 1) >= 0);
    const bool hasTime = text.contains(seps.Time);
    if (!hasDate && !hasTime) {
        return false;
    }
    QString datePart = text.trimmed();
    QString timePart;
    if (hasDate && hasTime) {
        const qsizetype blank = datePart.indexOf(' ');
        if (blank < 0) {
            return false;
        }
        timePart = datePart.mid(blank + 1);
        datePart.truncate(blank);
    } else if (hasTime) {
        timePart = datePart;
        datePart.clear();
    }
    double days = 0;
    if (hasDate) {
        QDate date;
        if (!readDate(datePart, seps.Date, date)) {
            return false;
        }
        days = static_cast<double>(kDateOrigin.daysTo(date));
    }
    if (hasTime) {
        QTime time;
        if (!readTime(timePart, seps.Time, time)) {
            return false;
        }
        // For example, noon on 1 Jan 1900 is 2 whole days after the origin plus 0.5, giving 2.5.
        days += time.msecsSinceStartOfDay() / 86400000.0;
    }
    value = days;
    return true;
}

int CompareLocaleTexts(const QString& a, const QString& b) {
    const int c = QString::localeAwareCompare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareCellTexts(const QString& a, const QString& b, TAutoSortStyle style,
                     const TSortSeparators& seps) {
    if (style == assSmart) {
        double va = 0;
        double vb = 0;
        // Date-times go first because the number reader would accept some of them: with a period
        // for thousands, 5.3.2024 loses its periods and reads as 532024.
        if (IsDateTimeText(a, seps, va) && IsDateTimeText(b, seps, vb)) {
            return sign(va, vb);
        }
        if (IsNumericText(a, seps, va) && IsNumericText(b, seps, vb)) {
            return sign(va, vb);
        }
    }
    return CompareLocaleTexts(a, b);
}

int CompareCellTextsAs(const QString& a, const QString& b, TSortAs as,
                       const TSortSeparators& seps) {
    double va = 0;
    double vb = 0;
    switch (as) {
        case saString:
            return CompareLocaleTexts(a, b);
        case saNumeric:
            // A text that does not read leaves 0, so "n/a" sorts before 5 and level with 0.
            IsNumericText(a, seps, va);
            IsNumericText(b, seps, vb);
            return sign(va, vb);
        case saDateTime:
            IsDateTimeText(a, seps, va);
            IsDateTimeText(b, seps, vb);
            return sign(va, vb);
        default:
            return 0;
    }
}

}  // namespace korvane
