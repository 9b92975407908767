// The main window's clock list, connection, live time and time setting,
// against simulated clocks.

#include "fixture.h"

#include "dialogs/debugwindow.h"

#include "dialogs/msgbox.h"
#include "session/clocksession.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>
#include <utility>

// Answer frames are test data rows.
Q_DECLARE_METATYPE(TFrame)

namespace {

// Laid out as the clock answers a time read: seconds, minutes, hours, day, month, weekday, then
// the year with its low byte first, so 0xDF, 0x07 is 0x07DF, or 2015. Weekday 1 is Monday, which
// makes the 2 here Tuesday.
const std::array<uint8_t, 8> Tuesday13Jan2015_094107 = {7, 41, 9, 13, 1, 2, 0xDF, 0x07};

QStringList ListOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Starts from a complete default block and overwrites consecutive bytes from at on, so a test
// spoils just the field it is about. BlockWith(4, {12, 0}), for example, changes bytes 4 and 5 and
// leaves the signature and the size valid. The caller must keep at plus the number of bytes within
// the block.
TSimClock::Block BlockWith(int at, std::initializer_list<int> bytes) {
    auto block = TSimClock::DefaultBlock();
    for (int b : bytes)
        block[at++] = static_cast<uint8_t>(b);
    return block;
}

} // namespace

class TstConnection : public QObject {
    Q_OBJECT

private slots:
    // The program's own pace: the first scan 100 ms after the window shows,
    // then a time read every 200 ms.
    void startupAndPollKeepTheDesignIntervals() {
        AppFixture f;
        f.StartupDelayMs = TClockSession::Environment{}.StartupDelayMs;
        f.PollIntervalMs = TClockSession::Environment{}.PollIntervalMs;
        f.AttachClock("SIM0001");
        QVERIFY(f.Start());
        // The start-up delay is set once the session has taken the start.
        QVERIFY(f.Settle());
        QCOMPARE(f.Ui->Timer1->interval(), 100);
        QVERIFY(f.WaitConnected());
        QCOMPARE(f.Ui->Timer1->interval(), 200);
    }

    void noClockAtStartThenOneAttached() {
        AppFixture f;
        QVERIFY(f.Start());
        MainUi& m = *f.Ui;
        // Wait for the start-up and its device notices to settle: the
        // start-up tick has run once the empty list is shown.
        auto* hint = Child<QLabel>(&m.Main, "LabHint");
        QVERIFY(f.Settle());
        QTRY_VERIFY(hint->isVisible());
        QVERIFY(!m.Timer1->isActive());
        QVERIFY(StaysFor([&] { return m.cbHid->count() == 0; }, 300));
        QCOMPARE(m.edHours->text(), QString("---"));
        QVERIFY(!m.edHours->isEnabled());
        QVERIFY(m.LabDate->isHidden());
        QVERIFY(!m.ButClockSet->isEnabled());
        QVERIFY(m.PanHourColor->isHidden());
        QVERIFY(f.Messages.isEmpty());
        // An empty window says why it is empty.
        QVERIFY(hint->isVisible());
        QCOMPARE(
            hint->text(),
            QString("No VELTRIX clock attached\nPlease plug a VELTRIX clock into a USB port."));

        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = Tuesday13Jan2015_094107;
        QVERIFY(f.WaitConnected());
        QVERIFY(hint->isHidden());
        QCOMPARE(ListOf(m.cbHid), QStringList{"SIM0001"});
        QCOMPARE(m.edHours->text(), QString("09"));
        QCOMPARE(m.edMinutes->text(), QString("41"));
        QCOMPARE(m.edSeconds->text(), QString("07"));
        QCOMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        QVERIFY(m.LabDate->isVisible());
        QVERIFY(m.PanHourColor->isVisible());
        QVERIFY(!m.ButSave->isEnabled());
    }

