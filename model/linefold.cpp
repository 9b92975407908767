#include "model/linefold.h"

#include <algorithm>

namespace {

// The length of the longest prefix of `rest` no wider than `maxWidth`; at
// least 1. Widths grow with length, so a binary search finds it.
qsizetype FittingLength(QStringView rest, int maxWidth, const TTextWidth& widthOf) {
    qsizetype lo = 1, hi = rest.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (widthOf(rest.left(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

QStringList FoldLine(const QString& line, int maxWidth, const TTextWidth& widthOf) {
    QStringList lines;
    QStringView rest(line);
    while (rest.size() > 1 && widthOf(rest) > maxWidth) {
        const qsizetype fits = FittingLength(rest, maxWidth, widthOf);
        // A blank just past the fitting part is a fold too; of a blank and a
        // slash, the later one leaves the fuller line.
        const qsizetype blank = rest.left(std::min(fits + 1, rest.size())).lastIndexOf(u' ');
        const qsizetype slash = rest.left(fits).lastIndexOf(u'/');
        if (blank > 0 && blank >= slash + 1) {
            lines << rest.left(blank).toString();
            rest = rest.mid(blank + 1);
            continue;
        }
        const qsizetype cut = slash > 0 ? slash + 1 : fits;
        lines << rest.left(cut).toString();
        rest = rest.mid(cut);
    }
    lines << rest.toString();
    return lines;
}

QString FoldLines(const QString& text, int maxWidth, const TTextWidth& widthOf) {
    QStringList folded;
    for (const QString& line : text.split(u'\n'))
        folded << FoldLine(line, maxWidth, widthOf);
    return folded.join(u'\n');
}
