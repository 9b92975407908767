// Which devices the program lists when the kernel itself reports them:
// models of the clock on the virtual USB host controller, a clock with a
// keyboard interface besides, serial numbers the kernel passes on as they
// are, a USB device with another product id or a forged id in its serial,
// a uhid device with the clock's ids, and what the clock's udev rule does to
// the hidraw node; a clock plugged in again, told from the same one left
// in.

#include "kernel/kernelrig.h"
#include "link/clockproto.h"
#include "support/ctlprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

namespace {

// A HID device made through uhid: it has a hidraw node but no USB parent.
class TUhidDevice {
public:
    TUhidDevice(uint16_t vendor, uint16_t product, uint16_t version, const char* serial) {
        Fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (Fd < 0) return;
        static const uint8_t descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85,
                                             0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                             0x95, 0x3F, 0x09, 0x02, 0xB1, 0x02, 0xC0};
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "uhid clock look-alike");
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.uniq), serial);
        ev.u.create2.rd_size = sizeof descriptor;
        ev.u.create2.bus = 0x03; // BUS_USB
        ev.u.create2.vendor = vendor;
        ev.u.create2.product = product;
        ev.u.create2.version = version;
        std::memcpy(ev.u.create2.rd_data, descriptor, sizeof descriptor);
        Created = write(Fd, &ev, sizeof ev) == sizeof ev;
    }
    ~TUhidDevice() {
        if (Fd >= 0) close(Fd); // destroys the device
    }
    bool Created = false;

private:
    int Fd = -1;
};

QString UdevInfo(const QString& node) {
    QProcess udevadm;
    udevadm.start(QStringLiteral("udevadm"), {QStringLiteral("info"), QStringLiteral("--query=all"),
                                              QStringLiteral("--name=") + node});
    udevadm.waitForFinished(10000);
    return QString::fromUtf8(udevadm.readAllStandardOutput());
}

TUsbClockModel::Identity ClockIdentity(const char* serial, uint16_t version = 0x4781) {
    TUsbClockModel::Identity id;
    id.Serial = serial;
    id.Version = version;
    return id;
}

} // namespace

