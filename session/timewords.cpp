/*
 * Builds the translated phrases for a clock's offset, last setting and drift from figures worked
 * out elsewhere. Numbers are first written out in the caller's locale and then put into the
 * translated text as finished strings. Nothing is kept between calls.
 */
#include "session/timewords.h"

#include "translate/translate.h"

#include <cmath>

// The sign is decided on the rounded text, not on the value: -0.04 at one decimal gives "0.0",
// -0.06 gives "-0.1".
QString SignedFigure(double value, int decimals, const QLocale& locale) {
    const QString digits = locale.toString(std::abs(value), 'f', decimals);
    // A figure that rounds to zero has no sign.
    if (digits == locale.toString(0.0, 'f', decimals)) return digits;
    return (value < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

QString OffsetInWords(double ms, const QLocale& locale) {
    if (std::abs(ms) < RightWithinMs) return TranslateText("right to the millisecond");
    const double size = std::abs(ms);
    // The unit is picked before rounding: 437 gives "437 ms", 1240 "1.2 s" and 125000 "125 s", but
    // 999.7 still comes out as 1000 ms.
    const QString figure = size < 1000 ? TranslateText("%1 ms").arg(locale.toString(size, 'f', 0))
                           : size < 100000
                               ? TranslateText("%1 s").arg(locale.toString(size / 1000, 'f', 1))
                               : TranslateText("%1 s").arg(locale.toString(size / 1000, 'f', 0));
    return (ms < 0 ? TranslateText("%1 behind the PC") : TranslateText("%1 ahead of the PC"))
        .arg(figure);
}

QString LastSetInWords(const TTimeSetRecord* last, const QLocale& locale) {
    if (!last) return TranslateText("Never set from this PC");
    const QString when = locale.toString(last->At.toLocalTime(), QLocale::ShortFormat);
    switch (last->By) {
    case TSetBy::Window:
        return TranslateText("Last set %1 by this window").arg(when);
    case TSetBy::Veltrixctl:
        return TranslateText("Last set %1 by veltrixctl").arg(when);
    case TSetBy::Service:
        return TranslateText("Last set %1 by the sync service").arg(when);
    }
    return {};
}

QString DriftInWords(const TDrift& drift, const QLocale& locale) {
    return TranslateText("drift %1 ppm (%2 s a day)")
        .arg(SignedFigure(drift.Ppm, 1, locale), SignedFigure(drift.SecondsPerDay(), 2, locale));
}
