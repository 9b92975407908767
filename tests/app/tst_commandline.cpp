// Which command lines start the simulation, and with how many clocks.


#include <QTest>
#include "app/commandline.h"

class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void simulatedClocks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clocks"); // 0: real devices
        QTest::newRow("no argument") << QStringList{"veltrix-setup"} << 0;
        QTest::newRow("--simulate") << QStringList{"veltrix-setup", "--simulate"} << 1;
        QTest::newRow("--simulate=1") << QStringList{"veltrix-setup", "--simulate=1"} << 1;
        QTest::newRow("--simulate=8") << QStringList{"veltrix-setup", "--simulate=8"} << 8;
        QTest::newRow("--simulate=0") << QStringList{"veltrix-setup", "--simulate=0"} << 0;
        QTest::newRow("--simulate=9") << QStringList{"veltrix-setup", "--simulate=9"} << 0;
        QTest::newRow("--simulate=two") << QStringList{"veltrix-setup", "--simulate=two"} << 0;
        QTest::newRow("--simulated") << QStringList{"veltrix-setup", "--simulated"} << 0;
        QTest::newRow("two arguments")
            << QStringList{"veltrix-setup", "--simulate", "--simulate"} << 0;
    }
    void simulatedClocks() {
        QFETCH(QStringList, args);
        QFETCH(int, clocks);
        QCOMPARE(SimulatedClocks(args).value_or(0), clocks);
    }
};

QTEST_MAIN(TstCommandLine)
#include "tst_commandline.moc"
