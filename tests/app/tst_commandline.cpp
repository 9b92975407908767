// Which command lines start the simulation, with how many clocks, and the
// debug log; what is not understood is named, not silently dropped; and
// help, version and usage errors come without a display.

#include "app/commandline.h"

#include <QProcess>
#include <QTest>

// Qt Test runs each test slot once per row of the slot named like it with _data. parse() checks
// ParseCommandLine inside the test process, while withoutDisplay() starts the built program and
// judges its output and exit code.
class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clocks"); // 0: real devices
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QStringList>("ignored");
        // This column also sets the action parse() expects: Run when it is empty, Usage otherwise.
        QTest::addColumn<QString>("error"); // a usage error, or empty
        const QString p = "veltrix-setup";
        const QString none;
        // No newline here: UsageError holds the bare text, and the program adds the line end when
        // it prints, as the last row of withoutDisplay_data() expects.
        const auto usage = [](const QString& what) { return what + " (see veltrix-setup --help)"; };
        const QString badCount = usage("--simulate takes a number of clocks from 1 to 8");
        QTest::newRow("no argument") << QStringList{p} << 0 << false << QStringList{} << none;
        QTest::newRow("--simulate")
            << QStringList{p, "--simulate"} << 1 << false << QStringList{} << none;
        QTest::newRow("--simulate=1")
            << QStringList{p, "--simulate=1"} << 1 << false << QStringList{} << none;
        QTest::newRow("--simulate=8")
            << QStringList{p, "--simulate=8"} << 8 << false << QStringList{} << none;
        // A rejected count leaves 0 clocks, so a number outside 1 to 8 is neither clamped nor
        // passed on.
        QTest::newRow("--simulate=0")
            << QStringList{p, "--simulate=0"} << 0 << false << QStringList{} << badCount;
        QTest::newRow("--simulate=9")
            << QStringList{p, "--simulate=9"} << 0 << false << QStringList{} << badCount;
        QTest::newRow("--simulate=two")
            << QStringList{p, "--simulate=two"} << 0 << false << QStringList{} << badCount;
        QTest::newRow("--simulated") << QStringList{p, "--simulated"} << 0 << false << QStringList{}
                                     << usage("unknown option --simulated");
        QTest::newRow("--debug") << QStringList{p, "--debug"} << 0 << true << QStringList{} << none;
        QTest::newRow("debug and simulate, either order")
            << QStringList{p, "--debug", "--simulate=2"} << 2 << true << QStringList{} << none;
        QTest::newRow("simulate then debug")
            << QStringList{p, "--simulate", "--debug"} << 1 << true << QStringList{} << none;
        // Only "=" attaches a count. "--simulate 2" therefore means one clock plus a stray word 2,
        // which is reported in Ignored.
        QTest::newRow("the word after a bare --simulate stays a word")
            << QStringList{p, "--simulate", "2"} << 1 << false << QStringList{"2"} << none;
        // Two options are wrong, yet the error names just the first one.
        QTest::newRow("one dash is no long option")
            << QStringList{p, "-debug", "-simulate=2"} << 0 << false << QStringList{}
            << usage("unknown option -debug");
        QTest::newRow("-- ends the options")
            << QStringList{p, "--", "--debug"} << 0 << false << QStringList{"--debug"} << none;
        QTest::newRow("the code with a second word starts as usual")
            << QStringList{p, "4630217", "x"} << 0 << false << QStringList{"4630217", "x"} << none;
        // The application object takes these; they are no mistakes.
        QTest::newRow("toolkit options")
            << QStringList{p,        "-platform", "offscreen",         "--style",
                           "Fusion", "-reverse",  "-stylesheet=a.qss", "--debug"}
            << 0 << true << QStringList{} << none;
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, clocks);
        QFETCH(bool, debug);
        QFETCH(QStringList, ignored);
        QFETCH(QString, error);
        const TCommandLine line = ParseCommandLine(args);
        QCOMPARE(line.UsageError, error);
        QCOMPARE(line.Action,
                 error.isEmpty() ? TCommandLine::TAction::Run : TCommandLine::TAction::Usage);
        // value_or(0) folds "not simulated" into 0, matching the clocks column where 0 stands for
        // real devices.
        QCOMPARE(line.Simulated.value_or(0), clocks);
        QCOMPARE(line.Debug, debug);
        QCOMPARE(line.Ignored, ignored);
    }

    // The program itself on a terminal without any display: an application
    // object would abort there, so these end before one is made.
    void withoutDisplay_data() {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, or empty: unset
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // how stdout starts
        QTest::addColumn<QString>("err");
        // Each case runs twice, with the platform variable unset and with it naming a platform
        // that needs a display, as neither may matter for these answers.
        for (const QString platform : {"", "xcb"}) {
            const QString p = platform.isEmpty() ? "unset" : platform;
            const QString usage = "Usage: veltrix-setup [--simulate[=N]] [--debug]\n";
            QTest::addRow("--help, %s", qPrintable(p))
                << platform << QStringList{"--help"} << 0 << usage << QString();
            QTest::addRow("-h, %s", qPrintable(p))
                << platform << QStringList{"-h"} << 0 << usage << QString();
            // Help must win from any place: the bad count stands before it and the unknown option
            // after it.
            QTest::addRow("help wins over a mistake, %s", qPrintable(p))
                << platform << QStringList{"--simulate=9", "--help", "--all"} << 0 << usage
                << QString();
            // The parser has to skip "xcb" as the value of -platform and still find --help behind
            // it.
            QTest::addRow("help after toolkit options, %s", qPrintable(p))
                << platform << QStringList{"-platform", "xcb", "--help"} << 0 << usage << QString();
            QTest::addRow("--version, %s", qPrintable(p))
                << platform << QStringList{"--version"} << 0
                << QString("veltrix-setup " VELTRIX_VERSION "\n") << QString();
            // Usage errors exit with 2 and leave stdout empty, so a script can tell them from
            // help, which exits with 0.
            QTest::addRow("unknown option, %s", qPrintable(p))
                << platform << QStringList{"--simulate", "--all"} << 2 << QString()
                << QString("unknown option --all (see veltrix-setup --help)\n");
        }
    }
    void withoutDisplay() {
        QFETCH(QString, platform);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the display of whoever runs the tests, and the cases
        // would pass without proving anything.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!platform.isEmpty()) env.insert("QT_QPA_PLATFORM", platform);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELTRIX_SETUP_BIN), args);
        // This also fails when the program could not be started at all.
        QVERIFY(process.waitForFinished(60000));
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        // stderr is compared in full, so an extra toolkit warning fails the row too.
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), err);
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // Any text starts with an empty string, so an empty expectation needs its own test that
        // nothing was printed.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    }
};

// The guiless main makes a core application only, so this test itself runs without a display.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
