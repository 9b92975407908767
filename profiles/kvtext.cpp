/*
 * Converts a whole key-value file between bytes and text in one of four encodings.
 * KvEncodingOfMark picks the encoding from the first bytes; KvDecode then drops one mark and
 * decodes the rest, and KvEncode puts the mark in front of the encoded text. All three take the
 * mark from MarkOf, so the mark skipped on reading is the one written back.
 */
#include "profiles/kvtext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
constexpr char Utf16LEMark[] = "\xFF\xFE";
constexpr char Utf16BEMark[] = "\xFE\xFF";
// Debian's Qt reaches this code page through ICU.
constexpr char AnsiCodePage[] = "windows-1252";

QByteArrayView MarkOf(TKvEncoding encoding) {
    switch (encoding) {
    case TKvEncoding::Utf8:
        // The length is given because the array also holds a terminating zero.
        return QByteArrayView(Utf8Mark, 3);
    case TKvEncoding::Utf16LE:
        return QByteArrayView(Utf16LEMark, 2);
    case TKvEncoding::Utf16BE:
        return QByteArrayView(Utf16BEMark, 2);
    case TKvEncoding::Ansi:
        break;
    }
    return {};
}

QStringDecoder DecoderFor(TKvEncoding encoding) {
    // The mark is handled here, not by Qt: a second mark after the first is
    // text of the file and must survive a read and a write.
    constexpr auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case TKvEncoding::Utf8:
        return QStringDecoder(QStringConverter::Utf8, flags);
    case TKvEncoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, flags);
    case TKvEncoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, flags);
    case TKvEncoding::Ansi:
        break;
    }
    return QStringDecoder(AnsiCodePage, flags);
}

QStringEncoder EncoderFor(TKvEncoding encoding) {
    constexpr auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case TKvEncoding::Utf8:
        return QStringEncoder(QStringConverter::Utf8, flags);
    case TKvEncoding::Utf16LE:
        return QStringEncoder(QStringConverter::Utf16LE, flags);
    case TKvEncoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE, flags);
    case TKvEncoding::Ansi:
        break;
    }
    return QStringEncoder(AnsiCodePage, flags);
}

} // namespace

std::optional<TKvEncoding> KvEncodingOfMark(QByteArrayView bytes) {
    // Ansi stays out of this loop: its mark is empty, and an empty prefix matches any input.
    for (auto e : {TKvEncoding::Utf8, TKvEncoding::Utf16LE, TKvEncoding::Utf16BE})
        if (bytes.startsWith(MarkOf(e))) return e;
    return std::nullopt;
}

QString KvDecode(QByteArrayView bytes, TKvEncoding encoding) {
    const QByteArrayView mark = MarkOf(encoding);
    // At most one mark goes: EF BB BF EF BB BF 41 becomes U+FEFF and "A", which KvEncode turns
    // back into the same seven bytes.
    if (!mark.isEmpty() && bytes.startsWith(mark)) bytes = bytes.sliced(mark.size());
    QStringDecoder decoder = DecoderFor(encoding);
    Q_ASSERT(decoder.isValid());
    return decoder.decode(bytes);
}

std::optional<QByteArray> KvEncode(const QString& text, TKvEncoding encoding) {
    QStringEncoder encoder = EncoderFor(encoding);
    Q_ASSERT(encoder.isValid());
    QByteArray out = MarkOf(encoding).toByteArray();
    out += encoder.encode(text);
    // encode() returns a proxy that converts while it is appended, so the error state is known
    // only after that step.
    if (encoder.hasError()) return std::nullopt;
    return out;
}
