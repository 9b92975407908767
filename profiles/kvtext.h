#pragma once
// The encodings of key-value files: which one a file's first bytes select,
// and the conversion of a whole file between bytes and text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

enum class TKvEncoding {
    Ansi, // Windows-1252, the 8-bit code page the files of this program use without a mark
    Utf8,
    Utf16LE,
    Utf16BE,
};

// The encoding whose byte-order mark starts `bytes`, if any.
std::optional<TKvEncoding> KvEncodingOfMark(QByteArrayView bytes);

// Text of a whole file in `encoding`; a mark of that encoding at the start is
// skipped. Bytes that are not valid in the encoding become U+FFFD, so any
// input decodes.
QString KvDecode(QByteArrayView bytes, TKvEncoding encoding);

// Bytes of a whole file in `encoding`, with the mark for the UTF encodings.
// Empty when `encoding` is Ansi and the text holds a character Windows-1252
// has no byte for: the caller chooses another encoding rather than letting it
// turn into a substitute.
std::optional<QByteArray> KvEncode(const QString& text, TKvEncoding encoding);
