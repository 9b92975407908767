// The developer copy mode: when it applies, the copy's name, where the copy
// goes, and how a development session is recognised.

#include "app/devcopy.h"
#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {} // namespace

// Tries the helpers of the developer copy one by one: the argument check that asks for it, the
// building of the copy's name, the copying into a "dist" folder and the search for a running
// development session. Folders and processes are temporary directories laid out by the tests, so
// neither the real working folder nor the real process list has a part in the outcome.
class TstDevCopy : public QObject {
    Q_OBJECT
private slots:
    void requested_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("requested");
        QTest::newRow("code alone") << QStringList{"p", "4630217"} << true;
        QTest::newRow("no argument") << QStringList{"p"} << false;
        QTest::newRow("code plus a second argument") << QStringList{"p", "4630217", "x"} << false;
        QTest::newRow("other digits") << QStringList{"p", "4630218"} << false;
        // The argument is compared as it stands, without trimming: the right digits followed by a
        // blank are refused.
        QTest::newRow("code with a blank") << QStringList{"p", "4630217 "} << false;
    }
    void requested() {
        QFETCH(QStringList, args);
        QFETCH(bool, requested);
        QCOMPARE(DevCopyRequested(args), requested);
    }

    // The numbers 13 and 5 are joined to 135, which goes before the extension or, without one, at
    // the end. The folder is dropped and a dot in it does not count: "/a.b/veltrix" gives
    // "veltrix135".
    void name_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("with extension") << "/x/VELTRIX_Setup.exe"
                                        << "VELTRIX_Setup135.exe";
        QTest::newRow("without") << "/usr/bin/veltrix-setup"
                                 << "veltrix-setup135";
        QTest::newRow("dot in the folder only") << "/a.b/veltrix"
                                                << "veltrix135";
    }
    void name() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QCOMPARE(DevCopyName(program, 13, 5), name);
    }

    void copyGoesToDistAndReplaces() {
        QTemporaryDir work;
        const QString program = work.filePath("VELTRIX_Setup.exe");
        QVERIFY(WriteAll(program, "new"));
        // No "dist" folder: nothing is copied, nothing else happens.
        QVERIFY(!CopyForDistribution(program, "VELTRIX_Setup135.exe", work.path()));
        QVERIFY(QDir(work.path()).mkdir("dist"));
        // The earlier copy holds other bytes, so reading "new" back shows that it was replaced and
        // not merely left in place.
        QVERIFY(WriteAll(work.filePath("dist/VELTRIX_Setup135.exe"), "old"));
        QVERIFY(CopyForDistribution(program, "VELTRIX_Setup135.exe", work.path()));
        QCOMPARE(ReadAll(work.filePath("dist/VELTRIX_Setup135.exe")), QByteArray("new"));
        // A folder of that name takes the file under the program's own name.
        QVERIFY(QDir(work.path()).mkpath("dist/folder135"));
        QVERIFY(CopyForDistribution(program, "folder135", work.path()));
        QCOMPARE(ReadAll(work.filePath("dist/folder135/VELTRIX_Setup.exe")), QByteArray("new"));
    }

    void developmentSessionFromProcesses() {
        QTemporaryDir proc;
        // QVERIFY inside a lambda leaves only the lambda; the test is marked as failed but runs
        // on.
        const auto process = [&](const QString& pid, const QByteArray& comm) {
            QVERIFY(QDir(proc.path()).mkpath(pid));
            QVERIFY(WriteAll(proc.filePath(pid + "/comm"), comm));
        };
        process("17", "bash\n");
        process("self", "qtcreator\n"); // not a process number
        // Both entries must be passed over: 17 has a number but another program's name, "self" has
        // the name but no number.
        QVERIFY(!DevEnvironmentRunning(proc.path()));
        process("4242", "qtcreator\n");
        QVERIFY(DevEnvironmentRunning(proc.path()));
    }
};

QTEST_GUILESS_MAIN(TstDevCopy)
#include "tst_devcopy.moc"
