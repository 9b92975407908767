// Which command lines start the simulation, with how many clocks, and the
// debug log; what is not understood is named, not silently dropped.

#include "app/commandline.h"

#include <QTest>

class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clocks"); // 0: real devices
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QStringList>("ignored");
        const QString p = "veltrix-setup";
        QTest::newRow("no argument") << QStringList{p} << 0 << false << QStringList{};
        QTest::newRow("--simulate") << QStringList{p, "--simulate"} << 1 << false << QStringList{};
        QTest::newRow("--simulate=1")
            << QStringList{p, "--simulate=1"} << 1 << false << QStringList{};
        QTest::newRow("--simulate=8")
            << QStringList{p, "--simulate=8"} << 8 << false << QStringList{};
        QTest::newRow("--simulate=0")
            << QStringList{p, "--simulate=0"} << 0 << false << QStringList{"--simulate=0"};
        QTest::newRow("--simulate=9")
            << QStringList{p, "--simulate=9"} << 0 << false << QStringList{"--simulate=9"};
        QTest::newRow("--simulate=two")
            << QStringList{p, "--simulate=two"} << 0 << false << QStringList{"--simulate=two"};
        QTest::newRow("--simulated")
            << QStringList{p, "--simulated"} << 0 << false << QStringList{"--simulated"};
        QTest::newRow("--debug") << QStringList{p, "--debug"} << 0 << true << QStringList{};
        QTest::newRow("debug and simulate, either order")
            << QStringList{p, "--debug", "--simulate=2"} << 2 << true << QStringList{};
        QTest::newRow("simulate then debug")
            << QStringList{p, "--simulate", "--debug"} << 1 << true << QStringList{};
        QTest::newRow("the word after a bare --simulate stays a word")
            << QStringList{p, "--simulate", "2"} << 1 << false << QStringList{"2"};
        QTest::newRow("one dash is no long option")
            << QStringList{p, "-debug", "-simulate=2"} << 0 << false
            << QStringList{"-debug", "-simulate=2"};
        QTest::newRow("-- ends the options")
            << QStringList{p, "--", "--debug"} << 0 << false << QStringList{"--debug"};
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, clocks);
        QFETCH(bool, debug);
        QFETCH(QStringList, ignored);
        const TCommandLine line = ParseCommandLine(args);
        QCOMPARE(line.Simulated.value_or(0), clocks);
        QCOMPARE(line.Debug, debug);
        QCOMPARE(line.Ignored, ignored);
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
