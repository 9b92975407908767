// Editing the clock's parameters in the main window: what the user sees and
// the writes that reach the simulated clock.

#include "common/modalhelper.h"
#include "fixture.h"

#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "link/factoryblock.h"
#include "model/clockview.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cstring>

namespace {

using Block = TSimClock::Block;

// Builds the default block with some bytes replaced, given as {offset, value}. Values are cut to
// their low 8 bits, and a later pair for the same offset wins.
Block DefaultWith(std::initializer_list<std::pair<int, int>> bytes) {
    Block block = TSimClock::DefaultBlock();
    for (auto [at, value] : bytes)
        block[at] = static_cast<uint8_t>(value);
    return block;
}

// A connected main window whose clock carries `block`.
struct Connected {
    // The order matters. The block must be in the clock before the window connects and reads it,
    // and the record of received frames is cleared last, so writes() returns only what the test
    // itself caused.
    explicit Connected(const Block& block = TSimClock::DefaultBlock()) {
        clock = f.AttachClock("SIM0001");
        clock->SetBlock(block);
        Ready = f.StartConnected();
        clock->Received.clear();
    }
    MainUi& m() { return *f.Ui; }
    std::vector<EepWriteFrame> writes() const { return AppFixture::Writes(*clock); }

    AppFixture f;
    std::shared_ptr<TFaultyClock> clock;
    // Whether the window came up connected; each test checks it first.
    bool Ready = false;
};

QColor PanelColor(const QWidget* panel) {
    return panel->palette().color(QPalette::Window);
}

// Inside a modal dialog's callback a failed QVERIFY would return before the
// dialog is answered and leave the test hanging in its exec(): the callback
// keeps whether every wait worked, and the test checks it once it is closed.
struct TSettledWhileOpen {
    AppFixture& F;
    bool Ok = true;
    void operator()() { Ok = F.Settle() && Ok; }
};

// Types `text` into a spin box and confirms it, as a user does.
void TypeInto(QAbstractSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

} // namespace

class TstConfig : public QObject {
    Q_OBJECT

private slots:
    void showingABlockWritesNothing_data() {
        QTest::addColumn<Block>("block");
        QTest::newRow("default") << TSimClock::DefaultBlock();
        // 47 lies off the 5-step brightness grid, 59 is rotation 29, and bytes 0xE8 0x03 are 1000
        // hundredths, the 10 s limit. Rounding or a limit in a control must not turn into a write.
        QTest::newRow("all flags, sensor off, odd brightness")
            << DefaultWith({{8, 0x7E}, {37, 47}, {25, 59}, {30, 0xE8}, {31, 0x03}});
        // Values beyond the controls' ranges are shown clamped, never written.
        QTest::newRow("out of range")
            << DefaultWith({{25, 200}, {37, 250}, {30, 0xFF}, {31, 0xFF}, {15, 0x01}, {19, 0x02}});
    }
    void showingABlockWritesNothing() {
        QFETCH(Block, block);
        Connected c(block);
        QVERIFY(c.Ready);
        // Filling the controls a second time would expose a control whose change signal is
        // mistaken for user input.
        TMainProbe(c.m().Main).ShowParameters();
        // Waiting 200 ms also catches a write that is sent later from the event loop.
        QVERIFY(StaysFor([&] { return c.writes().empty(); }, 200));
        QVERIFY(!c.m().ButSave->isEnabled());
        QVERIFY(!TMainProbe(c.m().Main).Changed());
    }

