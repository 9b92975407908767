// The privileged writer run directly, as root runs it with a file of the
// test's, and the window's way to it through pkexec, with a stand-in for
// pkexec that answers as pkexec does: consent given (it runs the writer),
// the request dismissed (126), refused by polkit or nobody to ask (127, told
// apart by its words), or no pkexec at all.

#include "clocknames/clocknames.h"
#include "clocknames/nameswriter.h"
#include "common/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Works on one clocks file in a temporary directory, which init() puts back to Old before each
// test function and each data row. RunWriter() starts the writer program itself and waits for its
// exit code and error text. The pkexec tests go through TPkexecNamesWriter, with a shell script
// from FakePkexec() in pkexec's place, and take the result from its Finished signal, which for an
// accepted write arrives only while the event loop turns. The table tests read the clocks file
// back as well, so a refusal has to leave Old in place byte for byte.
Q_DECLARE_METATYPE(TNamesWriteOutcome::TKind)

namespace {

const QString Writer = QStringLiteral(VELTRIX_NAMES_WRITER_BIN);
// New and NewAsWritten differ by the blank line that closes a section. A plain copy of the input
// would therefore fail the comparison: the file has to hold the content as the writer formats it.
const QByteArray Old = "[4781A01]\nName=Kitchen\n\n";
const QByteArray New = "[4781A01]\nName=Hall\nNight=22:00-07:00\n";
const QByteArray NewAsWritten = "[4781A01]\nName=Hall\nNight=22:00-07:00\n\n";

// Code stays -1 when the writer did not finish. A Unix process exits with 0 to 255, so -1 cannot
// pass for a real answer, even in a test that expects an empty Error.
struct TRun {
    int Code = -1;
    QByteArray Error;
};

// Waits without an event loop: waitForFinished() itself starts the process, passes the input on
// and collects the error text. A program that cannot start and one still running after 30 seconds
// both give the default TRun.
TRun RunWriter(const QStringList& args, const QByteArray& input,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(Writer, args);
    p.write(input);
    // The writer sees the end of its input only once this channel closes, which QProcess does
    // after the buffered input is sent. Left open, a writer that reads to the end would wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) return {};
    return {p.exitCode(), p.readAllStandardError()};
}

} // namespace

