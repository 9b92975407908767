// veltrix-clock-names: writes the clock names file for a desktop user who
// may not, once pkexec has the administrator's consent (the polkit action
// example.veltrix_clock.clock-names). It takes the file's new content on
// standard input, checks it with the same rules every reader applies, and
// replaces the file whole, or leaves it as it was.
//
//   veltrix-clock-names [--file PATH]
//
// --file writes another file and is refused under pkexec: the user who
// consented to the clock names file consented to nothing else.
// Exit status 0 written, 1 refused or failed (one line on stderr), 2 usage.

#include "clocknames/clocknames.h"
#include "clocknames/nameswriter.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(int code, const QString& why) {
    std::fputs(qPrintable(why + u'\n'), stderr);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // A new file and folder are readable for every user whatever umask the
    // caller had.
    ::umask(022);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path = DefaultClockNamesFile();
    if (args.size() == 2 && args[0] == QLatin1String("--file")) {
        if (qEnvironmentVariableIsSet("PKEXEC_UID"))
            return Fail(NamesWriterExit::Usage, QStringLiteral("--file is refused under pkexec"));
        path = args[1];
        args.clear();
    }
    if (!args.isEmpty())
        return Fail(NamesWriterExit::Usage,
                    QStringLiteral("usage: veltrix-clock-names [--file PATH] < new-content"));

    // A pipe gives its content in pieces: read to its end, or one byte past
    // the most a file may hold.
    QByteArray content;
    char buffer[4096];
    while (content.size() <= TClockNames::MaxFileSize) {
        const std::size_t left = std::size_t(TClockNames::MaxFileSize) + 1 - content.size();
        const ssize_t got = ::read(STDIN_FILENO, buffer, std::min(sizeof buffer, left));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(NamesWriterExit::Failed, QString::fromLocal8Bit(std::strerror(errno)));
        }
        content.append(buffer, got);
    }
    if (content.size() > TClockNames::MaxFileSize)
        return Fail(NamesWriterExit::Failed, QStringLiteral("the new content is larger than %1 KiB")
                                                 .arg(TClockNames::MaxFileSize / 1024));
    const TClockNames names = TClockNames::FromBytes(content);
    if (const QStringList problems = names.Problems(); !problems.isEmpty())
        return Fail(NamesWriterExit::Failed, problems.join(QStringLiteral("; ")));
    if (const TStatus written = names.Write(path); !written.Ok())
        return Fail(NamesWriterExit::Failed, written.Message());
    return NamesWriterExit::Written;
}
