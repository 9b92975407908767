// The night state apply keeps between its runs: records written and read
// back as they were, a damaged file refused with its cause, a missing one
// fresh, the file readable for every user, the record of one clock found
// in the first file that has one, and which clocks count as plugged in
// since the last run.

#include "clocknames/nightstate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Two clocks with deliberately different records: the first has the period Night, a time at +01:00
// with 250 ms and unequal pairs, the second has Day, a UTC time and equal pairs. Other tests
// depend on these exact values: the damaged-file rows replace the texts they are written as, and
// the attachment rows edit the stored path.
TNightState Sample() {
    TNightState state;
    state.Boot = QStringLiteral("3c1f0a2e-6b1d-4a8e-9d27-0b5f1e6a7c44");
    // The first placeholder becomes the HID device's instance number, the second the hidraw
    // node's, so 4781A01 sits at .0007 and hidraw3. The two vary apart, which lets a test change
    // one and keep the other.
    const QString node = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/"
                                        "0003:16C0:2AA5.%1/hidraw/hidraw%2");
    state.Seen = {{QStringLiteral("4781A01"), node.arg("0007", "3")},
                  {QStringLiteral("4781B13"), node.arg("0009", "4")}};
    state.Records.insert(
        QStringLiteral("4781A01"),
        TSwitchRecord{QDateTime::fromString(QStringLiteral("2027-01-01T22:00:00.250+01:00"),
                                            Qt::ISODateWithMs),
                      TPeriod::Night,
                      {10, false},
                      {80, true}});
    state.Records.insert(
        QStringLiteral("4781B13"),
        TSwitchRecord{QDateTime::fromString(QStringLiteral("2027-01-02T07:00:00Z"), Qt::ISODate),
                      TPeriod::Day,
                      {255, false},
                      {255, false}});
    return state;
}

} // namespace

