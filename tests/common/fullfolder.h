#pragma once
// A folder where no byte more can be written, for the faults of a full disk.
// Two ways to get one:
// - FullTmpfs: a 64 KiB tmpfs filled to the last byte, mounted in a mount
//   namespace of this process's own (needs root; child processes share it);
// - SizeLimit: a file size limit of 0 for this process and the programs it
//   starts, which fails the same writes with EFBIG (any user).
// Files put there before Fill() stay as they are.

#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

class TFullFolder {
public:
    enum class TKind { FullTmpfs, SizeLimit };

    explicit TFullFolder(TKind kind) : Kind(kind) {
        if (!Dir.isValid()) {
            Problem = QStringLiteral("no temporary folder");
            return;
        }
        if (Kind == TKind::FullTmpfs) {
            // The mount stays inside this test process's own namespace.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("veltrix-full", QFile::encodeName(Dir.path()).constData(), "tmpfs", 0,
                        "size=64k,mode=0777") != 0) {
                Problem = QStringLiteral("cannot mount a tmpfs here (needs root): %1")
                              .arg(QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            Mounted = true;
        }
    }
    ~TFullFolder() {
        if (Limited) {
            ::setrlimit(RLIMIT_FSIZE, &OldLimit);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        if (Mounted) ::umount2(QFile::encodeName(Dir.path()).constData(), MNT_DETACH);
    }
    TFullFolder(const TFullFolder&) = delete;
    TFullFolder& operator=(const TFullFolder&) = delete;

    // Why the folder cannot be had here; empty when it can.
    QString Problem;

    QString FilePath(const QString& name) const { return Dir.filePath(name); }

    // Leaves no room for one more byte. False when that failed.
    bool Fill() {
        if (Kind == TKind::SizeLimit) {
            ::getrlimit(RLIMIT_FSIZE, &OldLimit);
            // Without this, going over the limit kills the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = OldLimit;
            none.rlim_cur = 0;
            Limited = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
            return Limited;
        }
        QFile filler(Dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block: byte by byte until none fits.
        while (filler.write("f", 1) == 1) {
        }
        return true;
    }

private:
    TKind Kind;
    QTemporaryDir Dir;
    bool Mounted = false;
    bool Limited = false;
    rlimit OldLimit{};
};
