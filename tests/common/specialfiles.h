#pragma once
// Things that are not regular files, put where a program expects one: a
// FIFO, a character device (a node of its own when root may make one, else a
// link to /dev/null, as `save-profile /dev/null` gives), a pipe (the link
// /proc/self/fd/N, as /dev/stdout is in a pipeline) and a socket. Reading any
// of them may never end; a test that still meets one that way hangs, which
// ctest's time limit ends.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

class TSpecialFile {
public:
    static QStringList Kinds() {
        return {QStringLiteral("fifo"), QStringLiteral("char device"), QStringLiteral("pipe"),
                QStringLiteral("socket")};
    }

    TSpecialFile(const QString& kind, const QString& path) : Path(path) {
        const QByteArray native = QFile::encodeName(path);
        if (kind == u"fifo") {
            if (::mkfifo(native.constData(), 0644) != 0) Fail("mkfifo");
        } else if (kind == u"char device") {
            // The null device's numbers: what `mknod` gave in the report.
            if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 &&
                ::symlink("/dev/null", native.constData()) != 0)
                Fail("mknod and symlink");
        } else if (kind == u"pipe") {
            if (::pipe(Pipe) != 0) {
                Fail("pipe");
                return;
            }
            const QByteArray target = "/proc/self/fd/" + QByteArray::number(Pipe[0]);
            if (::symlink(target.constData(), native.constData()) != 0) Fail("symlink");
        } else if (kind == u"socket") {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (std::size_t(native.size()) >= sizeof(address.sun_path)) {
                Problem = QStringLiteral("socket path too long");
                return;
            }
            std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
            Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (Socket < 0 ||
                ::bind(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                Fail("socket");
        } else {
            Problem = QStringLiteral("unknown kind ") + kind;
        }
    }
    ~TSpecialFile() {
        for (int fd : {Pipe[0], Pipe[1], Socket})
            if (fd >= 0) ::close(fd);
        ::unlink(QFile::encodeName(Path).constData());
    }
    TSpecialFile(const TSpecialFile&) = delete;
    TSpecialFile& operator=(const TSpecialFile&) = delete;

    // Empty when made; else why not.
    QString Problem;

    // The file type at the path itself (a link stays a link), for "it is
    // still what it was" checks.
    static mode_t TypeAt(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
        return st.st_mode & S_IFMT;
    }

private:
    void Fail(const char* what) {
        Problem = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                               QString::fromLocal8Bit(std::strerror(errno)));
    }

    QString Path;
    int Pipe[2] = {-1, -1};
    int Socket = -1;
};
