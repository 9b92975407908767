// The hidraw backend against whatever this machine has attached: it must
// list clocks only, survive every device it meets, and report changes
// through the event loop.


#include "link/comhid.h"
#include "link/hidrawbackend.h"

#include <QTest>

class TstHidraw : public QObject {
    Q_OBJECT

private slots:
    void listsOnlyClocksAndReportsTheStartupNotice() {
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
