// Writes the language catalogue the program carries (i18n/carriedlocales.cpp)
// from the ICU it is built with: one initialiser per locale, in ICU's order.
//   veltrix_make_catalogue OUTPUT

#include "i18n/iculocales.h"

#include <QFile>

#include <unicode/uvernum.h>

#include <cstdio>

namespace {

// A C++ string literal of the text: printable ASCII as it is, anything else
// as a universal character name.
QByteArray Literal(const QString& text) {
    QByteArray out = "u\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    return out + '"';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrix_make_catalogue OUTPUT\n");
        return 2;
    }
    QByteArray text =
        "// Made by veltrix_make_catalogue from ICU " U_ICU_VERSION "; not edited by hand.\n";
    for (const TLocaleInfo& locale : IcuLocales())
        text += "{0x" + QByteArray::number(locale.LCID, 16) + "u, \"" + locale.Iso639.toLatin1() +
                "\", " + Literal(locale.EnglishName) + "},\n";
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