    void startupReadsTheBlockAndPollsTheTime() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // The controller's own notice at start-up lists the clocks once more
        // after the first connection: the block is read again, which is
        // harmless.
        const auto reads = clock->FramesOf(0xA2);
        QVERIFY(reads.size() >= 2);
        // The second byte of a frame counts the payload bytes after the command, here three. The
        // two requests differ in the last one: first 0x08 bytes, then 0x28, which is 40, the
        // eep_size checked below. The size field is at bytes 6 and 7, so the first eight bytes are
        // enough to learn how much to read.
        QCOMPARE(FrameBytes(reads[0].Bytes, 0, 6), Bytes({0x03, 0x03, 0xA2, 0x00, 0x00, 0x08}));
        QCOMPARE(FrameBytes(reads[1].Bytes, 0, 6), Bytes({0x03, 0x03, 0xA2, 0x00, 0x00, 0x28}));
        QCOMPARE(TMainProbe(*f.Main).Block().eep_size, uint16_t(40));
        // The clock's working copy is compared, as that is what the program reads and edits; byte
        // 37 lies beyond the first eight bytes, so this also shows that the longer read arrived.
        QCOMPARE(TMainProbe(*f.Main).Block().normal_level, clock->Working[37]);
        // Polling goes on: time reads keep arriving.
        const int polls = AppFixture::CountFrames(*clock, 0xA0);
        // Two more reads are needed to show that the timer repeats; a single one might be the poll
        // already due.
        QTRY_VERIFY(AppFixture::CountFrames(*clock, 0xA0) >= polls + 2);
        const auto poll = clock->FramesOf(0xA0).back();
        QCOMPARE(FrameBytes(poll.Bytes, 0, 4), Bytes({0x03, 0x01, 0xA0, 0x01}));
        QCOMPARE(f.Main->windowTitle(), QString("VELTRIX Setup Tool v13.5"));
    }

    void savedSerialChoosesTheClock_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no saved serial: the first") << QString() << "ABC001";
        QTest::newRow("saved serial: that clock") << "ABC123"
                                                  << "ABC123";
        // The list keeps the clock's own spelling, so the expected text is in capitals although
        // the saved one is not.
        QTest::newRow("letter case ignored") << "abc123"
                                             << "ABC123";
        QTest::newRow("saved clock absent: the first") << "ZZZ999"
                                                       << "ABC001";
    }
    // The saved serial is only a preference: if it matches no attached clock, the first in the
    // list is connected, without a failure.
    void savedSerialChoosesTheClock() {
        QFETCH(QString, saved);
        QFETCH(QString, chosen);
        AppFixture f;
        auto first = f.AttachClock("ABC001");
        auto second = f.AttachClock("ABC123");
        QVERIFY(f.StartConnected(saved));
        QCOMPARE(ListOf(f.Ui->cbHid), (QStringList{"ABC001", "ABC123"}));
        QCOMPARE(f.Ui->cbHid->currentText(), chosen);
        // Only the chosen clock is polled.
        auto& polled = chosen == "ABC001" ? *first : *second;
        auto& idle = chosen == "ABC001" ? *second : *first;
        // Wait until polling runs before looking at the idle clock; its count of zero would mean
        // nothing earlier.
        QTRY_VERIFY(AppFixture::CountFrames(polled, 0xA0) > 0);
        QCOMPARE(AppFixture::CountFrames(idle, 0xA0), 0);
    }

    void userPicksAnotherClock() {
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = f.AttachClock("SIM0002");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;

        // Picking the clock already shown does nothing.
        const int readsBefore = AppFixture::CountFrames(*first, 0xA2);
        emit m.cbHid->activated(m.cbHid->currentIndex());
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*first, 0xA2), readsBefore);

        m.cbHid->setCurrentIndex(1);
        emit m.cbHid->activated(m.cbHid->currentIndex());
        QVERIFY(f.Settle());
        QVERIFY(f.WaitConnected());
        QCOMPARE(AppFixture::CountFrames(*second, 0xA2), 2);
        const int firstPolls = AppFixture::CountFrames(*first, 0xA0);
        QTRY_VERIFY(AppFixture::CountFrames(*second, 0xA0) >= 2);
        QCOMPARE(AppFixture::CountFrames(*first, 0xA0), firstPolls);
    }

    void deviceChangeWhileConnectedConnectsAgain() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        const int reads = AppFixture::CountFrames(*clock, 0xA2);

        // A device that is no clock still causes a device notice, and the program answers a notice
        // by connecting the shown clock again.
        f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
        // Exactly two further reads: one notice leads to one new connection.
        QTRY_COMPARE(AppFixture::CountFrames(*clock, 0xA2), reads + 2);
        QVERIFY(f.WaitConnected());
        QCOMPARE(m.cbHid->currentText(), QString("SIM0001"));
        // Reading the block again sets the controls again, and that must not leave a mark as if
        // the user had edited them.
        QVERIFY(!TMainProbe(m.Main).Changed());
        QVERIFY(!m.ButSave->isEnabled());
        const int polls = AppFixture::CountFrames(*clock, 0xA0);
        QTRY_VERIFY(AppFixture::CountFrames(*clock, 0xA0) > polls);
    }

    void removingTheClockClearsTheViewOrConnectsAnother() {
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = f.AttachClock("SIM0002");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;

        f.Bus.Remove(first);
        QTRY_COMPARE(ListOf(m.cbHid), QStringList{"SIM0002"});
        QVERIFY(f.WaitConnected());
        // The second clock has not been polled before, so any time read on it shows that polling
        // moved over to it.
        QTRY_VERIFY(AppFixture::CountFrames(*second, 0xA0) > 0);

        f.Bus.Remove(second);
        QTRY_COMPARE(m.cbHid->count(), 0);
        QCOMPARE(m.edHours->text(), QString("---"));
        QVERIFY(!m.ButClockSet->isEnabled());
        QVERIFY(!m.Timer1->isActive());
        // Nothing was changed on either clock, so their removal is no loss and is not reported.
        // The next test covers the case with changes.
        QVERIFY(f.Messages.isEmpty());
        QVERIFY(Child<QLabel>(&m.Main, "LabHint")->isVisible());
    }

    // Unsaved changes live in the clock's working copy: a clock pulled out
    // takes them along. Told once; then there is nothing to save or to ask.
    void unpluggedClockWithChangesIsToldOnce_data() {
        QTest::addColumn<bool>("otherStays");
        QTest::newRow("last clock") << false;
        QTest::newRow("another clock stays") << true;
    }
    void unpluggedClockWithChangesIsToldOnce() {
        QFETCH(bool, otherStays);
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = otherStays ? f.AttachClock("SIM0002") : nullptr;
        QVERIFY(f.StartConnected("SIM0001"));
        MainUi& m = *f.Ui;
        m.chkMirror->click();
        QVERIFY(f.Settle());
        QVERIFY(m.ButSave->isEnabled());

        f.Bus.Remove(first);
        QTRY_COMPARE(f.Messages.size(), 1);
        QCOMPARE(
            f.Messages[0],
            QString(
                "The VELTRIX clock SIM0001 was unplugged before its changes were saved to it."));
        if (otherStays) {
            QVERIFY(f.WaitConnected());
            QCOMPARE(m.cbHid->currentText(), QString("SIM0002"));
        }
        QVERIFY(!TMainProbe(m.Main).Changed());
        QVERIFY(!m.ButSave->isEnabled());
        f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
        QVERIFY(StaysFor([&] { return f.Messages.size() == 1; }, 200));
        // Nothing left to save: closing asks nothing and saves nothing.
        QVERIFY(m.Main.close());
        QCOMPARE(f.Messages.size(), 1);
        if (second) QCOMPARE(AppFixture::CountFrames(*second, 0xA4), 0);
    }

    // A change of other devices reads the shown clock's block again; the
    // clock still holds the unsaved changes, so the mark stays.
    void deviceChangeElsewhereKeepsTheChangedMark_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another clock replugged") << "clock";
        QTest::newRow("a mouse plugged in") << "mouse";
        QTest::newRow("the preferred clock comes back") << "preferred";
    }
    void deviceChangeElsewhereKeepsTheChangedMark() {
        QFETCH(QString, change);
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = f.AttachClock("SIM0002");
        if (change == "preferred") f.Bus.Remove(first);
        QVERIFY(f.StartConnected(change == "preferred" ? "SIM0001" : "SIM0002"));
        MainUi& m = *f.Ui;
        QCOMPARE(m.cbHid->currentText(), QString("SIM0002"));
        m.chkMirror->click();
        QVERIFY(f.Settle());
        QVERIFY(m.ButSave->isEnabled());
        const int reads = AppFixture::CountFrames(*second, 0xA2);

        if (change == "clock") {
            f.Bus.Remove(first);
            QTRY_COMPARE(m.cbHid->count(), 1);
            f.Bus.Attach(first);
        } else if (change == "mouse") {
            f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
        } else {
            f.Bus.Attach(first);
        }
        QTRY_COMPARE(m.cbHid->count(), 2);
        QTRY_VERIFY(AppFixture::CountFrames(*second, 0xA2) > reads);
        QVERIFY(f.WaitConnected());
        QCOMPARE(m.cbHid->currentText(), QString("SIM0002"));
        QVERIFY(m.chkMirror->isChecked());
        QVERIFY(TMainProbe(m.Main).Changed());
        QVERIFY(m.ButSave->isEnabled());
        QVERIFY(f.Messages.isEmpty());

        // The closing question still asks, and "Yes" saves to that clock;
        // the window closes once the clock has kept the changes.
        f.AnswerWith = "Yes";
        QSignalSpy closed(f.Main.get(), &TMain::Closed);
        m.Main.close();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!m.Main.isVisible());
        QCOMPARE(f.Messages, QStringList{"Parameters changed\nDo you want to save data to clock?"});
        QCOMPARE(second->Permanent[8] & 0x08, 0x08);
        QCOMPARE(AppFixture::CountFrames(*first, 0xA4), 0);
    }

    // A clock whose node this user may not open: the window stays, names the
    // clock, the rule and the command, and connects once access is granted.
    void clockWithoutAccessIsExplainedAndConnectsWhenGranted() {
        AppFixture f;
        f.GuardAccess = true;
        // Access is refused before the clock is attached, so the very first attempt to open it
        // fails.
        f.Access.Denied << "SIM0001";
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.Start());
        MainUi& m = *f.Ui;
        auto* hint = Child<QLabel>(&m.Main, "LabHint");
        // The text is part of the wait because the same label also carries the message for an
        // empty list.
        QTRY_VERIFY(hint->isVisible() && hint->text().startsWith("No access"));
        QCOMPARE(hint->text(),
                 QString("No access to the VELTRIX clock SIM0001 (/dev/hidraw0): the udev rule "
                         "70-veltrix-clock.rules is not installed. Install it with:\n"
                         "sudo install -m 644 resources/70-veltrix-clock.rules /etc/udev/rules.d/\n"
                         "sudo udevadm control --reload\n"
                         "sudo udevadm trigger --subsystem-match=hidraw\n"
                         "The clock connects as soon as access is granted."));
        QVERIFY(StaysFor([&] { return f.ProgramEnds == 0 && f.Messages.isEmpty(); }, 200));
        QVERIFY(m.Main.isVisible());
        // A clock that cannot be opened is still listed, so the user sees that it was found.
        QCOMPARE(m.cbHid->currentText(), QString("SIM0001"));
        QVERIFY(!m.Main.Connected());
        // No frame may reach a clock whose node was not opened.
        QVERIFY(clock->Received.empty());

        // Granting access alone must lead to a connection, with the clock neither replugged nor
        // picked again.
        f.Access.Grant("SIM0001");
        QVERIFY(f.WaitConnected());
        QVERIFY(hint->isHidden());
        QCOMPARE(AppFixture::CountFrames(*clock, 0xA2), 2); // one connection: header and rest
        QVERIFY(f.Messages.isEmpty());
        QCOMPARE(f.ProgramEnds, 0);
    }

    void unreadableBlockEndsTheProgramAfterOneMessage_data() {
        QTest::addColumn<TSimClock::Block>("block");
        // A code of -1 leaves the clock answering normally, so the block alone causes the error; 0
        // or more is forced as the clock's answer.
        QTest::addColumn<int>("forceCode");
        QTest::addColumn<QString>("message");
        const auto normal = TSimClock::DefaultBlock();
        // The version is at bytes 4 and 5, low byte first, and the message names the tool for the
        // version found: 12 in the block gives v12.x.
        QTest::newRow("version 12")
            << BlockWith(4, {12, 0}) << -1 << "EEPROM version doesn't match\nPlease use tool v12.x";
        QTest::newRow("version 14")
            << BlockWith(4, {14, 0}) << -1 << "EEPROM version doesn't match\nPlease use tool v14.x";
        QTest::newRow("wrong signature")
            << BlockWith(0, {'E', 'L', '1', '8'}) << -1 << "EEPROM signature wrong";
        QTest::newRow("clock refuses the read") << normal << 0xC4 << "PARAMETER READ ERROR";
        // The block has 40 bytes, so 41 is the smallest size that must be refused. It is reported
        // like a failed read.
        QTest::newRow("size beyond the block")
            << BlockWith(6, {41, 0}) << -1 << "PARAMETER READ ERROR";
    }
    void unreadableBlockEndsTheProgramAfterOneMessage() {
        QFETCH(TSimClock::Block, block);
        QFETCH(int, forceCode);
        QFETCH(QString, message);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->SetBlock(block);
        if (forceCode >= 0) clock->ForceCode = static_cast<uint8_t>(forceCode);
        QVERIFY(f.Start());
        // The fixture counts requests to end the program, so the test can go on and check that
        // there is exactly one.
        QTRY_COMPARE(f.ProgramEnds, 1);
        // Device notices arriving meanwhile change nothing any more.
        f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
        QVERIFY(StaysFor([&] { return f.Messages.size() == 1 && f.ProgramEnds == 1; }, 300));
        QCOMPARE(f.Messages, QStringList{message});
        QVERIFY(!f.Ui->Timer1->isActive());
        // The time is polled only after the block has been accepted.
        QCOMPARE(AppFixture::CountFrames(*clock, 0xA0), 0);
    }

    void dateLine_data() {
        QTest::addColumn<int>("dow");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Monday") << 1 << "Monday, 13.01.2015";
        QTest::newRow("Sunday") << 7 << "Sunday, 13.01.2015";
        // Weekdays outside 1 to 7 have no name; the comma and the date are shown all the same.
        QTest::newRow("weekday 0") << 0 << ", 13.01.2015";
        QTest::newRow("weekday 8") << 8 << ", 13.01.2015";
    }
    void dateLine() {
        QFETCH(int, dow);
        QFETCH(QString, shown);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        // A copy, so the shared constant stays as it is; index 5 is the weekday. The date is left
        // alone, which shows that the name comes from the clock's byte and is not worked out from
        // the date.
        auto time = Tuesday13Jan2015_094107;
        time[5] = static_cast<uint8_t>(dow);
        clock->FixedTime = time;
        QVERIFY(f.StartConnected());
        QTRY_COMPARE(f.Ui->LabDate->text(), shown);
    }

    void doubleClickSwitchesBetweenClockDateAndPcTime() {
        AppFixture f;
        f.AttachClock("SIM0001")->FixedTime = Tuesday13Jan2015_094107;
        f.PcClock.Set(QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7)));
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QTRY_COMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        QTest::mouseDClick(m.LabDate, Qt::LeftButton);
        QTRY_COMPARE(m.LabDate->text(), QString("PC = 09:41:07"));
        QTest::mouseDClick(m.LabDate, Qt::LeftButton);
        QTRY_COMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
    }

    // The keyboard's way to the double click: Tab reaches the date line
    // after "Set clock", and Space or Enter switches it, as does a screen
    // reader's press; a single click of the mouse still does not.
    void keyboardSwitchesBetweenClockDateAndPcTime_data() {
        QTest::addColumn<int>("key"); // 0: a screen reader's press
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("screen reader") << 0;
    }
    void keyboardSwitchesBetweenClockDateAndPcTime() {
        QFETCH(int, key);
        AppFixture f;
        f.AttachClock("SIM0001")->FixedTime = Tuesday13Jan2015_094107;
        f.PcClock.Set(QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7)));
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QVERIFY(QTest::qWaitForWindowActive(&m.Main));
        QTRY_COMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        QTest::mouseClick(m.LabDate, Qt::LeftButton);
        m.ButClockSet->setFocus();
        QTest::keyClick(m.ButClockSet, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.LabDate));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(m.LabDate);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::Button);
        QCOMPARE(reader->text(QAccessible::Name), QString("Tuesday, 13.01.2015"));
        QCOMPARE(reader->text(QAccessible::Description),
                 QString("Switches between the clock's date and the PC's time"));
        const auto press = [&] {
            if (key)
                QTest::keyClick(m.LabDate, Qt::Key(key),
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            else
                reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        press();
        QTRY_COMPARE(m.LabDate->text(), QString("PC = 09:41:07"));
        press();
        QTRY_COMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
    }

    void setClockSendsTheNextSecondAtItsEdge_data() {
        QTest::addColumn<QDateTime>("pressedAt");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("12:00:00.300 sends 12:00:01")
            << QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 300))
            << Bytes({0x13, 0x41, 0x15, 0x00, 0x01, 0x00, 0x12, 0x00});
        // The second that starts is the first of a new day: the date follows it.
        QTest::newRow("last second of Saturday sends Sunday")
            << QDateTime(QDate(2015, 2, 28), QTime(23, 59, 59, 900))
            << Bytes({0x01, 0x03, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00});
    }
    void setClockSendsTheNextSecondAtItsEdge() {
        QFETCH(QDateTime, pressedAt);
        QFETCH(QByteArray, payload);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        f.PcClock.Set(pressedAt);
        f.PcClock.StepMs = 50;

        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        const auto sets = clock->FramesOf(0xA1);
        QCOMPARE(sets.size(), std::size_t(1));
        QCOMPARE(FrameBytes(sets[0].Bytes, 0, 3), Bytes({0x03, 0x08, 0xA1}));
        QCOMPARE(FrameBytes(sets[0].Bytes, 3, 8), payload);
        QVERIFY(f.Messages.isEmpty());
        QVERIFY(m.ButClockSet->isEnabled());
        // A poll under way shows the timer off for its moment.
        QTRY_VERIFY(m.Timer1->isActive());
    }

    void setClockWithTheRealPcClockSetsTheSimulatedClock() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // The fixture's PC clock stands still; let this one run.
        f.PcClock.StepMs = 1;
        QTest::mouseClick(f.Ui->ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clock, 0xA1), 1);
        QVERIFY(f.Messages.isEmpty());
    }

    void failedSettingShowsTheStatusAndPollingResumes() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        f.PcClock.StepMs = 100;
        // The clock refuses the setting, and only that: the poll is off
        // while the wait for the second runs, so the setting is the next
        // command the clock gets.
        bool refused = false;
        f.PcClock.OnSleep = [&] {
            if (std::exchange(refused, true)) return;
            clock->ScriptedAnswers = {AnswerFrame(0xC4, CmdTimeSet)};
        };
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QVERIFY(refused);
        QCOMPARE(AppFixture::CountFrames(*clock, CmdTimeSet), 1);
        QCOMPARE(f.Messages, QStringList{"CAN'T SET TIME + DATE 000080C4"});
        QVERIFY(m.ButClockSet->isEnabled());
        const int polls = AppFixture::CountFrames(*clock, CmdTimeRead);
        QTRY_VERIFY(AppFixture::CountFrames(*clock, CmdTimeRead) > polls);
        QTRY_VERIFY(m.Timer1->isActive());
    }

    void failedPollStopsPollingUntilSetClock() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = Tuesday13Jan2015_094107;
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QTRY_COMPARE(m.edSeconds->text(), QString("07"));

        clock->ForceCode = 0xC0;
        QVERIFY(PollStopsAfter(m, *clock, AppFixture::CountFrames(*clock, CmdTimeRead)));
        const int polls = AppFixture::CountFrames(*clock, CmdTimeRead);
        QCOMPARE(m.edSeconds->text(), QString("07")); // the last time stays
        QVERIFY(m.ButClockSet->isEnabled());
        QVERIFY(f.Messages.isEmpty());

        clock->ForceCode.reset();
        f.PcClock.StepMs = 100;
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clock, CmdTimeSet), 1);
        QTRY_VERIFY(AppFixture::CountFrames(*clock, CmdTimeRead) > polls);
        QTRY_VERIFY(m.Timer1->isActive());
    }

    void clockUnpluggedDuringSetClockWaitReportsCommunicationError() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        // The clock is gone before the PC's second ends: the setting asked
        // for fails and is told, and the removal empties the list.
        f.PcClock.Set(QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 0)));
        f.PcClock.StepMs = 1;
        f.Bus.Remove(clock);
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        QTRY_COMPARE(f.Messages, QStringList{"CAN'T SET TIME + DATE 0000E000"});
        QTRY_COMPARE(m.cbHid->count(), 0);
        QVERIFY(!m.ButClockSet->isEnabled());
        QVERIFY(!m.Timer1->isActive());
    }

    // The chosen clock is pulled out while "Set clock" waits for the second's
    // edge: the time the user asked for goes to that clock or to none, never
    // to the clock the window shows next, which the user did not choose.
    void clockPulledDuringSetClockWaitSetsNoOtherClock_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("first of two") << "SIM0001"
                                      << "SIM0002";
        QTest::newRow("second of two") << "SIM0002"
                                       << "SIM0001";
    }
    void clockPulledDuringSetClockWaitSetsNoOtherClock() {
        QFETCH(QString, chosen);
        QFETCH(QString, remaining);
        AppFixture f;
        std::map<QString, std::shared_ptr<TFaultyClock>> clocks;
        clocks.emplace("SIM0001", f.AttachClock("SIM0001"));
        clocks.emplace("SIM0002", f.AttachClock("SIM0002"));
        QVERIFY(f.StartConnected(chosen));
        MainUi& m = *f.Ui;
        QCOMPARE(m.cbHid->currentText(), chosen);
        f.PcClock.Set(QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 300)));
        f.PcClock.StepMs = 1;
        bool pulled = false;
        f.PcClock.OnSleep = [&] {
            if (std::exchange(pulled, true)) return;
            f.Bus.Remove(clocks.at(chosen));
            // The removal is noticed and the list rebuilt before the edge.
            QCoreApplication::processEvents();
        };
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QVERIFY(pulled);
        QTRY_COMPARE(ListOf(m.cbHid), QStringList{remaining});
        QVERIFY(f.WaitConnected());
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clocks.at(remaining), CmdTimeSet), 0);
        QCOMPARE(AppFixture::CountFrames(*clocks.at(chosen), CmdTimeSet), 0);
        // The setting the user asked for failed, and is told.
        QTRY_COMPARE(f.Messages, QStringList{"CAN'T SET TIME + DATE 0000E000"});
        QTRY_VERIFY(m.ButClockSet->isEnabled());
    }

    // A time answer of fewer than 8 bytes, or one with a time no clock
    // shows, is a failed read: the window neither shows what an earlier
    // answer left in the buffer, nor zeros, nor the odd values; the time
    // shown last stays and the poll stops.
    void oddTimeAnswerIsAFailedRead_data() {
        QTest::addColumn<TFrame>("answer");
        const auto time = [](std::initializer_list<uint8_t> bytes) {
            return AnswerFrame(8, CmdTimeRead, bytes);
        };
        QTest::newRow("4 of 8 bytes") << AnswerFrame(4, CmdTimeRead, {5, 12, 18, 20});
        QTest::newRow("second 60") << time({60, 12, 18, 20, 3, 5, 0xE7, 0x07});
        QTest::newRow("minute 60") << time({5, 60, 18, 20, 3, 5, 0xE7, 0x07});
        QTest::newRow("hour 24") << time({5, 12, 24, 20, 3, 5, 0xE7, 0x07});
        QTest::newRow("day 0") << time({5, 12, 18, 0, 3, 5, 0xE7, 0x07});
        QTest::newRow("day 32") << time({5, 12, 18, 32, 3, 5, 0xE7, 0x07});
        QTest::newRow("month 0") << time({5, 12, 18, 20, 0, 5, 0xE7, 0x07});
        QTest::newRow("month 13") << time({5, 12, 18, 20, 13, 5, 0xE7, 0x07});
        QTest::newRow("year 1999") << time({5, 12, 18, 20, 3, 5, 0xCF, 0x07});
        QTest::newRow("year 2200") << time({5, 12, 18, 20, 3, 5, 0x98, 0x08});
    }
    void oddTimeAnswerIsAFailedRead() {
        QFETCH(TFrame, answer);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = Tuesday13Jan2015_094107;
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QTRY_COMPARE(m.edSeconds->text(), QString("07"));
        // The answer to the next command: the poll's, which runs on its own.
        const int polls = AppFixture::CountFrames(*clock, CmdTimeRead);
        clock->ScriptedAnswers = {answer};
        QVERIFY(PollStopsAfter(m, *clock, polls));
        QVERIFY(clock->ScriptedAnswers.empty());
        QCOMPARE(m.edHours->text(), QString("09"));
        QCOMPARE(m.edMinutes->text(), QString("41"));
        QCOMPARE(m.edSeconds->text(), QString("07"));
        QCOMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        QVERIFY(m.ButClockSet->isEnabled());
        QVERIFY(f.Messages.isEmpty());
    }

    // Clocks pulled out while they are being connected are removals: no
    // message, and the program goes on.
    void clocksRemovedWhileConnectingEndNothing_data() {
        QTest::addColumn<int>("scenario");
        QTest::newRow("user picks a clock while every clock is removed") << 0;
        QTest::newRow("clock unplugged while it is reconnected") << 1;
        QTest::newRow("storm of attach and remove events") << 2;
    }
    void clocksRemovedWhileConnectingEndNothing() {
        QFETCH(int, scenario);
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = f.AttachClock("SIM0002");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        if (scenario == 0) {
            m.cbHid->setCurrentIndex(1);
            f.Bus.RemoveAll();
            emit m.cbHid->activated(m.cbHid->currentIndex());
            QTRY_COMPARE(m.cbHid->count(), 0);
        } else if (scenario == 1) {
            // A mouse plugged in reconnects the clock; the clock goes while
            // the view is being cleared.
            f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
            QTimer::singleShot(0, [&] { f.Bus.Remove(first); });
            QTRY_COMPARE(ListOf(m.cbHid), QStringList{"SIM0002"});
        } else {
            auto mouse = TSimBus::MakeOtherDevice("MOUSE");
            for (int i = 0; i < 500; ++i) {
                f.Bus.Attach(mouse);
                if (i % 3 == 0) f.Bus.Remove(first);
                QCoreApplication::processEvents();
                f.Bus.Remove(mouse);
                if (i % 3 == 0) f.Bus.Attach(first);
                if (i % 7 == 0) QCoreApplication::processEvents();
            }
            // The other clock goes last, so that the list shows when the
            // session has come through the storm.
            f.Bus.Remove(second);
            QTRY_VERIFY(f.ProgramEnds > 0 || ListOf(m.cbHid) == QStringList{"SIM0001"});
            QCOMPARE(f.Messages, QStringList());
        }
        // Either way ends the wait at once; an empty list has no connect to wait for.
        QTRY_VERIFY(m.cbHid->count() == 0 || (f.Main->Connected() && m.edHours->text() != "---"));
        QCOMPARE(f.ProgramEnds, 0);
        QCOMPARE(f.Messages, QStringList());
    }

    // A device change during the wait for the next second reconnects the
    // clock, but "Set clock" stays off and the poll stays stopped until the
    // time is sent, once.
    void setClockRunsOnceThroughADeviceChange() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        f.PcClock.Set(QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 300)));
        f.PcClock.StepMs = 1;
        bool changed = false;
        bool buttonOffThroughout = true;
        bool pollOffThroughout = true;
        f.PcClock.OnSleep = [&] {
            if (!changed) {
                changed = true;
                f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
                QCoreApplication::processEvents();
            }
            buttonOffThroughout = buttonOffThroughout && !m.ButClockSet->isEnabled();
            pollOffThroughout = pollOffThroughout && !m.Timer1->isActive();
            m.ButClockSet->click(); // a second press must do nothing
        };
        const int reads = AppFixture::CountFrames(*clock, CmdEepRead);
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QVERIFY(changed);
        QVERIFY(buttonOffThroughout);
        QVERIFY(pollOffThroughout);
        // The device change is the session's next step: the clock is read anew.
        QTRY_VERIFY(AppFixture::CountFrames(*clock, CmdEepRead) >= reads + 2);
        QVERIFY(f.WaitConnected());
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clock, CmdTimeSet), 1);
        QTRY_VERIFY(m.ButClockSet->isEnabled());
        QTRY_VERIFY(m.Timer1->isActive());
    }

    // The window opens in the middle of the desktop; the message box has the
    // small frame of a tool window, like the colour picker.
    void windowCentredAndMessageBoxAToolWindow() {
        AppFixture f;
        QVERIFY(f.Start());
        const QRect desktop = f.Main->screen()->availableGeometry();
        const QPoint offset = f.Main->frameGeometry().center() - desktop.center();
        // Centres are rounded to whole pixels, so a small offset is allowed.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QString("off by %1,%2").arg(offset.x()).arg(offset.y())));
        // The window type shares its value with hint flags; the mask leaves the type alone for the
        // comparison.
        QCOMPARE(f.Ui->MsgBox->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }

    // A user who opens the debug log sees why the clock stopped answering.
    void failedExchangesReachTheDebugLog() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        clock->ForceCode = 0xC4;
        // The failed poll stops polling: one failure, one line.
        QVERIFY(PollStopsAfter(*f.Ui, *clock, AppFixture::CountFrames(*clock, CmdTimeRead)));
        const QStringList lines = f.Main->DebugWindow().Lines();
        QVERIFY2(lines.filter("Exchange failed: 0x80C4").size() == 1, qPrintable(lines.join('\n')));
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TstConnection)
#include "tst_connection.moc"