    // A clock that reports a block shorter than the record: the controls of
    // the fields it did not send stay hidden, and nothing is written.
    void shortBlockShowsOnlyWhatWasSent_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("shown");
        // The names in these lists keep the order of the list in the test slot, because the
        // comparison of string lists depends on order.
        const QStringList flags{"chkSensor",   "chkMirror",    "chkMinHour",
                                "chkMinPulse", "chkEmptySecs", "chkEncDir"};
        const QStringList firstColours{"PanEmpty",    "LabPanEmpty", "PanHourColor", "LabPanHour",
                                       "PanMinColor", "LabPanMin",   "PanSecColor",  "LabPanSec"};
        const QStringList rest{"Pan5Min",      "LabPan5Min",  "Pan15Min",   "LabPan15Min",
                               "spinRotation", "LabRotation", "spinMinute", "LabMinute"};
        // The sizes are cut points in the block: flags fill bytes 8 to 11, the first four colours
        // 12 to 19, and brightness is byte 37. A size of 37 therefore ends just before the
        // brightness.
        QTest::newRow("header only") << 8 << QStringList();
        QTest::newRow("flags only") << 12 << flags;
        QTest::newRow("up to the second colour") << 20 << flags + firstColours;
        QTest::newRow("all but the brightness") << 37 << flags + firstColours + rest;
        QTest::newRow("whole block")
            << 40 << flags + firstColours + rest + QStringList{"spinBright"};
    }
    void shortBlockShowsOnlyWhatWasSent() {
        QFETCH(int, size);
        QFETCH(QStringList, shown);
        // Byte 6 carries the size the clock reports. Clearing byte 8 turns the sensor flag 0x04
        // off, so that a hidden brightness field can only be due to the size.
        Connected c(DefaultWith({{6, size}, {8, 0}}));
        QVERIFY(c.Ready); // sensor off: brightness in use
        const QStringList all{"chkSensor",    "chkMirror",   "chkMinHour",   "chkMinPulse",
                              "chkEmptySecs", "chkEncDir",   "PanEmpty",     "LabPanEmpty",
                              "PanHourColor", "LabPanHour",  "PanMinColor",  "LabPanMin",
                              "PanSecColor",  "LabPanSec",   "Pan5Min",      "LabPan5Min",
                              "Pan15Min",     "LabPan15Min", "spinRotation", "LabRotation",
                              "spinMinute",   "LabMinute",   "spinBright"};
        QStringList visible;
        for (const QString& name : all) {
            auto* w = c.m().Main.findChild<QWidget*>(name);
            // A misspelt or renamed control must fail here, or it would pass as a hidden one.
            QVERIFY2(w, qPrintable(name));
            if (w->isVisible()) visible << name;
        }
        QCOMPARE(visible, shown);
        // Below 12 bytes the flags were not sent and the box is hidden. Two clicks switch the
        // sensor on and off again, ending where brightness is in use; the field may then appear
        // only if byte 37 was sent.
        if (size >= 12) {
            // The sensor box still governs the brightness field it may not show.
            c.m().chkSensor->click();
            c.m().chkSensor->click();
            QCOMPARE(c.m().spinBright->isVisible(), size == 40);
        }
    }

    void outOfRangeValuesShowClamped() {
        // Rotation 200 - 30 = 170 is clamped to 30, brightness 250 to 100, and 0xFFFF hundredths,
        // about 655 s, to 10. Colours are two bytes, low byte first, so 0xC8 0x01 is 0x1C8.
        Connected c(
            DefaultWith({{25, 200}, {37, 250}, {30, 0xFF}, {31, 0xFF}, {14, 0xC8}, {15, 0x01}}));
        QVERIFY(c.Ready);
        QCOMPARE(c.m().spinRotation->value(), 30);
        QCOMPARE(c.m().spinMinute->value(), 10.0);
        c.m().chkSensor->setChecked(false); // shows the brightness field
        QCOMPARE(c.m().spinBright->value(), 100);
        // A colour field with a high byte shows all of it, coloured by its code.
        QCOMPARE(c.m().PanHourColor->text(), QString("1C8"));
        QCOMPARE(PanelColor(c.m().PanHourColor), QColor("#FFFFFF"));
    }

