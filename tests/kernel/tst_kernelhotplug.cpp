// The main window on the real hidraw backend while clocks come and go
// through the kernel: udev's events reach the program, which lists and
// connects a clock plugged in while it runs, survives the clock vanishing
// while it polls the time, in the middle of an exchange and at the first
// request of its connection, connects a clock that comes back, and keeps
// painting while a clock does not answer.

#include "app/tmain.h"
#include "common/heartbeat.h"
#include "kernel/kernelrig.h"
#include "kernel/kernelwindow.h"
#include "link/clockproto.h"
#include "link/hidrawbackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const char Serial[] = "VX-HOTPLUG-1";

TUsbClockModel::Identity HotplugClock() {
    TUsbClockModel::Identity id;
    id.Serial = Serial;
    return id;
}

void ShowTuesday(TUsbClockModel& model) {
    model.WithClock([](TFaultyClock& c) {
        c.FixedTime = TSimClock::TimeBytes{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
    });
}

} // namespace

class TstKernelHotplug : public QObject {
    Q_OBJECT

    QTemporaryDir Home;
    std::unique_ptr<TMain> Main;
    QComboBox* cbHid = nullptr;
    QLineEdit* edHours = nullptr;
    int ProgramEnds = 0;
    // No step here may show a message. One that does would wait for a
    // click inside the test's event loop, so it ends the test at once.
    QTimer MessageWatch;

