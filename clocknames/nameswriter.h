#pragma once
// Having the clock names file written by a user who may not write it: the
// privileged writer (veltrix-clock-names) run through pkexec, which asks for
// the administrator's consent the way of the desktop (the polkit action the
// package ships). The window never runs as root and never waits: the
// writer runs as a process of its own and its end arrives as a signal.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QString>

struct TNamesWriteOutcome {
    enum class TKind {
        Written,
        NoConsent, // refused, or nobody could be asked: nothing changed
        Failed,    // the writer refused the content or could not write
    };
    TKind Kind = TKind::Failed;
    QString Message; // what the user is told; empty when Written

    bool Ok() const { return Kind == TKind::Written; }
};
Q_DECLARE_METATYPE(TNamesWriteOutcome)

// The writer's exit codes, which pkexec passes on.
namespace NamesWriterExit {
constexpr int Written = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
} // namespace NamesWriterExit
// pkexec's own: the user dismissed the request (126); polkit refused it, no
// authentication agent could be reached, or pkexec failed otherwise (127),
// which only its error output tells apart.
namespace PkexecExit {
constexpr int Dismissed = 126;
constexpr int NoAgent = 127;
} // namespace PkexecExit

// What a finished run of pkexec and the writer means for the user. `error`
// is the writer's standard error output.
TNamesWriteOutcome NamesWriteOutcome(int exitCode, QProcess::ExitStatus status,
                                     const QByteArray& error);
// The outcome when pkexec could not be started at all.
TNamesWriteOutcome NamesWriterNotStarted(const QString& why);

class TNamesWriter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts writing `content` as the file's whole new content; Finished
    // follows once, also on failure. A write asked for while one runs is
    // refused at once with Failed.
    virtual void Write(const QByteArray& content) = 0;
    virtual bool Busy() const = 0;

signals:
    void Finished(const TNamesWriteOutcome& outcome);
};

// The writer as installed (libexec), or beside a program run from its build
// tree: for the running program, and for one in `programDir`.
QString NamesWriterProgram();
QString NamesWriterProgramFor(const QString& programDir);

class TPkexecNamesWriter : public TNamesWriter {
    Q_OBJECT
public:
    // `file`: the file to write; empty: the system-wide one, through pkexec.
    // Any other (VELTRIX_CLOCKS_FILE) is the user's own, which the writer
    // writes as the user, without pkexec: under pkexec it writes only the
    // system-wide file.
    explicit TPkexecNamesWriter(QString writer = NamesWriterProgram(),
                                QString pkexec = QStringLiteral("pkexec"), QString file = {},
                                QObject* parent = nullptr);

    void Write(const QByteArray& content) override;
    bool Busy() const override { return Process != nullptr; }

private:
    void Ended(int exitCode, QProcess::ExitStatus status);
    void StartFailed(QProcess::ProcessError error);
    void Finish(const TNamesWriteOutcome& outcome);

    QString Writer;
    QString Pkexec;
    QString File;
    QProcess* Process = nullptr; // a child, while one runs
};
