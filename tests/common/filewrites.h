#pragma once
// Counts how often a file is replaced whole (a temporary file renamed over
// it, as every save of this program does) while the counter lives. Uses
// inotify: the kernel queues each event, so nothing is waited for.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

class TFileWrites {
public:
    explicit TFileWrites(const QString& path) : Name(QFileInfo(path).fileName().toUtf8()) {
        Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Fd >= 0)
            Watch = ::inotify_add_watch(Fd, QFile::encodeName(QFileInfo(path).path()).constData(),
                                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~TFileWrites() {
        if (Fd >= 0) ::close(Fd);
    }
    TFileWrites(const TFileWrites&) = delete;
    TFileWrites& operator=(const TFileWrites&) = delete;

    bool Ok() const { return Fd >= 0 && Watch >= 0; }

    // The writes since the last call: a file renamed over it, a new file
    // linked in under its name (Qt writes into an unnamed file first), or
    // the file written in place.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(Fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, Name.constData()) == 0) ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    QByteArray Name;
    int Fd = -1;
    int Watch = -1;
};
