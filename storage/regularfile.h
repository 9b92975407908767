#pragma once
// Opening a file for reading only when it is a plain file. A FIFO, a device
// node or a socket met where a file is expected is refused instead of read:
// reading a FIFO waits for a writer that never comes, reading a device may
// never end, and writing over either replaces something that was never ours.

#include <QFile>
#include <QString>

// The reason given for anything that is not a regular file.
inline constexpr char NotRegularFile[] = "not a regular file";

struct [[nodiscard]] TFileOpen {
    enum class TOutcome {
        Opened,
        Missing, // nothing of that name, or a symbolic link to nothing
        Failed,
    };
    TOutcome Outcome = TOutcome::Failed;
    QString Error; // why, when Failed: NotRegularFile or the system's reason

    bool Ok() const { return Outcome == TOutcome::Opened; }
};

// Opens `file` (its name set) read-only when its name leads to a regular
// file, following symbolic links. Never blocks: the file is opened without
// waiting and checked again once open, so a FIFO put in its place between
// the two checks is refused too.
TFileOpen OpenRegularFile(QFile& file);

// NotRegularFile when `path` leads to something that exists and is not a
// regular file (following symbolic links); else a null string.
QString NonRegularTarget(const QString& path);
