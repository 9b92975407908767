#pragma once
// Stands in for pkexec and the privileged writer: keeps every content the
// window would have written and ends as the test says, once the window has
// gone back to its events, as a finished process would: with pkexec's or
// the writer's exit code and error output, which the window's own reading
// of them turns into what the user is told. Consent given (0), it writes
// the content to the test's file, so the window reads it back.

#include "clocknames/nameswriter.h"
#include "common/testfiles.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <vector>

struct TFakeNamesLog {
    std::vector<QByteArray> Contents;
    // How the next writes end.
    int ExitCode = NamesWriterExit::Written;
    QByteArray Error;
    QString File;
};

class TFakeNamesWriter : public TNamesWriter {
public:
    explicit TFakeNamesWriter(TFakeNamesLog& log) : Log(log) {}

    void Write(const QByteArray& content) override {
        Log.Contents.push_back(content);
        Running = true;
        const int code = Log.ExitCode;
        const QByteArray error = Log.Error;
        QTimer::singleShot(0, this, [this, content, code, error] {
            Running = false;
            if (code == NamesWriterExit::Written && !WriteAll(Log.File, content)) {
                emit Finished(NamesWriteOutcome(NamesWriterExit::Failed, QProcess::NormalExit,
                                                "cannot write the test's file"));
                return;
            }
            emit Finished(NamesWriteOutcome(code, QProcess::NormalExit, error));
        });
    }
    bool Busy() const override { return Running; }

private:
    TFakeNamesLog& Log;
    bool Running = false;
};
