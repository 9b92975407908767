#pragma once
// Replacing a file's whole content, all or nothing.

#include <QByteArrayView>
#include <QString>

// The outcome of a write: null Error means the file now holds the bytes.
struct [[nodiscard]] TFileWrite {
    QString Error; // why the file was not written, as the system gave it

    bool Ok() const { return Error.isNull(); }
    explicit operator bool() const { return Ok(); }
};

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path` only when every step succeeded, the last buffered write included.
// On failure the old file, if any, is left byte for byte and the temporary
// file is removed. An existing file keeps its permissions, and its owner and
// group where this user may give them. A symbolic link is followed and stays
// a link; anything else that is not a regular file (a device node, a FIFO, a
// socket) is refused with NotRegularFile (storage/regularfile.h).
//
// QSaveFile alone is not enough: Qt 6.4's commit() ignores an error of its
// final flush, so a full disk left an empty file and reported success.
TFileWrite WriteWholeFile(const QString& path, QByteArrayView bytes);
