#pragma once
// Profiles through a pipe: "-" stands for stdin (load-profile) or stdout
// (save-profile), and the names a shell gives a descriptor (/dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N as `<(...)` makes, /proc/self/fd/N) are that
// descriptor. Such a profile is read or written as a stream, since there is
// no file to replace whole; any other name is a file, replaced whole or left
// as it was, and a FIFO, a device or a socket of another name stays refused.

#include "storage/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The descriptor `name` stands for; nothing for a file's name. `forWriting`
// says what "-" is.
std::optional<int> NamedDescriptor(const QString& name, bool forWriting);

// Everything the descriptor gives until its end; more than `limit` bytes is
// refused, since a profile is never that big. A failure is the system's
// reason.
TResult<QByteArray> ReadDescriptor(int fd, qint64 limit);
// Writes all of `bytes`, every short or failed write checked; a failure
// is the system's reason.
TStatus WriteDescriptor(int fd, QByteArrayView bytes);