    void colourPanels() {
        // Each colour is set by its low byte and, where given, its high byte: 12 empty segments,
        // 14 hour, 16 minute, 18 second, 20 five-minute and 22 quarter marks. Codes are shown in
        // hex with at least two digits.
        Connected c(DefaultWith({{14, 0x00},
                                 {15, 0},
                                 {18, 0},
                                 {19, 0},
                                 {16, 0x93},
                                 {12, 0x4A},
                                 {22, 0xC8},
                                 {20, 0x00},
                                 {21, 0x01}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        // Hour and minute have no "off": code 0 is red.
        QCOMPARE(m.PanHourColor->text(), QString("00"));
        QCOMPARE(PanelColor(m.PanHourColor), QColor("#FF0000"));
        QCOMPARE(m.PanMinColor->text(), QString("93"));
        QCOMPARE(PanelColor(m.PanMinColor), QColor("#7900FF"));
        // Elements that may be off show "X" on the group's background.
        QCOMPARE(m.PanSecColor->text(), QString("X"));
        QCOMPARE(PanelColor(m.PanSecColor), QColor("#CADFF7"));
        QCOMPARE(m.PanEmpty->text(), QString("4A"));
        QCOMPARE(m.Pan15Min->text(), QString("C8"));
        QCOMPARE(m.Pan5Min->text(), QString("100")); // not 0: a high byte is set
        for (auto* label :
             {m.LabPanHour, m.LabPanMin, m.LabPanSec, m.LabPanEmpty, m.LabPan15Min, m.LabPan5Min})
            QVERIFY(label->isVisible());
    }

    void pickerOkWithoutMovingWritesNothing() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QString title;
        modal::WhenShown([&](QWidget* w) {
            title = w->windowTitle();
            modal::FindButton(w, "OK")->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QCOMPARE(title, QString("Hour-Display"));
        QVERIFY(c.f.Settle());
        QVERIFY(c.writes().empty());
        QVERIFY(!TMainProbe(m.Main).Changed());
        QCOMPARE(TMainProbe(m.Main).Block().hour_col, uint16_t(0x0F));
    }

    void pickerMovesWriteAtOnceAndOkKeepsTheCode() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        std::vector<EepWriteFrame> seenWhileOpen;
        TSettledWhileOpen settle{c.f};
        modal::WhenShown([&](QWidget*) {
            m.TrackHue->setValue(4); // 0x0F -> 0x4F
            settle();
            seenWhileOpen = c.writes();
            m.ButOk->click();
        });
        QTest::mouseClick(m.PanSecColor, Qt::LeftButton);
        QVERIFY(settle.Ok);
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{18, Bytes({0x4F, 0x00})}};
        QCOMPARE(seenWhileOpen, expected);
        QCOMPARE(c.writes(), expected);
        QCOMPARE(TMainProbe(m.Main).Block().sec_col, uint16_t(0x4F));
        QCOMPARE(m.PanSecColor->text(), QString("4F"));
        QVERIFY(TMainProbe(m.Main).Changed());
        QVERIFY(m.ButSave->isEnabled());
        QCOMPARE(c.clock->Working[18], uint8_t(0x4F));
    }

    void pickerMoveAndBackWritesTwice() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        // Each move reaches the clock before the next: moves of a bar that
        // are still waiting for the clock are one write.
        TSettledWhileOpen settle{c.f};
        modal::WhenShown([&](QWidget*) {
            m.TrackVal->setValue(14);
            settle();
            m.TrackVal->setValue(15);
            settle();
            m.ButOk->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QVERIFY(settle.Ok);
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{14, Bytes({0x0E, 0x00})},
                                                  {14, Bytes({0x0F, 0x00})}};
        QCOMPARE(c.writes(), expected);
        QVERIFY(TMainProbe(m.Main).Changed());
    }

    void pickerAbortWritesTheStartCodeBack() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QString title;
        TSettledWhileOpen settle{c.f};
        modal::WhenShown([&](QWidget* w) {
            m.TrackHue->setValue(0);
            settle();
            m.TrackVal->setValue(0);
            settle();
            title = w->windowTitle(); // the empty segments may be off
            modal::FindButton(w, "Abort")->click();
        });
        QTest::mouseClick(m.Pan5Min, Qt::LeftButton); // 0xC3
        QVERIFY(settle.Ok);
        QVERIFY(c.f.Settle());
        QCOMPARE(title, QString("5 Min. Marker (off)"));
        const std::vector<EepWriteFrame> expected{
            {20, Bytes({0x03, 0x00})}, {20, Bytes({0x00, 0x00})}, {20, Bytes({0xC3, 0x00})}};
        QCOMPARE(c.writes(), expected);
        QCOMPARE(TMainProbe(m.Main).Block().disp_05_col, uint16_t(0xC3));
        QCOMPARE(m.Pan5Min->text(), QString("C3"));
        QCOMPARE(c.clock->Working[20], uint8_t(0xC3));
    }

    void rotation_data() {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("written");
        QTest::newRow("-29 writes 1") << -29 << 1;
        QTest::newRow("30 writes 0") << 30 << 0;
        QTest::newRow("0 writes 30") << 0 << 30;
        QTest::newRow("29 writes 59") << 29 << 59;
    }
    void rotation() {
        QFETCH(int, chosen);
        QFETCH(int, written);
        Connected c(DefaultWith({{25, 45}}));
        QVERIFY(c.Ready);
        QCOMPARE(c.m().spinRotation->value(), 15);
        TypeInto(c.m().spinRotation, QString::number(chosen));
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{25, Bytes({written})}};
        QCOMPARE(c.writes(), expected);
        QVERIFY(TMainProbe(c.m().Main).Changed());
    }