class TstKernelEnum : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    }

    // The version comes from the USB device, so the clock filter sees every
    // version of the range, and nothing beyond it.
    void listsAClockBySerialAndVersion_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("listed");
        QTest::newRow("0x4780") << 0x4780 << true;
        QTest::newRow("0x478F") << 0x478F << true;
        QTest::newRow("0x4790") << 0x4790 << false;
    }
    void listsAClockBySerialAndVersion() {
        QFETCH(int, version);
        QFETCH(bool, listed);
        TKernelLink link;
        QString error;
        auto clock = PluggedClock(ClockIdentity("VX-ENUM-1", uint16_t(version)), &error);
        QVERIFY2(clock, qPrintable(error));
        // The node appears whether or not the program lists it.
        QVERIFY(WaitUntil([] { return !HidrawNode(0x16C0, 0x2AA5, "VX-ENUM-1").isEmpty(); }));
        if (listed) {
            QVERIFY2(link.WaitForList({"VX-ENUM-1"}), qPrintable(link.Listed().join(',')));
            QCOMPARE(link.Hid->DevList().front().Device->VersionNumber(), version);
        } else {
            // A link made now scans at once: nothing to wait for.
            TKernelLink fresh;
            QCOMPARE(fresh.Listed(), QStringList());
        }
        clock->Unplug();
        QVERIFY(link.WaitForList({}));
    }

    // What tells the night service that a clock powered up anew between two
    // of its runs: every program sees one key for one attachment, and the
    // same clock plugged into the same port again gets another.
    void clockPluggedInAgainIsANewAttachment() {
        QString error;
        auto clock = PluggedClock(ClockIdentity("VX-AGAIN-1"), &error);
        QVERIFY2(clock, qPrintable(error));
        std::string first;
        {
            TKernelLink link;
            QVERIFY2(link.WaitForList({"VX-AGAIN-1"}), qPrintable(link.Listed().join(',')));
            first = link.Hid->DevList().front().Device->AttachmentKey();
            TKernelLink another;
            QCOMPARE(another.Listed(), QStringList{"VX-AGAIN-1"});
            QCOMPARE(another.Hid->DevList().front().Device->AttachmentKey(), first);
        }
        QVERIFY(!first.empty());
        clock->Unplug();
        QVERIFY(WaitUntil([] { return HidrawNode(0x16C0, 0x2AA5, "VX-AGAIN-1").isEmpty(); }));
        QVERIFY2(clock->Plug(&error), qPrintable(error));
        TKernelLink link;
        QVERIFY2(link.WaitForList({"VX-AGAIN-1"}), qPrintable(link.Listed().join(',')));
        const std::string again = link.Hid->DevList().front().Device->AttachmentKey();
        QVERIFY2(again != first, again.c_str());
        clock->Unplug();
    }

    void listsTwoClocksAndNothingElse() {
        TKernelLink link;
        QString error;
        auto first = PluggedClock(ClockIdentity("VX-TWO-1"), &error);
        QVERIFY2(first, qPrintable(error));
        auto second = PluggedClock(ClockIdentity("VX-TWO-2"), &error);
        QVERIFY2(second, qPrintable(error));
        TUsbClockModel::Identity other = ClockIdentity("NOT-A-CLOCK");
        other.ProductID = 0x05DF; // same vendor, another product
        auto stranger = PluggedClock(other, &error);
        QVERIFY2(stranger, qPrintable(error));
        // A uhid device with the clock's ids has no USB parent to give the
        // release number, so it is listed with version 0.
        TUhidDevice lookAlike(0x16C0, 0x2AA5, 0x4781, "UHID-LOOKALIKE");
        QVERIFY(lookAlike.Created);
        QVERIFY(WaitUntil([] {
            return !HidrawNode(0x16C0, 0x05DF, "NOT-A-CLOCK").isEmpty() &&
                   !HidrawNode(0x16C0, 0x2AA5, "UHID-LOOKALIKE").isEmpty();
        }));
        QVERIFY2(link.WaitForList({"VX-TWO-1", "VX-TWO-2"}), qPrintable(link.Listed().join(',')));
        // A link made now, with every device present, lists the same two.
        TKernelLink fresh;
        QStringList listed = fresh.Listed();
        listed.sort();
        QCOMPARE(listed, QStringList({"VX-TWO-1", "VX-TWO-2"}));
    }

    // Both interfaces carry the clock's ids and serial; the program lists
    // the clock once, and talks to it through the interface with its
    // report (the keyboard's would stall every exchange).
    void compositeClockIsListedOnceAndAnswers() {
        TUsbClockModel::Identity id = ClockIdentity("VX-COMPOSITE-1");
        id.Composite = true;
        QString error;
        auto clock = PluggedClock(id, &error);
        QVERIFY2(clock, qPrintable(error));
        QVERIFY(WaitUntil([] { return HidrawNodesOfUsbSerial("VX-COMPOSITE-1").size() == 2; }));
        TKernelLink link;
        QCOMPARE(link.Listed(), QStringList{"VX-COMPOSITE-1"});
        QVERIFY(link.Choose("VX-COMPOSITE-1"));
        const TSimClock::TimeBytes tuesday{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        clock->WithClock([&](TFaultyClock& c) { c.FixedTime = tuesday; });
        QCOMPARE(Clock::TimeRead(*link.Hid, link.Answer), 8);
        QCOMPARE(std::memcmp(link.Answer.data(), tuesday.data(), 8), 0);
        QTemporaryDir work;
        const TRun run = RunProgram(QStringLiteral(VELTRIXCTL_BIN), {"list"}, work.path());
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.Out.startsWith("VX-COMPOSITE-1 "), qPrintable(run.Out));
    }

    // The serial number as the clock sent it, not cut at a line break nor
    // at the 63 bytes the kernel keeps for HID_UNIQ; veltrixctl shows the
    // control characters escaped.
    void serialIsListedWhole_data() {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("printed");
        QTest::newRow("line break inside") << QByteArray("VX-LINE\nBREAK") << "VX-LINE\\x0ABREAK";
        QTest::newRow("line break at the end") << QByteArray("VX-TRAILING\n") << "VX-TRAILING\\x0A";
        const QByteArray longSerial = "VX-" + QByteArray(77, 'L');
        QTest::newRow("80 characters") << longSerial << QString::fromLatin1(longSerial);
        QTest::newRow("UTF-8") << QByteArray("VX-\u00C4\u20AC")
                               << QStringLiteral("VX-\u00C4\u20AC");
    }
    void serialIsListedWhole() {
        QFETCH(QByteArray, serial);
        QFETCH(QString, printed);
        QString error;
        auto clock = PluggedClock(ClockIdentity(serial.constData()), &error);
        QVERIFY2(clock, qPrintable(error));
        TKernelLink link;
        QVERIFY2(link.WaitForList({QString::fromUtf8(serial)}),
                 qPrintable(link.Listed().join(',')));
        QTemporaryDir work;
        const TRun run = RunProgram(QStringLiteral(VELTRIXCTL_BIN), {"list"}, work.path());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith(printed + ' '), qPrintable(run.Out));
        QCOMPARE(run.Out.count(QLatin1Char('\n')), 1);
    }

    // A line break in a serial number puts a line of its own into the HID
    // device's uevent text, where udev takes the last HID_ID for the
    // device's: a clock's ids there make no clock.
    void forgedIdInASerialMakesNoClock() {
        const QByteArray forged = "FOREIGN\nHID_ID=0003:000016C0:00002AA5";
        TUsbClockModel::Identity id = ClockIdentity(forged.constData());
        id.VendorID = 0x1209;
        id.ProductID = 0x0001;
        QString error;
        auto foreign = PluggedClock(id, &error);
        QVERIFY2(foreign, qPrintable(error));
        auto clock = PluggedClock(ClockIdentity("VX-BESIDE-1"), &error);
        QVERIFY2(clock, qPrintable(error));
        QStringList nodes;
        QVERIFY(WaitUntil([&] { return !(nodes = HidrawNodesOfUsbSerial(forged)).isEmpty(); }));
        QFile uevent(QStringLiteral("/sys/class/hidraw/%1/device/uevent")
                         .arg(nodes.front().section('/', -1)));
        QVERIFY(uevent.open(QIODevice::ReadOnly));
        QVERIFY(uevent.readAll().split('\n').contains("HID_ID=0003:000016C0:00002AA5"));
        TKernelLink link;
        QVERIFY2(link.WaitForList({"VX-BESIDE-1"}), qPrintable(link.Listed().join(',')));
    }

    void clockWithoutSerialIsListedAsMissing() {
        TKernelLink link;
        QString error;
        auto clock = PluggedClock(ClockIdentity(""), &error);
        QVERIFY2(clock, qPrintable(error));
        QVERIFY2(link.WaitForList({"SERIAL IS MISSING"}), qPrintable(link.Listed().join(',')));
    }

    // The rule gives the user at the seat the clock's node, and starts the
    // sync for it, for the releases the program takes and nothing else.
    void udevRuleTagsOnlyClocks_data() {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("tagged");
        QTest::newRow("release 0x4780") << 0x2AA5 << 0x4780 << true;
        QTest::newRow("release 0x478F") << 0x2AA5 << 0x478F << true;
        QTest::newRow("release 0x4790") << 0x2AA5 << 0x4790 << false;
        QTest::newRow("release 0x0100") << 0x2AA5 << 0x0100 << false;
        QTest::newRow("other product") << 0x05DF << 0x4781 << false;
    }
    void udevRuleTagsOnlyClocks() {
        QFETCH(int, product);
        QFETCH(int, version);
        QFETCH(bool, tagged);
        QString error;
        // A serial of its own per row: the node of the row before may linger.
        const QString serial = QString::asprintf("VX-R%04X-%04X", product, version);
        TUsbClockModel::Identity id = ClockIdentity("", uint16_t(version));
        id.Serial = serial.toStdString();
        id.ProductID = uint16_t(product);
        auto device = PluggedClock(id, &error);
        QVERIFY2(device, qPrintable(error));
        QString node;
        QVERIFY(WaitUntil([&] {
            node = HidrawNode(0x16C0, uint16_t(product), serial);
            return !node.isEmpty();
        }));
        QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle")});
        const QString info = UdevInfo(node);
        QVERIFY2(info.contains(QStringLiteral("uaccess")) == tagged, qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("veltrix-clock-sync.service")) == tagged,
                 qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("veltrix-clock-night.service")) == tagged,
                 qPrintable(info));
    }
};

QTEST_GUILESS_MAIN(TstKernelEnum)
#include "tst_kernelenum.moc"