class TstNightState : public QObject {
    Q_OBJECT
private slots:
    // The folder `sub` does not exist yet in the new temporary folder, so the write has to create
    // it as well.
    void writtenAndReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/night.json"));
        QVERIFY2(WriteNightState(path, Sample()).Ok(), "written");
        const TResult<TNightState> read = ReadNightState(path);
        QVERIFY2(read.Ok(), qPrintable(read.Message()));
        // QDateTime's == compares moments: 22:00 at +01:00 equals 21:00 UTC. An offset lost on the
        // way would pass here, hence the separate check for 3600 seconds below.
        QCOMPARE(read.Value(), Sample());
        // The moment's offset and milliseconds survive, which the decision
        // compares with the period's start.
        QCOMPARE(read.Value().Records.value(QStringLiteral("4781A01")).At.offsetFromUtc(), 3600);
    }

    // The service's umask is 077; the window reads the file as another user.
    void writtenReadableForEveryUser() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("night.json"));
        const mode_t before = umask(077);
        const TStatus written = WriteNightState(path, Sample());
        // The old mask comes back before the first check, because a failing QVERIFY returns at
        // once and would leave 077 in force for the tests after it. Under that mask, a file simply
        // created with 0644 ends up as 0600.
        umask(before);
        QVERIFY2(written.Ok(), qPrintable(written.Message()));
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits from st_mode and keeps the permissions with the
        // setuid, setgid and sticky bits, so none of those may be set either.
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
    }

    // The first file with a record of the clock counts; one missing or
    // damaged is passed over.
    void lastSwitchFromTheFirstFileThatHasIt() {
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("damaged.json"));
        const QString other = dir.filePath(QStringLiteral("other.json"));
        const QString sample = dir.filePath(QStringLiteral("sample.json"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An object opened and never closed: the file exists and can be read, but does not parse.
        file.write("{");
        file.close();
        // Holds 4781B13 alone, with the present time instead of the sample's, so the record that
        // comes back shows which of the two files answered.
        TNightState otherState;
        otherState.Records.insert(QStringLiteral("4781B13"), TSwitchRecord{});
        otherState.Records[QStringLiteral("4781B13")].At = QDateTime::currentDateTime();
        QVERIFY(WriteNightState(other, otherState).Ok());
        QVERIFY(WriteNightState(sample, Sample()).Ok());
        // The order carries the test. 4781A01 has to get past the missing file, the damaged one
        // and `other` to reach `sample`; 4781B13 is in both of the last two and must stop at
        // `other`; 4781A07 is in none and gives nullopt.
        const QStringList files{dir.filePath(QStringLiteral("none.json")), damaged, other, sample};
        QCOMPARE(LastSwitchOf(QStringLiteral("4781A01"), files),
                 Sample().Records.value(QStringLiteral("4781A01")));
        QCOMPARE(LastSwitchOf(QStringLiteral("4781B13"), files),
                 otherState.Records.value(QStringLiteral("4781B13")));
        QCOMPARE(LastSwitchOf(QStringLiteral("4781A07"), files), std::nullopt);
    }

    // A file that does not exist is a success with a default state, unlike a damaged one, which is
    // an error.
    void missingFileIsFresh() {
        QTemporaryDir dir;
        const TResult<TNightState> read = ReadNightState(dir.filePath(QStringLiteral("none")));
        QVERIFY(read.Ok());
        QCOMPARE(read.Value(), TNightState{});
    }

    void damagedFileKeepsItsCause_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        // Forty bytes end in the middle of the document, so parsing itself fails.
        QTest::newRow("cut") << NightStateBytes(Sample()).left(40) << "Cannot read the night state";
        QTest::newRow("array") << QByteArray("[1]") << "not a JSON object";
        // Only 4781A01 has the period night, so the message must name that clock's serial. Were
        // the replaced text not found, the bytes would stay valid and the row would fail, not pass
        // unnoticed.
        QTest::newRow("bad period")
            << NightStateBytes(Sample()).replace("\"night\"", "\"dusk\"") << "4781A01";
        // The match includes the space after the colon, so it relies on the layout NightStateBytes
        // writes. The value 10 occurs in 4781A01's record alone.
        QTest::newRow("no brightness")
            << NightStateBytes(Sample()).replace("\"brightness\": 10", "\"brightness\": \"x\"")
            << "4781A01";
    }
    void damagedFileKeepsItsCause() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("night.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The message has to carry both the file's path and the row's cause, so that a user learns
        // which file is damaged and how.
        const TResult<TNightState> read = ReadNightState(path);
        QVERIFY(!read.Ok());
        QVERIFY2(read.Message().contains(path), qPrintable(read.Message()));
        QVERIFY2(read.Message().contains(cause), qPrintable(read.Message()));
    }

    void attachedSince_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<bool>("attached");
        const TNightState sample = Sample();
        // Each later row departs from the first in one argument: serial, boot or attachment. The
        // last edits a copy, since QString::replace changes the string it is called on.
        const QString seen = sample.Seen.value("4781A01");
        QTest::newRow("seen, same boot") << "4781A01" << seen << sample.Boot << false;
        QTest::newRow("not seen") << "4781A07" << seen << sample.Boot << true;
        QTest::newRow("seen, rebooted") << "4781A01" << seen << "another" << true;
        // The same port and node number, but the kernel's next HID device.
        QTest::newRow("plugged in again between two runs")
            << "4781A01" << QString(seen).replace(".0007", ".000A") << sample.Boot << true;
    }
    void attachedSince() {
        QFETCH(QString, serial);
        QFETCH(QString, attachment);
        QFETCH(QString, boot);
        QFETCH(bool, attached);
        QCOMPARE(Sample().AttachedSince(serial, attachment, boot), attached);
    }

    void stateFolderOfTheServiceFirst() {
        // The variable may list several folders separated by colons; the first one counts, and the
        // file lies directly in it, without the `veltrix` folder that the path under
        // XDG_STATE_HOME gets.
        qputenv("STATE_DIRECTORY", "/var/lib/veltrix-clock-sync:/var/lib/other");
        QCOMPARE(NightStateFile(), QStringLiteral("/var/lib/veltrix-clock-sync/night.json"));
        // Removed so that the second answer has to come from XDG_STATE_HOME.
        qunsetenv("STATE_DIRECTORY");
        qputenv("XDG_STATE_HOME", "/home/u/.state");
        QCOMPARE(NightStateFile(), QStringLiteral("/home/u/.state/veltrix/night.json"));
    }
};

QTEST_GUILESS_MAIN(TstNightState)
#include "tst_nightstate.moc"
