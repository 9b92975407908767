// The hidraw backend: how it reads hidapi's results, which interface of a
// clock it lists, and, against whatever this machine has attached, that it
// lists clocks only, survives every device it meets and reports changes
// through the event loop.

#include "link/comhid.h"
#include "link/hidrawbackend.h"

#include <QDir>
#include <QTest>

#include <climits>

namespace {

// The device tests prove nothing on a machine without HID devices.
bool AnyHidrawNode() {
    return !QDir("/dev").entryList({"hidraw*"}, QDir::System).isEmpty();
}

// "name usb kind report": the node's name, its USB device (- for none), a
// clock's ids (c) or another device's (o), and whether its descriptor
// declares the clock's report (+, -, ? when unreadable).
std::vector<THidrawNode> Nodes(const QStringList& lines) {
    std::vector<THidrawNode> nodes;
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        THidrawNode node;
        node.Path = f[0].toStdString();
        node.UsbDevice = f[1] == "-" ? std::string() : f[1].toStdString();
        const bool clock = f[2] == "c";
        node.Vendor = clock ? ClockVendor : 0x046D;
        node.Product = clock ? ClockProduct : 0xC52B;
        node.Version = clock ? ClockVersionFamily + 1 : 0x0111;
        if (f[3] != "?") node.ClockReport = f[3] == "+";
        nodes.push_back(node);
    }
    return nodes;
}

} // namespace

class TstHidraw : public QObject {
    Q_OBJECT

private slots:
    // The clock acts on whole frames only: anything short of the frame is a
    // failed transfer, like an error.
    void featureWriteComplete_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("complete");
        QTest::newRow("error") << -1 << false;
        QTest::newRow("nothing sent") << 0 << false;
        QTest::newRow("report id only") << 1 << false;
        QTest::newRow("one byte short") << 63 << false;
        QTest::newRow("the whole frame") << 64 << true;
        QTest::newRow("more than asked") << 65 << true;
        QTest::newRow("most negative") << INT_MIN << false;
    }
    void featureWriteComplete() {
        QFETCH(int, sent);
        QFETCH(bool, complete);
        QCOMPARE(FeatureWriteComplete(sent, 64), complete);
    }

    // The answer's data bytes lie anywhere in the report: a short one is a
    // failed transfer, never zeros taken for data.
    void featureReadComplete_data() {
        QTest::addColumn<int>("got");
        QTest::addColumn<bool>("complete");
        QTest::newRow("error") << -1 << false;
        QTest::newRow("code and echo only") << 2 << false;
        QTest::newRow("one byte short") << 63 << false;
        QTest::newRow("the whole report") << 64 << true;
    }
    void featureReadComplete() {
        QFETCH(int, got);
        QFETCH(bool, complete);
        QCOMPARE(FeatureReadComplete(got, 64), complete);
    }

    // One entry per clock, whatever interfaces it has besides; nothing of
    // another device is dropped.
    void keepsOneInterfacePerClock_data() {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("the clock's interface") << QStringList{"clk A c +"} << QStringList{"clk"};
        QTest::newRow("one interface, descriptor unreadable")
            << QStringList{"clk A c ?"} << QStringList{"clk"};
        QTest::newRow("one interface without the clock's report")
            << QStringList{"kbd A c -"} << QStringList{};
        QTest::newRow("keyboard, then the clock's")
            << QStringList{"kbd A c -", "clk A c +"} << QStringList{"clk"};
        QTest::newRow("the clock's, then keyboard")
            << QStringList{"clk A c +", "kbd A c -"} << QStringList{"clk"};
        QTest::newRow("keyboard and an unreadable one")
            << QStringList{"kbd A c -", "clk A c ?"} << QStringList{"clk"};
        QTest::newRow("unreadable beside the clock's")
            << QStringList{"odd A c ?", "clk A c +"} << QStringList{"clk"};
        QTest::newRow("two unreadable") << QStringList{"one A c ?", "two A c ?"} << QStringList{};
        QTest::newRow("two declaring it")
            << QStringList{"one A c +", "two A c +"} << QStringList{"one"};
        QTest::newRow("two composite clocks")
            << QStringList{"a-kbd A c -", "a-clk A c +", "b-kbd B c -", "b-clk B c +"}
            << QStringList{"a-clk", "b-clk"};
        QTest::newRow("other devices stay")
            << QStringList{"mouse M o ?", "kbd K o -", "clk A c +", "uhid - o ?"}
            << QStringList{"mouse", "kbd", "clk", "uhid"};
    }
    void keepsOneInterfacePerClock() {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, kept);
        std::vector<THidrawNode> list = Nodes(nodes);
        KeepClockInterfaces(list);
        QStringList names;
        for (const THidrawNode& node : list)
            names << QString::fromStdString(node.Path);
        QCOMPARE(names, kept);
    }

    void listsOnlyClocksAndReportsTheStartupNotice() {
        if (!AnyHidrawNode()) QSKIP("no hidraw device on this machine");
        int callbacks = 0;
        TComHid hid([] { return std::make_unique<THidrawController>(); });
        hid.SetOnEnum([&] { ++callbacks; });
        // The notice queued when the controller was made arrives from the event loop.
        const int before = callbacks;
        QTRY_COMPARE(callbacks, before + 1);
        for (const auto& entry : hid.DevList()) {
            QVERIFY(IsClock(entry.Device->VendorID(), entry.Device->ProductID(),
                            entry.Device->VersionNumber()));
            QVERIFY(!entry.Text.empty());
        }
        QCOMPARE(hid.Dev(), nullptr);
    }

    void enumeratingTwiceKeepsTheDeviceObjects() {
        if (!AnyHidrawNode()) QSKIP("no hidraw device on this machine");
        THidrawController controller;
        std::vector<const THidDevice*> first, second;
        controller.Enumerate([&](THidDevice& d, int) { return first.push_back(&d), true; });
        controller.Enumerate([&](THidDevice& d, int) { return second.push_back(&d), true; });
        QCOMPARE(second, first);
        // Stopping early is honoured.
        int seen = 0;
        controller.Enumerate([&](THidDevice&, int) { return ++seen, false; });
        QCOMPARE(seen, first.empty() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TstHidraw)
#include "tst_hidraw.moc"
