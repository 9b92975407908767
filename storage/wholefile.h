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

// The reason given for a file with more than one name: the number of names.
inline constexpr char HardLinksKept[] =
    "the file has %1 hard links, which a new file would split; it is left as it is";

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path` only when every step succeeded, the data on disk included. On
// failure the old file, if any, is left byte for byte and the temporary file
// is removed; the reason is the system's (a full disk: ENOSPC's text).
//
// An existing file keeps its whole mode (set-id bits included), its
// extended attributes and ACL, and its owner and group where this user may
// give them; what cannot be kept fails the write. A file system without
// modes or extended attributes has none to keep. A file with more than one
// hard link is refused (HardLinksKept): writing it in place could leave it
// torn, a new file would part it from its other names.
//
// A symbolic link is followed and stays a link, except as root where the
// link's owner is not the target's (storage/linkwalk.h); anything else that
// is not a regular file (a device node, a FIFO, a socket) is refused with
// NotRegularFile (storage/regularfile.h).
TFileWrite WriteWholeFile(const QString& path, QByteArrayView bytes);
