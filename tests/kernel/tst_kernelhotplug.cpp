// The main window on the real hidraw backend while clocks come and go
// through the kernel: udev's events reach the program, which lists and
// connects a clock plugged in while it runs, survives the clock vanishing
// while it polls the time and in the middle of an exchange, and connects a
// clock that comes back.

#include "app/tmain.h"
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
        std::tie(working, permanent) = blocks();
        QCOMPARE(bool(flags(permanent) & ClkFlag::Mirror), !mirrored);
        QCOMPARE(model.WithClock([](TFaultyClock& c) { return c.FramesOf(CmdEepSave).size(); }),
                 1u);
        QVERIFY(!butSave->isEnabled());
        model.Unplug();
        QVERIFY(WaitDisconnected());
    }
};

QTEST_MAIN(TstKernelHotplug)
#include "tst_kernelhotplug.moc"