    QStringList Listed() const {
        QStringList out;
        for (int i = 0; i < cbHid->count(); ++i)
            out << cbHid->itemText(i);
        return out;
    }
    // Listed, chosen, its block read and its time shown.
    bool WaitConnected() {
        return WaitUntil([&] {
            return Listed() == QStringList{Serial} && Main->Connected() &&
                   edHours->text() == QLatin1String("09");
        });
    }
    bool WaitDisconnected() {
        return WaitUntil([&] {
            return Listed().isEmpty() && !Main->Connected() &&
                   edHours->text() == QLatin1String("---");
        });
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        const TMain::Environment env = WindowOnHidraw(Home.filePath("VELTRIX_Setup.ini"));
        Main = std::make_unique<TMain>(env);
        connect(Main.get(), &TMain::ProgramEnd, this, [this](int) { ++ProgramEnds; });
        cbHid = Main->findChild<QComboBox*>("cbHid");
        edHours = Main->findChild<QLineEdit*>("edHours");
        QVERIFY(cbHid && edHours);
        Main->show();
        MessageWatch.setInterval(50);
        connect(&MessageWatch, &QTimer::timeout, this, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
            qFatal("the main window shows a message: %s", qPrintable(texts.join(' ')));
        });
        MessageWatch.start();
    }

    void clockComesGoesAndComesBack() {
        // Started with no clock attached.
        QVERIFY(WaitUntil([&] { return Main->Connected() == false && Listed().isEmpty(); }));
        TUsbClockModel model(HotplugClock());
        ShowTuesday(model);
        QString error;

        // Plugged in while the program runs: listed, connected, polled.
        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY2(WaitConnected(), qPrintable(Listed().join(',') + " " + edHours->text()));
        const auto polls = [&] {
            return model.WithClock([](TFaultyClock& c) { return c.FramesOf(CmdTimeRead).size(); });
        };
        const std::size_t before = polls();
        QVERIFY(WaitUntil([&] { return polls() >= before + 2; }));

        // Pulled out between two time polls.
        model.Unplug();
        QVERIFY(WaitDisconnected());

        // Back again.
        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY(WaitConnected());

        // Gone in the middle of a time poll: the request went out, the
        // answer never comes.
        model.FailNext(TUsbClockModel::TTransfer::GetReport, TUsbClockModel::TFault::Disappear);
        QVERIFY(WaitDisconnected());
        QVERIFY(!model.IsPlugged());

        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY(WaitConnected());
        QVERIFY(Main->isVisible());
        QCOMPARE(ProgramEnds, 0);
        model.Unplug();
        QVERIFY(WaitDisconnected());
    }

    // A check box writes the option at once; "Save to clock" makes the
    // clock keep it.
    void optionWriteAndSaveToClock() {
        TUsbClockModel model(HotplugClock());
        ShowTuesday(model);
        QString error;
        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY(WaitConnected());
        auto* chkMirror = Main->findChild<QCheckBox*>("chkMirror");
        auto* butSave = Main->findChild<QPushButton*>("ButSave");
        QVERIFY(chkMirror && butSave);
        const bool mirrored = chkMirror->isChecked();
        QVERIFY(!butSave->isEnabled());

        chkMirror->click();
        const auto blocks = [&] {
            return model.WithClock(
                [](TFaultyClock& c) { return std::pair(c.Working, c.Permanent); });
        };
        const auto flags = [](const TSimClock::Block& b) { return b[EepAddr::clk_flags]; };
        // The write goes out from the session's thread; the window goes on.
        QVERIFY(WaitUntil([&] { return butSave->isEnabled(); }));
        auto [working, permanent] = blocks();
        QCOMPARE(bool(flags(working) & ClkFlag::Mirror), !mirrored);
        QCOMPARE(bool(flags(permanent) & ClkFlag::Mirror), mirrored);
        const auto writes =
            model.WithClock([](TFaultyClock& c) { return c.FramesOf(CmdEepWrite); });
        QCOMPARE(writes.size(), 1u);
        QCOMPARE(writes[0].Bytes[1], 6); // address and a 32-bit value
        QCOMPARE(writes[0].Bytes[3], EepAddr::clk_flags);
        QVERIFY(butSave->isEnabled());

        QTest::mouseClick(butSave, Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return !butSave->isEnabled(); }));
        std::tie(working, permanent) = blocks();
        QCOMPARE(bool(flags(permanent) & ClkFlag::Mirror), !mirrored);
        QCOMPARE(model.WithClock([](TFaultyClock& c) { return c.FramesOf(CmdEepSave).size(); }),
                 1u);
        QVERIFY(!butSave->isEnabled());
        model.Unplug();
        QVERIFY(WaitDisconnected());
    }

    // The cable is pulled as the connection's first request reaches the
    // clock: udev's notice of the removal comes after the failed transfer,
    // and the program takes the failure for the removal it is, not for an
    // unreadable block that would end it.
    void clockPulledAtTheConnectsFirstRequest() {
        TUsbClockModel model(HotplugClock());
        ShowTuesday(model);
        QString error;
        for (const auto transfer :
             {TUsbClockModel::TTransfer::SetReport, TUsbClockModel::TTransfer::GetReport}) {
            model.FailNext(transfer, TUsbClockModel::TFault::Disappear);
            QVERIFY2(model.Plug(&error), qPrintable(error));
            QVERIFY(WaitUntil([&] { return !model.IsPlugged(); }));
            QVERIFY(WaitDisconnected());
            QCOMPARE(ProgramEnds, 0);
            QVERIFY(Main->isVisible());
        }
        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY(WaitConnected());
        model.Unplug();
        QVERIFY(WaitDisconnected());
    }

    // A clock that stops answering holds up the kernel's transfer for its
    // whole control timeout (5 s). The window keeps handling its events
    // meanwhile, shows that the clock keeps a request waiting, and carries
    // the request out once the clock answers again.
    void silentClockNeverStopsTheWindow() {
        TUsbClockModel model(HotplugClock());
        ShowTuesday(model);
        QString error;
        QVERIFY2(model.Plug(&error), qPrintable(error));
        QVERIFY(WaitConnected());
        auto* chkMirror = Main->findChild<QCheckBox*>("chkMirror");
        QVERIFY(chkMirror);

        // The next answer the clock owes never comes in time: the poll that
        // asks for it waits out the kernel's timeout.
        model.FailNext(TUsbClockModel::TTransfer::GetReport, TUsbClockModel::TFault::Late, 6000);
        const auto writes = [&] {
            return model.WithClock([](TFaultyClock& c) { return c.FramesOf(CmdEepWrite).size(); });
        };
        const std::size_t writesBefore = writes();
        const int readsBefore = model.FeatureReads();
        QVERIFY(WaitUntil([&] { return model.FeatureReads() > readsBefore; }));
        THeartbeat heartbeat;
        chkMirror->click();
        QVERIFY(WaitUntil([&] { return Main->cursor().shape() == Qt::BusyCursor; }, 3000));
        QVERIFY(WaitUntil([&] { return writes() > writesBefore; }, 15000));
        QVERIFY(WaitUntil([&] { return Main->cursor().shape() != Qt::BusyCursor; }, 3000));
        heartbeat.Stop();
        const qint64 longestMs = heartbeat.LongestMs();
        qInfo("longest gap between two window events while the clock was silent: %lld ms",
              longestMs);
        QVERIFY2(longestMs < 100, qPrintable(QString::number(longestMs)));
        QCOMPARE(ProgramEnds, 0);
        // The clock keeps the change, so that pulling it loses nothing.
        auto* butSave = Main->findChild<QPushButton*>("ButSave");
        QVERIFY(butSave && butSave->isEnabled());
        butSave->click();
        QVERIFY(WaitUntil([&] { return !butSave->isEnabled(); }));
        model.Unplug();
        QVERIFY(WaitDisconnected());
    }
};

QTEST_MAIN(TstKernelHotplug)
#include "tst_kernelhotplug.moc"