class TestNamesWriter : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Target() const { return Dir.filePath("etc/veltrix/clocks.conf"); }

    // A pkexec that behaves as `script` says; $1 is the writer.
    QString FakePkexec(const QByteArray& script) {
        // Dir lives as long as the test object, so one row's script takes the place of the last
        // one's at the same path. An empty result means that the script could not be written.
        const QString path = Dir.filePath("pkexec");
        QFile::remove(path);
        if (!WriteAll(path, "#!/bin/sh\n" + script + "\n")) return {};
        // Without the execute bit QProcess could not start the script, and a row would end like
        // the one that has no pkexec at all.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void init() {
        QDir(Dir.path()).mkpath("etc/veltrix");
        QVERIFY(WriteAll(Target(), Old));
    }

    void theWriterWritesCheckedContentWhole() {
        const TRun run = RunWriter({"--file", Target()}, New);
        QCOMPARE(run.Error, QByteArray());
        QCOMPARE(run.Code, NamesWriterExit::Written);
        QCOMPARE(ReadAll(Target()), NewAsWritten);
        // The file has to be readable by other users: root writes it, but programs without root's
        // rights read it.
        QCOMPARE(QFile::permissions(Target()) & QFileDevice::ReadOther, QFileDevice::ReadOther);
    }

    void theWriterRefuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("underPkexec");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("error");
        const QStringList file{"--file", Target()};
        QTest::newRow("content with a mistake")
            << file << QByteArray("[4781A01]\nName=Hall\nNight=25:00-07:00\n") << false
            << NamesWriterExit::Failed
            << QByteArray("[4781A01] '25:00' is no time of day (HH:MM)\n");
        // Names are compared without regard to case, so Hall and hall clash. Each section gets its
        // own message with its own spelling, and the messages are joined by "; " on one line.
        QTest::newRow("a name given to two clocks")
            << file << QByteArray("[A]\nName=Hall\n[B]\nName=hall\n") << false
            << NamesWriterExit::Failed
            << QByteArray("[A] the name Hall is given to several clocks: A, B; [B] the name hall "
                          "is given to several clocks: A, B\n");
        // 300 * 1024 is 307200 bytes, over the limit of 256 KiB, which is 262144.
        QTest::newRow("content too large")
            << file << QByteArray(300 * 1024, ';') << false << NamesWriterExit::Failed
            << QByteArray("the new content is larger than 256 KiB\n");
        // The content is good here, so only the argument can be the reason for the refusal. The
        // test sets PKEXEC_UID, which pkexec sets for the programs it runs.
        QTest::newRow("another file under pkexec")
            << file << New << true << NamesWriterExit::Usage
            << QByteArray("--file is refused under pkexec\n");
        QTest::newRow("an argument it does not know")
            << QStringList{"--name", "Hall"} << New << false << NamesWriterExit::Usage
            << QByteArray("usage: veltrix-clock-names [--file PATH] < new-content\n");
    }

    void theWriterRefuses() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, underPkexec);
        QFETCH(int, code);
        QFETCH(QByteArray, error);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (underPkexec) env.insert("PKEXEC_UID", "1000");
        const TRun run = RunWriter(args, input, env);
        // The error text is compared before the code, so a failing row shows what the writer said
        // and not just a number.
        QCOMPARE(run.Error, error);
        QCOMPARE(run.Code, code);
        QCOMPARE(ReadAll(Target()), Old);
    }

    void throughPkexec_data() {
        QTest::addColumn<QByteArray>("pkexec");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<TNamesWriteOutcome::TKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("file");
        using K = TNamesWriteOutcome::TKind;
        // exec puts the writer in the shell's place, so it reads the content from the same input
        // and its exit code comes back unchanged. The script sets no PKEXEC_UID, which would make
        // the writer refuse --file.
        const QByteArray consents = "exec \"$1\" --file " + QFile::encodeName(Target());
        QTest::newRow("consent given")
            << consents << New << K::Written << QString() << NewAsWritten;
        // cat takes the whole content before the script exits, so the sender does not meet a
        // closed pipe.
        QTest::newRow("the request dismissed")
            << QByteArray("cat >/dev/null; exit 126") << New << K::NoConsent
            << "The administrator's consent was not given. Nothing was changed." << Old;
        // What pkexec of polkit 122 prints when a rule says no.
        QTest::newRow("polkit refuses")
            << QByteArray("cat >/dev/null; printf 'Error executing command as another user: Not "
                          "authorized\\n\\nThis incident has been reported.\\n' >&2; exit 127")
            << New << K::NoConsent
            << "The administrator's consent was not given. Nothing was changed." << Old;
        // Exit code and kind are the same as in the row before; the words about the authentication
        // agent alone lead to the other message.
        QTest::newRow("nobody to ask")
            << QByteArray("echo 'Error executing command as another user: No authentication "
                          "agent found.' >&2; exit 127")
            << New << K::NoConsent
            << "The administrator's consent could not be asked for: no authentication agent "
               "answered. Nothing was changed."
            << Old;
        // Consent was given and the writer ran, so this is Failed and not NoConsent. The writer's
        // own error text becomes the middle of the message.
        QTest::newRow("the writer refuses the content")
            << consents << QByteArray("[4781A01]\nName=A\tB\n") << K::Failed
            << "The clock names file was not written: [4781A01] A clock's name may hold no line "
               "break or tab. Nothing was changed."
            << Old;
        // The empty script makes throughPkexec() use a path where no file exists. %1 stands where
        // the system's reason appears, whose wording the test leaves open.
        QTest::newRow("no pkexec") << QByteArray() << New << K::NoConsent
                                   << "The administrator's consent could not be asked for: "
                                      "pkexec could not be started (%1). Nothing was changed."
                                   << Old;
    }

    void throughPkexec() {
        QFETCH(QByteArray, pkexec);
        QFETCH(QByteArray, content);
        QFETCH(TNamesWriteOutcome::TKind, kind);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);
        const QString program = pkexec.isEmpty() ? Dir.filePath("no-pkexec") : FakePkexec(pkexec);
        QVERIFY(!program.isEmpty());
        TPkexecNamesWriter writer(Writer, program);
        QSignalSpy finished(&writer, &TNamesWriter::Finished);
        writer.Write(content);
        // The window goes on while the writer runs; the end comes as a signal.
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!writer.Busy());
        const auto outcome = finished.first().first().value<TNamesWriteOutcome>();
        QCOMPARE(outcome.Kind, kind);
        // The message is compared in two pieces around %1: it has to start with the text up to "("
        // and end with "). Nothing was changed."
        if (message.contains("%1")) {
            QVERIFY2(outcome.Message.startsWith(message.section("%1", 0, 0)),
                     qPrintable(outcome.Message));
            QVERIFY(outcome.Message.endsWith(message.section("%1", 1)));
        } else {
            QCOMPARE(outcome.Message, message);
        }
        QCOMPARE(ReadAll(Target()), file);
        // A process can report both an error and its end. Waiting 50 ms more shows that one
        // Write() does not give two Finished signals.
        QVERIFY(!QTest::qWaitFor([&] { return finished.count() > 1; }, 50));
    }

    void theWriterIsFoundWhereItIsInstalled_data() {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("writer");
        QTest::newRow("the package, as its polkit action names it")
            << "/usr/bin"
            << "/usr/libexec/veltrix-clock-names";
        QTest::newRow("an install under another prefix")
            << "/usr/local/bin"
            << "/usr/local/libexec/veltrix-clock-names";
        // In the build tree the writer lies beside the program, so the directory itself is
        // searched and not a libexec next to it.
        const QString build = QFileInfo(Writer).absolutePath();
        QTest::newRow("the build tree") << build << Writer;
    }

    void theWriterIsFoundWhereItIsInstalled() {
        QFETCH(QString, programDir);
        QFETCH(QString, writer);
        QCOMPARE(NamesWriterProgramFor(programDir), writer);
    }

    // VELTRIX_CLOCKS_FILE's file is the user's: no pkexec, no consent.
    void aFileOfTheUsersOwnIsWrittenWithoutPkexec() {
        // The pkexec path leads nowhere, so an attempt to go through pkexec would end without
        // Ok(). The third argument names the file to write directly.
        TPkexecNamesWriter writer(Writer, Dir.filePath("no-pkexec"), Target());
        QSignalSpy finished(&writer, &TNamesWriter::Finished);
        writer.Write(New);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.first().first().value<TNamesWriteOutcome>().Ok());
        QCOMPARE(ReadAll(Target()), NewAsWritten);
    }

    void aSecondWriteWhileOneRunsIsRefused() {
        // The stand-in holds its answer until the test lets it go.
        const QString go = Dir.filePath("go");
        // The directory is shared by all tests, and a file left there would let the script go at
        // once.
        QFile::remove(go);
        const QString program =
            FakePkexec("cat >/dev/null; while [ ! -e '" + QFile::encodeName(go) +
                       "' ]; do sleep 0.01; done; exit 126");
        TPkexecNamesWriter writer(Writer, program);
        QSignalSpy finished(&writer, &TNamesWriter::Finished);
        writer.Write(New);
        QVERIFY(writer.Busy());
        writer.Write(New);
        // The refusal is emitted inside the second Write() itself, before the event loop turns, so
        // the count is already 1 while the first write still waits.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<TNamesWriteOutcome>().Kind,
                 TNamesWriteOutcome::TKind::Failed);
        QVERIFY(WriteAll(go, ""));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
        // The refused call leaves the running one alone: the first write still reports its own
        // end, exit 126, as NoConsent.
        QCOMPARE(finished.last().first().value<TNamesWriteOutcome>().Kind,
                 TNamesWriteOutcome::TKind::NoConsent);
    }
};

// The guiless main gives a QCoreApplication, enough for the event loop that QProcess needs, and
// runs without a display.
QTEST_GUILESS_MAIN(TestNamesWriter)
#include "tst_nameswriter.moc"
