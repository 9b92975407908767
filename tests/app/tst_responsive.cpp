// The window against a clock that is slow to answer: it keeps handling its
// events, says that the clock keeps a request waiting, and the clock gets
// the user's changes in the order they were made.

#include "fixture.h"

#include "common/heartbeat.h"
#include "common/modalhelper.h"

#include "link/clockparams.h"

#include <QCursor>

#include <algorithm>

class TstResponsive : public QObject {
    Q_OBJECT

private slots:
    // Each transfer to the clock takes `lateMs`: a clock that answers late,
    // and one that hardly answers at all.
    void editsReachASlowClockInOrderWhileTheWindowRuns_data() {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("late") << 60;
        QTest::newRow("nearly silent") << 400;
    }
    void editsReachASlowClockInOrderWhileTheWindowRuns() {
        QFETCH(int, lateMs);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        clock->Received.clear();
        clock->LateMs = lateMs;

        THeartbeat heartbeat;
        bool busyShown = false;
        QTimer cursorWatch;
        QObject::connect(&cursorWatch, &QTimer::timeout, [&] {
            busyShown = busyShown || m.Main.cursor().shape() == Qt::BusyCursor;
        });
        cursorWatch.start(5);

        m.chkMirror->click();
        // A brightness dragged up while the clock is still busy with the
        // option write.
        for (int level = 50; level <= 80; level += 5)
            m.spinBright->setValue(level);
        // "Save to clock" can be pressed once the clock has taken a change.
        QTRY_VERIFY_WITH_TIMEOUT(m.ButSave->isEnabled(), 5000);
        m.ButSave->click();
        QVERIFY(f.Settle());
        cursorWatch.stop();

        qInfo("longest gap between two window events: %lld ms", heartbeat.LongestMs());
        QVERIFY2(heartbeat.LongestMs() < 100, qPrintable(QString::number(heartbeat.LongestMs())));
        // The save waited behind the writes for longer than a moment.
        QVERIFY(busyShown);
        QVERIFY(m.Main.cursor().shape() != Qt::BusyCursor);

        // In order: the option, the brightness (at least its last value),
        // then the save, with nothing of another field in between.
        std::vector<uint8_t> commands;
        for (const auto& frame : clock->Received)
            if (frame.Bytes[2] != CmdTimeRead) commands.push_back(frame.Bytes[2]);
        const auto writes = AppFixture::Writes(*clock);
        QVERIFY(writes.size() >= 2);
        QCOMPARE(writes.front().Address, int(EepAddr::clk_flags));
        for (std::size_t i = 1; i < writes.size(); ++i)
            QCOMPARE(writes[i].Address, int(EepAddr::normal_level));
        QCOMPARE(writes.back().Value, Bytes({80}));
        QCOMPARE(commands.back(), uint8_t(CmdEepSave));
        QCOMPARE(std::count(commands.begin(), commands.end(), uint8_t(CmdEepSave)), 1);
        QVERIFY(!m.ButSave->isEnabled());
        QCOMPARE(m.spinBright->value(), 80);
    }

    // While the slow clock still works through what the user did, the
    // window shows what the user set: a value typed before a colour is
    // picked stays in its field as the picker closes, and a panel opened
    // again at once starts from the colour just kept, so "Abort" there puts
    // that colour back, not the one before it.
    void windowShowsWhatTheUserSetBeforeTheClockAnswers() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        clock->LateMs = 50;

        m.spinRotation->setValue(12);
        modal::WhenShown([&](QWidget*) {
            m.TrackHue->setValue(4); // 0x0F -> 0x4F
            m.ButOk->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QCOMPARE(m.spinRotation->value(), 12);
        QCOMPARE(m.PanHourColor->text(), QString("4F"));

        modal::WhenShown([&](QWidget*) { m.ButAbort->click(); });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QVERIFY(f.Settle());
        QCOMPARE(m.spinRotation->value(), 12);
        QCOMPARE(m.PanHourColor->text(), QString("4F"));
        QCOMPARE(clock->Working[EepAddr::hour_col], uint8_t(0x4F));
        QCOMPARE(clock->Working[EepAddr::led_offset], uint8_t(42));
    }

    // "Yes" to the closing question: the window stays, painting, until the
    // slow clock has kept the changes, then closes.
    void closingWaitsForTheSaveWithoutFreezing() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        m.chkMirror->click();
        QTRY_VERIFY(m.ButSave->isEnabled());
        clock->LateMs = 200;
        f.AnswerWith = QStringLiteral("Yes");

        THeartbeat heartbeat;
        m.Main.close();
        QTRY_VERIFY_WITH_TIMEOUT(!m.Main.isVisible(), 10000);
        QCOMPARE(AppFixture::CountFrames(*clock, CmdEepSave), 1);
        QVERIFY(clock->Permanent[EepAddr::clk_flags] & ClkFlag::Mirror);
        QVERIFY2(heartbeat.LongestMs() < 100, qPrintable(QString::number(heartbeat.LongestMs())));
    }
};

QTEST_MAIN(TstResponsive)
#include "tst_responsive.moc"
