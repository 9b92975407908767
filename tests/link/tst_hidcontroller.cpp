// The controller's list and reservations, which every backend shares:
// device objects carry over between scans, live on while reserved and go
// once they are neither attached nor reserved.

#include "support/fakehid.h"

#include <QTest>

#include <climits>

namespace {

std::shared_ptr<TFakeNode> Node(const char* serial) {
    auto node = std::make_shared<TFakeNode>();
    node->Serial = serial;
    return node;
}

std::vector<THidDevice*> Scan(THidController& controller) {
    std::vector<THidDevice*> seen;
    controller.Enumerate([&](THidDevice& d, int index) {
        if (index != static_cast<int>(seen.size())) qFatal("index %d out of order", index);
        seen.push_back(&d);
        return true;
    });
    return seen;
}

std::weak_ptr<bool> Life(THidDevice* device) {
    return static_cast<TFakeDevice*>(device)->Alive;
}

} // namespace

class HidControllerTest : public QObject {
    Q_OBJECT
private slots:
    void checkOutByIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("found");
        QTest::newRow("first") << 0 << true;
        QTest::newRow("last") << 2 << true;
        QTest::newRow("one past the list") << 3 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("far out of range") << INT_MAX << false;
    }
    void checkOutByIndex() {
        QFETCH(int, index);
        QFETCH(bool, found);
        TFakeHidController controller;
        controller.Nodes = {Node("A"), Node("B"), Node("C")};
        const auto listed = Scan(controller);
        THidDevice* device = controller.CheckOutByIndex(index);
        QCOMPARE(device, found ? listed[index] : nullptr);
    }

    // Reservations and open handles hang on the objects: a rescan must keep
    // the object of every device still attached, wherever it moved.
    void objectsOfAttachedDevicesCarryOver() {
        TFakeHidController controller;
        auto a = Node("A"), b = Node("B"), c = Node("C");
        controller.Nodes = {a, b};
        const auto first = Scan(controller);
        controller.Nodes = {c, b, a};
        const auto second = Scan(controller);
        QCOMPARE(second[1], first[1]);
        QCOMPARE(second[2], first[0]);
        QVERIFY(second[0] != first[0] && second[0] != first[1]);
        QCOMPARE(static_cast<TFakeDevice*>(second[0])->Node, c);
    }

    // What becomes of a device object when its device is removed (or not),
    // reserved (or not), and checked in afterwards.
    void lifetime_data() {
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("aliveAfterScan");
        QTest::addColumn<bool>("aliveAfterCheckIn");
        QTest::addColumn<int>("closes");
        QTest::newRow("removed, not reserved: gone at the next scan")
            << false << true << false << false << 0;
        QTest::newRow("removed while reserved: lives until checked in")
            << true << true << true << false << 0;
        QTest::newRow("attached, reserved: checked in and closed")
            << true << false << true << true << 1;
        QTest::newRow("attached, not reserved: check-in ignored")
            << false << false << true << true << 0;
    }
    void lifetime() {
        QFETCH(bool, reserved);
        QFETCH(bool, removed);
        QFETCH(bool, aliveAfterScan);
        QFETCH(bool, aliveAfterCheckIn);
        QFETCH(int, closes);
        TFakeHidController controller;
        auto a = Node("A"), b = Node("B");
        controller.Nodes = {a, b};
        THidDevice* device = Scan(controller)[0];
        const auto life = Life(device);
        if (reserved) QCOMPARE(controller.CheckOutByIndex(0), device);

        if (removed) controller.Nodes = {b};
        Scan(controller);
        QCOMPARE(!life.expired(), aliveAfterScan);

        controller.CheckIn(device);
        QCOMPARE(!life.expired(), aliveAfterCheckIn);
        QCOMPARE(a->Closes, closes);
        // A second check-in of the same (possibly destroyed) object is harmless.
        controller.CheckIn(device);
        QCOMPARE(a->Closes, closes);
    }

    // The reservation is held by the object, not by its place in the list:
    // it survives a rescan that moves the device, and its removal after that.
    void reservationSurvivesRescans() {
        TFakeHidController controller;
        auto a = Node("A"), b = Node("B");
        controller.Nodes = {a, b};
        THidDevice* device = Scan(controller)[1];
        QCOMPARE(controller.CheckOutByIndex(1), device);
        const auto life = Life(device);
        controller.Nodes = {b};
        QCOMPARE(Scan(controller)[0], device);
        controller.Nodes = {a};
        Scan(controller);
        Scan(controller);
        QVERIFY(!life.expired());
        controller.CheckIn(device);
        QVERIFY(life.expired());
    }

    void enumerationStopsWhenTheHandlerSaysSo() {
        TFakeHidController controller;
        controller.Nodes = {Node("A"), Node("B"), Node("C")};
        int seen = 0;
        controller.Enumerate([&](THidDevice&, int) { return ++seen < 2; });
        QCOMPARE(seen, 2);
    }

    // Objects still reserved when the controller goes are released with it.
    void controllerReleasesEverythingItHolds() {
        std::weak_ptr<bool> listed, detached;
        {
            TFakeHidController controller;
            controller.Nodes = {Node("A"), Node("B")};
            const auto devices = Scan(controller);
            controller.CheckOutByIndex(0);
            controller.CheckOutByIndex(1);
            listed = Life(devices[0]);
            detached = Life(devices[1]);
            controller.Nodes.pop_back();
            Scan(controller);
            QVERIFY(!detached.expired());
        }
        QVERIFY(listed.expired());
        QVERIFY(detached.expired());
    }
};

QTEST_GUILESS_MAIN(HidControllerTest)
#include "tst_hidcontroller.moc"