    // The reverse of the wrap: 0 - 30 would be -30, the same place on a ring of 60 as 30, and the
    // field shows the positive form.
    void rotationZeroOffsetShows30() {
        Connected c(DefaultWith({{25, 0}}));
        QVERIFY(c.Ready);
        QCOMPARE(c.m().spinRotation->value(), 30);
        QCOMPARE(c.m().spinRotation->text(), QString("30"));
    }

    void flagsKeepTheBitsTheyDoNotOwn() {
        Connected c(DefaultWith({{8, 0x81}, {9, 0}, {10, 0}, {11, 0x80}}));
        QVERIFY(c.Ready);
        QVERIFY(!c.m().chkMirror->isChecked());
        QTest::mouseClick(c.m().chkMirror, Qt::LeftButton);
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{8, Bytes({0x89, 0x00, 0x00, 0x80})}};
        QCOMPARE(c.writes(), expected);
        QCOMPARE(TMainProbe(c.m().Main).Block().clk_flags, 0x80000089u);
    }

    void eachOptionBoxWritesItsBit_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mask");
        QTest::newRow("Min/hour flash") << "chkMinHour" << 0x02;
        QTest::newRow("Mirror") << "chkMirror" << 0x08;
        QTest::newRow("Minute pulse") << "chkMinPulse" << 0x10;
        QTest::newRow("Empty seconds mode") << "chkEmptySecs" << 0x20;
        QTest::newRow("Change wheel direction") << "chkEncDir" << 0x40;
    }
    void eachOptionBoxWritesItsBit() {
        QFETCH(QString, box);
        QFETCH(int, mask);
        Connected c(DefaultWith({{8, 0x00}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        const std::map<QString, QCheckBox*> boxes{{"chkMinHour", m.chkMinHour},
                                                  {"chkMirror", m.chkMirror},
                                                  {"chkMinPulse", m.chkMinPulse},
                                                  {"chkEmptySecs", m.chkEmptySecs},
                                                  {"chkEncDir", m.chkEncDir}};
        // The second click comes once the clock has the first: clicks still
        // waiting for the clock are one write.
        boxes.at(box)->click();
        QVERIFY(c.f.Settle());
        boxes.at(box)->click();
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{8, Bytes({mask, 0, 0, 0})},
                                                  {8, Bytes({0, 0, 0, 0})}};
        QCOMPARE(c.writes(), expected);
    }

    void untickingTheSensorShowsTheBrightness() {
        Connected c(DefaultWith({{8, 0x0C}, {37, 47}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QVERIFY(m.chkSensor->isChecked());
        QVERIFY(m.spinBright->isHidden());
        QTest::mouseClick(m.chkSensor, Qt::LeftButton);
        QVERIFY(m.spinBright->isVisible());
        QCOMPARE(m.spinBright->value(), 45);
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{8, Bytes({0x08, 0, 0, 0})}};
        QCOMPARE(c.writes(), expected);
        m.chkSensor->click();
        QVERIFY(m.spinBright->isHidden());
    }

    void brightnessTypedOffTheGridIsWrittenAsTyped() {
        Connected c(DefaultWith({{8, 0x00}, {37, 80}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QCOMPARE(m.spinBright->text(), QString("80 %"));
        TypeInto(m.spinBright, "47");
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{37, Bytes({47})}};
        QCOMPARE(c.writes(), expected);
        QCOMPARE(TMainProbe(m.Main).Block().normal_level, uint8_t(47));
        // Shown again, it sits on the 5-step grid and nothing more is written.
        TMainProbe(m.Main).ShowParameters();
        QCOMPARE(m.spinBright->value(), 45);
        QVERIFY(c.f.Settle());
        QCOMPARE(c.writes(), expected);
        // Steps of the arrows write each value.
        QTest::keyClick(m.spinBright, Qt::Key_Up);
        QVERIFY(c.f.Settle());
        QCOMPARE(c.writes().back(), (EepWriteFrame{37, Bytes({50})}));
        // The field keeps to its range.
        TypeInto(m.spinBright, "250");
        QVERIFY(m.spinBright->value() <= 100);
    }

    void minuteEffect_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("2.5 s") << "2.5" << Bytes({0xFA, 0x00});
        QTest::newRow("10 s") << "10" << Bytes({0xE8, 0x03});
        QTest::newRow("0 s") << "0" << Bytes({0x00, 0x00});
        // Binary rounding must not turn 2.3 s into 229 hundredths.
        QTest::newRow("2.3 s") << "2.3" << Bytes({0xE6, 0x00});
    }
    void minuteEffect() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        Connected c(DefaultWith({{30, 0x96}, {31, 0x00}}));
        QVERIFY(c.Ready); // 1.5 s
        QCOMPARE(c.m().spinMinute->text(), QString("1.5 s"));
        TypeInto(c.m().spinMinute, typed);
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{30, written}};
        QCOMPARE(c.writes(), expected);
    }

    // A refused write is told once, not once per step of a spin box, and the
    // control and the block show what the clock holds; once a write gets
    // through, the next failure is told again.
    void failedWriteIsToldOnceAndTheControlShowsTheClock_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("firstTry");
        QTest::newRow("brightness steps") << "spinBright" << 37 << Bytes({55});
        QTest::newRow("rotation steps") << "spinRotation" << 25 << Bytes({31});
        QTest::newRow("minute effect steps") << "spinMinute" << 30 << Bytes({200, 0});
        QTest::newRow("mirror clicks") << "chkMirror" << 8 << Bytes({0x0C, 0x00, 0x00, 0x00});
    }
    void failedWriteIsToldOnceAndTheControlShowsTheClock() {
        QFETCH(QString, control);
        QFETCH(int, address);
        QFETCH(QByteArray, firstTry);
        Connected c(DefaultWith({{37, 50}, {25, 30}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        auto* widget = Child<QWidget>(&m.Main, control);
        const Teep before = TMainProbe(m.Main).Block();
        const auto shown = [&] {
            if (auto* box = qobject_cast<QCheckBox*>(widget))
                return QString::number(box->isChecked());
            return static_cast<QAbstractSpinBox*>(widget)->text();
        };
        const QString held = shown();
        // Each step comes once the clock has answered the one before and the
        // control shows what the clock holds again.
        const auto step = [&] {
            if (auto* box = qobject_cast<QCheckBox*>(widget))
                box->click();
            else
                static_cast<QAbstractSpinBox*>(widget)->stepUp();
            return c.f.Settle();
        };

        c.clock->ForceCode = 0xC4;
        QVERIFY(step());
        QVERIFY(step());
        QVERIFY(step());
        QCOMPARE(c.f.Messages,
                 QStringList{"WRITE ERROR 000080C4\nthe clock answers with status 0xC4"});
        // Each step tried the clock's value plus one step: the control went back each time.
        const std::vector<EepWriteFrame> tried(3, EepWriteFrame{address, firstTry});
        QCOMPARE(c.writes(), tried);
        QCOMPARE(shown(), held);
        QVERIFY(std::memcmp(&TMainProbe(m.Main).Block(), &before, sizeof before) == 0);
        QVERIFY(!TMainProbe(m.Main).Changed());
        QVERIFY(!m.ButSave->isEnabled());
        QVERIFY(m.Main.isVisible());

        c.clock->ForceCode.reset();
        QVERIFY(step());
        QVERIFY(TMainProbe(m.Main).Changed());
        QVERIFY(shown() != held);
        c.clock->ForceCode = 0xC4;
        QVERIFY(step());
        QCOMPARE(c.f.Messages.size(), 2);
        QVERIFY(TMainProbe(m.Main).Changed()); // the first change did reach the clock
    }

    // The picker's moves are writes too: a refused one is told once, and the
    // colour kept is the one the clock shows.
    void refusedPickerColourIsToldAndNotKept() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        TSettledWhileOpen settle{c.f};
        modal::WhenShown([&](QWidget*) {
            c.clock->ForceCode = 0xC4;
            m.TrackHue->setValue(4); // 0x8F -> 0x4F, refused
            settle();
            m.TrackHue->setValue(5); // 0x5F, refused: not told again
            settle();
            m.ButOk->click(); // 0x5F once more, refused
        });
        QTest::mouseClick(m.PanSecColor, Qt::LeftButton);
        QVERIFY(settle.Ok);
        QVERIFY(c.f.Settle());
        QCOMPARE(c.f.Messages.size(), 1);
        QVERIFY(c.f.Messages[0].startsWith("WRITE ERROR 000080C4"));
        const std::vector<EepWriteFrame> tried{
            {18, Bytes({0x4F, 0x00})}, {18, Bytes({0x5F, 0x00})}, {18, Bytes({0x5F, 0x00})}};
        QCOMPARE(c.writes(), tried);
        QCOMPARE(TMainProbe(m.Main).Block().sec_col, uint16_t(0x8F));
        QCOMPARE(m.PanSecColor->text(), QString("8F"));
        QCOMPARE(c.clock->Working[18], uint8_t(0x8F));
        QVERIFY(!TMainProbe(m.Main).Changed());
    }

    void saveToClockMakesChangesPermanent() {
        Connected c(DefaultWith({{25, 30}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        TypeInto(m.spinRotation, "5");
        QVERIFY(c.f.Settle());
        QCOMPARE(c.clock->Permanent[25], uint8_t(30));
        QVERIFY(m.ButSave->isEnabled());
        QTest::mouseClick(m.ButSave, Qt::LeftButton);
        QVERIFY(c.f.Settle());
        const auto saves = c.clock->FramesOf(0xA4);
        QCOMPARE(saves.size(), std::size_t(1));
        QCOMPARE(FrameBytes(saves[0].Bytes, 0, 3), Bytes({0x03, 0x00, 0xA4}));
        QCOMPARE(c.clock->Permanent[25], uint8_t(35));
        QVERIFY(!m.ButSave->isEnabled());
        QVERIFY(!TMainProbe(m.Main).Changed());
    }

    void failedSaveIsToldAndKeepsTheButtonEnabled_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::newRow("clock refuses")
            << true << "WRITE ERROR 000080C7\nthe clock answers with status 0xC7";
        QTest::newRow("transfer fails")
            << false
            << "WRITE ERROR 0000E000\nfeature report write failed: simulated transfer failure";
    }
    void failedSaveIsToldAndKeepsTheButtonEnabled() {
        QFETCH(bool, refused);
        QFETCH(QString, message);
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        m.chkMirror->click();
        QVERIFY(c.f.Settle());
        if (refused)
            c.clock->ForceCode = 0xC7;
        else
            c.clock->FailTransfers = true;
        m.ButSave->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(c.f.Messages, QStringList{message});
        QCOMPARE(c.f.Titles, QStringList{"Error"});
        QVERIFY(m.ButSave->isEnabled());
        QVERIFY(TMainProbe(m.Main).Changed());
        QCOMPARE(c.clock->Permanent[8] & 0x08, 0);
        // Once the clock takes it, the same button saves.
        c.clock->ForceCode.reset();
        c.clock->FailTransfers = false;
        m.ButSave->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(c.clock->Permanent[8] & 0x08, 0x08);
        QVERIFY(!m.ButSave->isEnabled());
    }

    // "Discard changes" puts the block last read or saved back into the
    // clock's working copy in the one frame a profile load sends, and
    // leaves nothing to save.
    void discardWritesTheBlockLastReadOrSaved_data() {
        QTest::addColumn<bool>("savedBefore");
        QTest::newRow("changes since the read") << false;
        QTest::newRow("changes since a save") << true;
    }
    void discardWritesTheBlockLastReadOrSaved() {
        QFETCH(bool, savedBefore);
        Connected c(DefaultWith({{25, 30}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QVERIFY(!m.ButDiscard->isEnabled());
        if (savedBefore) {
            TypeInto(m.spinRotation, "5");
            QVERIFY(c.f.Settle());
            m.ButSave->click();
            QVERIFY(c.f.Settle());
            QVERIFY(!m.ButDiscard->isEnabled());
        }
        const TSimClock::Block kept = c.clock->Working;
        const TSimClock::Block permanent = c.clock->Permanent;
        TypeInto(m.spinRotation, "-7");
        QVERIFY(c.f.Settle());
        m.chkMirror->click();
        QVERIFY(c.f.Settle());
        QVERIFY(m.ButDiscard->isEnabled());
        c.clock->Received.clear();

        m.ButDiscard->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(c.writes(), (std::vector<EepWriteFrame>{{8, BlockBytes(kept, 8, 31)}}));
        QCOMPARE(BlockBytes(c.clock->Working), BlockBytes(kept));
        QCOMPARE(BlockBytes(c.clock->Permanent), BlockBytes(permanent));
        QVERIFY(!TMainProbe(m.Main).Changed());
        QVERIFY(!m.ButSave->isEnabled());
        QVERIFY(!m.ButDiscard->isEnabled());
        QVERIFY(m.ButFactory->isEnabled());
        QCOMPARE(m.spinRotation->value(), savedBefore ? 5 : 0);
        QVERIFY(!m.chkMirror->isChecked());
        QVERIFY(c.f.Messages.isEmpty());
    }

    // "Factory values" writes the factory's editable range into the working
    // copy; only "Save to clock" makes it permanent.
    void factoryValuesGoToTheWorkingCopy() {
        Connected c(DefaultWith({{8, 0x08}, {14, 0x93}, {25, 30}, {30, 40}, {37, 50}}));
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        QVERIFY(m.ButFactory->isEnabled());
        const TSimClock::Block permanent = c.clock->Permanent;
        const Teep factory = FactoryBlock();

        m.ButFactory->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(c.writes(), (std::vector<EepWriteFrame>{{8, BlockBytes(factory, 8, 31)}}));
        QCOMPARE(BlockBytes(c.clock->Working, 8, 31), BlockBytes(factory, 8, 31));
        QCOMPARE(BlockBytes(c.clock->Permanent), BlockBytes(permanent));
        QVERIFY(TMainProbe(m.Main).Changed());
        QVERIFY(m.ButSave->isEnabled());
        QVERIFY(m.ButDiscard->isEnabled());
        QCOMPARE(m.PanHourColor->text(), QString("0F"));
        QCOMPARE(m.spinRotation->value(), ShownRotation(factory.led_offset));
        QVERIFY(m.chkSensor->isChecked());
        QVERIFY(!m.chkMirror->isChecked());

        m.ButSave->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(BlockBytes(c.clock->Permanent, 8, 31), BlockBytes(factory, 8, 31));
        QVERIFY(!m.ButDiscard->isEnabled());
    }

    // A refused discard is told; the changes stay, and so does the way back.
    void refusedDiscardIsToldAndKeepsTheChanges() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        m.chkMirror->click();
        QVERIFY(c.f.Settle());
        c.clock->ForceCode = 0xC4;
        m.ButDiscard->click();
        QVERIFY(c.f.Settle());
        QCOMPARE(c.f.Messages,
                 QStringList{"WRITE ERROR 000080C4\nthe clock answers with status 0xC4"});
        QVERIFY(TMainProbe(m.Main).Changed());
        QVERIFY(m.chkMirror->isChecked());
        QVERIFY(m.ButSave->isEnabled());
        QVERIFY(m.ButDiscard->isEnabled());
    }

    // Without a clock neither has anything to work on.
    void noClockNoWayBack() {
        AppFixture f;
        QVERIFY(f.Start());
        QVERIFY(f.Settle());
        QVERIFY(!f.Ui->ButDiscard->isEnabled());
        QVERIFY(!f.Ui->ButFactory->isEnabled());
        // Icons alone tell them apart on screen.
        QVERIFY(!f.Ui->ButDiscard->icon().isNull());
        QVERIFY(!f.Ui->ButFactory->icon().isNull());
        QVERIFY(f.Ui->ButDiscard->icon().cacheKey() != f.Ui->ButFactory->icon().cacheKey());
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.WaitConnected());
        QVERIFY(f.Settle());
        QVERIFY(!f.Ui->ButDiscard->isEnabled());
        QVERIFY(f.Ui->ButFactory->isEnabled());
    }

    void closingWithoutChangesAsksNothing() {
        Connected c;
        QVERIFY(c.Ready);
        QVERIFY(c.m().Main.close());
        QVERIFY(c.f.Messages.isEmpty());
        QCOMPARE(AppFixture::CountFrames(*c.clock, 0xA4), 0);
    }

    void closingQuestion_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("atOnce"); // close() itself closed the window
        QTest::addColumn<int>("saves");
        QTest::newRow("Abort keeps the window open") << "Abort" << false << false << false << 0;
        QTest::newRow("No closes without saving") << "No" << false << true << true << 0;
        // The window goes once the clock has kept the changes.
        QTest::newRow("Yes saves and closes") << "Yes" << false << true << false << 1;
        // The failure is told and the window stays: "No" or another try is the user's.
        QTest::newRow("Yes keeps the window open when the save fails")
            << "Yes" << true << false << false << 1;
    }
    void closingQuestion() {
        QFETCH(QString, answer);
        QFETCH(bool, saveFails);
        QFETCH(bool, closes);
        QFETCH(bool, atOnce);
        QFETCH(int, saves);
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        m.chkMirror->click();
        QVERIFY(c.f.Settle());
        QVERIFY(TMainProbe(m.Main).Changed());
        if (saveFails) c.clock->FailTransfers = true;
        c.f.AnswerWith = answer;
        std::vector<bool> keptWhenClosed; // whether the clock kept the change, at each close
        const QObject watch;              // goes before keptWhenClosed
        QObject::connect(&m.Main, &TMain::Closed, &watch,
                         [&] { keptWhenClosed.push_back((c.clock->Permanent[8] & 0x08) != 0); });
        QCOMPARE(m.Main.close(), atOnce);
        QVERIFY(c.f.Settle());
        QCOMPARE(keptWhenClosed, closes ? std::vector<bool>{saves > 0} : std::vector<bool>{});
        QStringList told{"Parameters changed\nDo you want to save data to clock?"};
        if (saveFails)
            told << "WRITE ERROR 0000E000\nfeature report write failed: simulated transfer failure";
        QCOMPARE(c.f.Messages, told);
        QCOMPARE(c.f.Titles.value(0), QString("Confirm"));
        QCOMPARE(m.Main.isVisible(), !closes);
        c.clock->FailTransfers = false;
        QCOMPARE(AppFixture::CountFrames(*c.clock, 0xA4), saveFails ? 0 : saves);
    }

    void clockRemovedWhilePickingClosesThePicker() {
        AppFixture f;
        auto first = f.AttachClock("SIM0001");
        auto second = f.AttachClock("SIM0002");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        modal::WhenShown([&](QWidget*) {
            m.TrackHue->setValue(5);
            f.Bus.Remove(first);
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QVERIFY(!m.SetColor->isVisible());
        QVERIFY(f.WaitConnected());
        QVERIFY(f.Settle());
        QCOMPARE(m.cbHid->currentText(), QString("SIM0002"));
        // Nothing picked for the first clock reaches the second.
        QVERIFY(AppFixture::Writes(*second).empty());
        QCOMPARE(TMainProbe(m.Main).Block().hour_col, uint16_t(0x0F));
    }

    // A value typed without Enter is written when its field loses focus to
    // the picker; the picker's writes must still go to the colour's field.
    void typedValueLeftByThePickerDoesNotRedirectTheColour() {
        Connected c;
        QVERIFY(c.Ready);
        MainUi& m = c.m();
        m.spinRotation->setFocus();
        m.spinRotation->selectAll();
        QTest::keyClicks(m.spinRotation, "12");
        TSettledWhileOpen settle{c.f};
        modal::WhenShown([&](QWidget*) {
            m.spinRotation->clearFocus(); // the focus moves to the picker
            settle();
            m.TrackHue->setValue(4); // 0x0F -> 0x4F
            m.ButOk->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QVERIFY(settle.Ok);
        QVERIFY(c.f.Settle());
        m.ButSave->click();
        QVERIFY(c.f.Settle());
        const std::vector<EepWriteFrame> expected{{25, Bytes({42})}, {14, Bytes({0x4F, 0x00})}};
        QCOMPARE(c.writes(), expected);
        const Block factory = TSimClock::DefaultBlock();
        QCOMPARE(c.clock->Permanent[14], uint8_t(0x4F));
        QCOMPARE(c.clock->Permanent[25], uint8_t(42));
        QCOMPARE(c.clock->Permanent[26], factory[26]); // startup_col untouched
        QCOMPARE(c.clock->Permanent[27], factory[27]);
        QCOMPARE(m.PanHourColor->text(), QString("4F"));
        // The block shown again as the picker closes must not undo what was typed.
        QCOMPARE(m.spinRotation->value(), 12);
    }

    // Codes of three or four digits stay whole in their 25-pixel panel.
    void longCodesFitTheirPanel() {
        // 0xFFFF is the longest code a 16-bit field can hold, four digits.
        Connected c(DefaultWith({{14, 0xFF}, {15, 0xFF}}));
        QVERIFY(c.Ready);
        const QLabel* panel = c.m().PanHourColor;
        QCOMPARE(panel->text(), QString("FFFF"));
        // contentsRect leaves out the frame and margins, so this is the room the text really has.
        QVERIFY(QFontMetrics(panel->font()).horizontalAdvance(panel->text()) <=
                panel->contentsRect().width());
    }
};

// Widgets need a full application object, so unlike the command line test this one runs on a Qt
// platform.
QTEST_MAIN(TstConfig)
#include "tst_config.moc"
