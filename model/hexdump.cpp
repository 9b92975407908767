/*
 * Formats a byte buffer as text, one string for each 16 bytes: Hex gives the offset and byte
 * values, Printable the character column.
 */
#include "model/hexdump.h"

#include <algorithm>

namespace {
constexpr std::size_t BytesPerLine = 16;

// `digits` is a minimum width: offset 0x10000 takes five digits, which shifts that line's columns
// by one.
QString Hex(std::size_t value, int digits) {
    return QStringLiteral("%1").arg(qulonglong(value), digits, 16, QLatin1Char('0')).toUpper();
}

// The tilde is left out on purpose: the log has always shown it as a point.
QChar Printable(uint8_t byte) {
    return byte >= 32 && byte <= 125 ? QChar(byte) : QLatin1Char('.');
}
} // namespace

QStringList HexDumpLines(const uint8_t* data, std::size_t count) {
    QStringList lines;
    for (std::size_t offset = 0; offset < count; offset += BytesPerLine) {
        const std::size_t inLine = std::min(BytesPerLine, count - offset);
        QString line = Hex(offset, 4) + QStringLiteral(": ");
        // Runs over all 16 places so the characters line up: 5 remaining bytes are followed by 11
        // fillers.
        for (std::size_t i = 0; i < BytesPerLine; ++i)
            line +=
                i < inLine ? QLatin1Char(' ') + Hex(data[offset + i], 2) : QStringLiteral(" ..");
        line += QStringLiteral("  ");
        for (std::size_t i = 0; i < inLine; ++i)
            line += Printable(data[offset + i]);
        lines.append(line);
    }
    return lines;
}
