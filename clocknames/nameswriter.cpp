#include "clocknames/nameswriter.h"

#include "translate/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString NothingChanged() {
    return TranslateText(QStringLiteral("Nothing was changed."));
}

// The writer's last line on standard error: its cause.
QString LastLine(const QByteArray& error) {
    const QStringList lines = QString::fromUtf8(error).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

TNamesWriteOutcome NamesWriteOutcome(int exitCode, QProcess::ExitStatus status,
                                     const QByteArray& error) {
    using K = TNamesWriteOutcome::TKind;
    if (status == QProcess::NormalExit && exitCode == NamesWriterExit::Written)
        return {K::Written, {}};
    // pkexec ends with the same code whether polkit refused the request or
    // there was no agent to ask; only its words, which it does not
    // translate, tell the user which.
    const bool refused = exitCode == PkexecExit::Dismissed ||
                         (exitCode == PkexecExit::NoAgent && error.contains("Not authorized"));
    if (status == QProcess::NormalExit && refused)
        return {K::NoConsent,
                TranslateText(QStringLiteral("The administrator's consent was not given.")) + u' ' +
                    NothingChanged()};
    if (status == QProcess::NormalExit && exitCode == PkexecExit::NoAgent)
        return {K::NoConsent, TranslateText(QStringLiteral("The administrator's consent could "
                                                           "not be asked for: no authentication "
                                                           "agent answered.")) +
                                  u' ' + NothingChanged()};
    const QString cause = status == QProcess::CrashExit
                              ? TranslateText(QStringLiteral("the writer crashed"))
                              : LastLine(error);
    return {K::Failed, TranslateText(QStringLiteral("The clock names file was not written: %1."))
                               .arg(cause.isEmpty() ? QString::number(exitCode) : cause) +
                           u' ' + NothingChanged()};
}

TNamesWriteOutcome NamesWriterNotStarted(const QString& why) {
    return {TNamesWriteOutcome::TKind::NoConsent,
            TranslateText(QStringLiteral("The administrator's consent could not be asked for: "
                                         "pkexec could not be started (%1)."))
                    .arg(why) +
                u' ' + NothingChanged()};
}

QString NamesWriterProgram() {
    return NamesWriterProgramFor(QCoreApplication::applicationDirPath());
}

QString NamesWriterProgramFor(const QString& dir) {
    // A build tree has it beside the programs; an install keeps it in the
    // libexec folder of the programs' prefix, where the polkit action names it.
    const QString beside = dir + QStringLiteral("/veltrix-clock-names");
    if (QFileInfo(beside).isExecutable()) return beside;
    // polkit compares the path as written: /usr/libexec/…, not /usr/bin/../libexec/….
    return QDir::cleanPath(dir + QStringLiteral("/../" VELTRIX_LIBEXECDIR "/veltrix-clock-names"));
}

TPkexecNamesWriter::TPkexecNamesWriter(QString writer, QString pkexec, QString file,
                                       QObject* parent)
    : TNamesWriter(parent), Writer(std::move(writer)), Pkexec(std::move(pkexec)),
      File(std::move(file)) {}

void TPkexecNamesWriter::Write(const QByteArray& content) {
    if (Process) {
        emit Finished({TNamesWriteOutcome::TKind::Failed,
                       TranslateText(QStringLiteral("The clock names file is being written "
                                                    "already."))});
        return;
    }
    Process = new QProcess(this);
    if (File.isEmpty()) {
        Process->setProgram(Pkexec);
        Process->setArguments({Writer});
    } else {
        Process->setProgram(Writer);
        Process->setArguments({QStringLiteral("--file"), File});
    }
    Process->setProcessChannelMode(QProcess::SeparateChannels);
    Process->setStandardOutputFile(QProcess::nullDevice());
    connect(Process, &QProcess::finished, this, &TPkexecNamesWriter::Ended);
    connect(Process, &QProcess::errorOccurred, this, &TPkexecNamesWriter::StartFailed);
    Process->start();
    // The content waits in Qt's buffer until the process takes it; closing
    // the channel afterwards gives the writer its end of input.
    Process->write(content);
    Process->closeWriteChannel();
}

void TPkexecNamesWriter::Ended(int exitCode, QProcess::ExitStatus status) {
    if (!Process) return;
    Finish(NamesWriteOutcome(exitCode, status, Process->readAllStandardError()));
}

void TPkexecNamesWriter::StartFailed(QProcess::ProcessError error) {
    // Only a start that failed ends without `finished`.
    if (!Process || error != QProcess::FailedToStart) return;
    Finish(NamesWriterNotStarted(Process->errorString()));
}

void TPkexecNamesWriter::Finish(const TNamesWriteOutcome& outcome) {
    Process->deleteLater();
    Process = nullptr;
    emit Finished(outcome);
}
