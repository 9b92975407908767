/*
 * Builds fonts sized in pixels, looking up each requested family once and remembering what to use
 * in its place.
 */
#include "dialogs/designfont.h"

#include <QFontDatabase>
#include <QHash>

namespace {

QString InstalledFamily(const QString& family) {
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(family);
    if (it != resolved.constEnd()) return *it;
    QString use = family;
    if (!QFontDatabase::hasFamily(family)) {
        const bool fixed = family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0;
        use =
            QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                .family();
    }
    // Stored under the requested name, so a replaced family is also found next time; fonts
    // installed later in the run go unnoticed.
    resolved.insert(family, use);
    return use;
}

} // namespace

QFont DesignFont(const QString& family, int pixels, bool bold) {
    QFont font(InstalledFamily(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
