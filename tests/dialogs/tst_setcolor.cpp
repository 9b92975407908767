#include "common/children.h"
#include "common/darkpalette.h"
#include "common/modalhelper.h"
#include "dialogs/dialogresult.h"
#include "dialogs/setcolor.h"
#include "model/colorcode.h"
#include "model/contrast.h"
#include <QTest>

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <vector>

class TestSetColor : public QObject {
    Q_OBJECT

    // One main window and one picker for the whole run, reused like the
    // program does, so state left over from one use shows up in the next.
    std::unique_ptr<QWidget> Main;
    std::unique_ptr<TSetColor> Dlg;
    std::vector<uint8_t> Written;

    // Opens the picker for `title` at `start`, runs `whileOpen` once it is on
    // screen, and returns the modal result. A dialog that fails to close is
    // closed after a while with -1 instead of hanging the run.
    int Run(const QString& title, uint8_t start, bool canOff, std::function<void()> whileOpen) {
        Dlg->setWindowTitle(title);
        Dlg->SetStartColor(start);
        Dlg->SetCanOff(canOff);
        // Emptied after the setters, so a code emitted while preparing the picker would not count
        // as written by the open dialog.
        Written.clear();
        // Has to be registered before exec(), which blocks until the dialog closes.
        modal::WhenShown([whileOpen](QWidget*) { whileOpen(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, Dlg.get(), [this] {
            Dlg->reject();
            // reject() stores a result of its own, so -1 must be set after it. exec() reads the
            // result when its event loop has ended, which is after this lambda.
            Dlg->setResult(-1);
        });
        // The timer is local: when a run ends earlier the timer dies with it and cannot close a
        // later run's dialog.
        guard.start(5000);
        // The offscreen platform cannot stack windows and says so whenever a
        // tool window is shown.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        return Dlg->exec();
    }

    QSlider* TrackHue() const { return Child<QSlider>(*Dlg, "TrackHue"); }
    QSlider* TrackVal() const { return Child<QSlider>(*Dlg, "TrackVal"); }
    QString LabHue() const { return Child<QLabel>(*Dlg, "LabHue")->text(); }
    QString LabVal() const { return Child<QLabel>(*Dlg, "LabVal")->text(); }

    void Click(const QString& caption) {
        // An unknown caption clicks nothing; the picker then stays up until the guard closes it
        // and Run() returns -1.
        if (auto* button = modal::FindButton(Dlg.get(), caption)) button->click();
    }

private slots:
    void initTestCase() {
        Main = std::make_unique<QWidget>();
        Main->setGeometry(200, 150, 438, 409);
        Main->show();
        Dlg = std::make_unique<TSetColor>(Main.get());
        // Connected once because the picker is reused. Connecting in Run() would add a receiver
        // per opening and record each code several times.
        connect(Dlg.get(), &TSetColor::ChangeColor, this,
                [this](uint8_t code) { Written.push_back(code); });
    }

    void cleanupTestCase() {
        // The picker goes before the window it was built with. A parent widget deletes its
        // children, which would leave Dlg holding a deleted object.
        Dlg.reset();
        Main.reset();
    }

    void screenColourFollowsHueOnly() {
        const uint32_t hue[16] = {0xFF0000, 0xFFBF00, 0xFFFF00, 0xCBFE01, 0x00FF00, 0x01FE99,
                                  0x00FFFF, 0x00A6FF, 0x0039FF, 0x7900FF, 0xFF00FF, 0xFF006C,
                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
        // All 256 codes are tried, and the low digit must make no difference: 0x30 to 0x3F all
        // give entry 3. Hues 12 to 15 are all white.
        for (int code = 0; code < 256; ++code)
            QVERIFY2(ColorCodeToRgb(static_cast<uint8_t>(code)) == hue[code >> 4],
                     qPrintable(QString::number(code, 16)));
    }

    void swatchesShowTheHuesBottomUp() {
        for (int n = 1; n <= 13; ++n) {
            QLabel* panel = Dlg->findChild<QLabel*>(QStringLiteral("Panel%1").arg(n));
            QVERIFY(panel);
            // Swatches are 12 high but 11 apart, so neighbours share one pixel row. Panel1 is
            // lowest at y 150 and Panel13 highest at 150 - 11 * 12 = 18.
            QCOMPARE(panel->geometry(), QRect(8, 150 - 11 * (n - 1), 25, 12));
            QCOMPARE(panel->palette().color(QPalette::Window).rgb() & 0xFFFFFF, HueColors[n - 1]);
        }
    }

    // Positions run against the digits: huePos is 12 - hue and valPos is 15 - brightness, so 0x9A
    // gives 12 - 9 = 3 and 15 - 10 = 5. The suffix is expected just where canOff is set and the
    // code is 0x00.
    void opensAtStartColour_data() {
        QTest::addColumn<uint8_t>("start");
        QTest::addColumn<bool>("canOff");
        QTest::addColumn<int>("huePos");
        QTest::addColumn<int>("valPos");
        QTest::addColumn<QString>("labels"); // hue digit, then brightness digit
        QTest::addColumn<bool>("offShown");
        QTest::addColumn<uint8_t>("okColor");

        QTest::newRow("white 8") << uint8_t(0xC8) << false << 0 << 7 << "C8" << false
                                 << uint8_t(0xC8);
        // Hue 14 is clamped to 12, the top of the hue bar, so OK returns 0xC5 although the picker
        // was given 0xE5.
        QTest::newRow("hue 14 shows as white")
            << uint8_t(0xE5) << false << 0 << 10 << "C5" << false << uint8_t(0xC5);
        QTest::newRow("violet A") << uint8_t(0x9A) << false << 3 << 5 << "9A" << false
                                  << uint8_t(0x9A);
        QTest::newRow("off announced")
            << uint8_t(0x00) << true << 12 << 15 << "00" << true << uint8_t(0x00);
        QTest::newRow("zero without off")
            << uint8_t(0x00) << false << 12 << 15 << "00" << false << uint8_t(0x00);
        QTest::newRow("dim red is not off")
            << uint8_t(0x01) << true << 12 << 14 << "01" << false << uint8_t(0x01);
    }

    // Pressing OK without touching a bar returns what the bars show, which
    // differs from the start colour only where the bar had to clamp it.
    void opensAtStartColour() {
        QFETCH(uint8_t, start);
        QFETCH(bool, canOff);
        QFETCH(bool, offShown);
        QFETCH(uint8_t, okColor);

        // Starts from values no expected row contains, so a lambda that never ran cannot pass for
        // a correct opening.
        int huePos = -1, valPos = -1;
        QString labels, title;
        size_t writtenWhileOpen = 99;
        const int result = Run("Second", start, canOff, [&] {
            huePos = Dlg->HuePosition();
            valPos = Dlg->ValPosition();
            labels = LabHue() + LabVal();
            title = Dlg->windowTitle();
            // Sampled before the click, which separates codes sent by opening from codes sent by
            // OK.
            writtenWhileOpen = Written.size();
            Click("OK");
        });

        QCOMPARE(result, int(mrOk));
        QTEST(huePos, "huePos");
        QTEST(valPos, "valPos");
        QTEST(labels, "labels");
        QCOMPARE(title, QString(offShown ? "Second (off)" : "Second"));
        QCOMPARE(writtenWhileOpen, size_t(0));
        QVERIFY(Written.empty());
        QCOMPARE(Dlg->ExitColor(), okColor);
    }

    void offSuffixFollowsTheBars_data() {
        QTest::addColumn<bool>("hueBar");
        QTest::addColumn<uint8_t>("stepped");
        QTest::newRow("hue") << true << uint8_t(0x10);
        QTest::newRow("brightness") << false << uint8_t(0x01);
    }

    void offSuffixFollowsTheBars() {
        QFETCH(bool, hueBar);
        QFETCH(uint8_t, stepped);

        QStringList titles;
        const int result = Run("Second", 0x00, true, [&] {
            QSlider* bar = hueBar ? TrackHue() : TrackVal();
            titles << Dlg->windowTitle();
            QTest::keyClick(bar, Qt::Key_Up);
            titles << Dlg->windowTitle();
            QTest::keyClick(bar, Qt::Key_Down);
            titles << Dlg->windowTitle();
            // Ends one step off zero, so the exit colour differs from the start colour and shows
            // that OK took the bar's value.
            QTest::keyClick(bar, Qt::Key_Up);
            Click("OK");
        });

        QCOMPARE(result, int(mrOk));
        QCOMPARE(titles, QStringList({"Second (off)", "Second", "Second (off)"}));
        QCOMPARE(Written, std::vector<uint8_t>({stepped, 0x00, stepped}));
        QCOMPARE(Dlg->ExitColor(), stepped);
    }

    // A title carrying the suffix from the last use must not become part of
    // the caller's title this time.
    void offSuffixDoesNotStick() {
        Run("Second", 0x00, true, [&] { Click("Abort"); });
        QString shown;
        Run("Hour", 0x00, false, [&] {
            shown = Dlg->windowTitle();
            Click("Abort");
        });
        QCOMPARE(shown, QString("Hour"));
    }

    void hueStepPassesTheWholeCode() {
        QString hueLabel;
        const int result = Run("Minute", 0x3A, false, [&] {
            QTest::keyClick(TrackHue(), Qt::Key_Up);
            hueLabel = LabHue();
            Click("OK");
        });
        QCOMPARE(result, int(mrOk));
        // Stepping the hue from 3 to 4 must keep the brightness digit A and emit one complete
        // code.
        QCOMPARE(Written, std::vector<uint8_t>({0x4A}));
        QCOMPARE(hueLabel, QString("4"));
        QCOMPARE(Dlg->ExitColor(), uint8_t(0x4A));
    }

    void otherClosesRestoreStartColour_data() {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("expectedResult");
        QTest::newRow("Abort") << false << int(mrAbort);
        QTest::newRow("Escape") << true << int(mrNone);
    }

    void otherClosesRestoreStartColour() {
        QFETCH(bool, escape);
        QFETCH(int, expectedResult);

        const int result = Run("Minute", 0x57, false, [&] {
            // A slider's value is the digit itself, unlike HuePosition(): 11 gives hue B. From
            // 0x57 the three moves give 0xB7, 0xB2 and, with a page step of one, 0xB3.
            TrackHue()->setValue(11);
            TrackVal()->setValue(2);
            QTest::keyClick(TrackVal(), Qt::Key_PageUp);
            if (escape)
                QTest::keyClick(TrackVal(), Qt::Key_Escape);
            else
                Click("Abort");
        });

        QCOMPARE(result, expectedResult);
        QCOMPARE(Written, std::vector<uint8_t>({0xB7, 0xB2, 0xB3}));
        // Closing emits no fourth code; the start colour comes back through ExitColor().
        QCOMPARE(Dlg->ExitColor(), uint8_t(0x57));
    }

    // Return on a bar must not close the picker through some default button.
    void returnOnBarKeepsItOpen() {
        bool openAfterReturn = false;
        const int result = Run("Hour", 0x25, false, [&] {
            QTest::keyClick(TrackHue(), Qt::Key_Return);
            openAfterReturn = Dlg->isVisible();
            Click("OK");
        });
        QVERIFY(openAfterReturn);
        QCOMPARE(result, int(mrOk));
    }

    void focusStartsOnHueBarEachTime_data() {
        QTest::addColumn<QString>("lastFocus");
        QTest::newRow("OK") << "ButOk";
        QTest::newRow("Abort") << "ButAbort";
        QTest::newRow("brightness bar") << "TrackVal";
    }

    // The picker is made once: the focus a user left on a button last time
    // must not be where the next use starts, the bars are what it is for.
    void focusStartsOnHueBarEachTime() {
        QFETCH(QString, lastFocus);
        Run("Hour", 0x25, false, [&] {
            Child<QWidget>(*Dlg, lastFocus)->setFocus();
            Click("OK");
        });
        QWidget* focused = nullptr;
        Run("Hour", 0x25, false, [&] {
            focused = Dlg->focusWidget();
            Click("OK");
        });
        QVERIFY2(focused == TrackHue(),
                 qPrintable(QString("the focus starts on %1")
                                .arg(focused ? focused->objectName() : QString("nothing"))));
    }

    // The window manager's title bar of a tool window is too short for the
    // row's name, so the picker shows it whole inside, with its suffix.
    void titleReadableInside_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canOff");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("designWidth");
        QTest::newRow("hour") << "Hour-Display" << false << "Hour-Display" << true;
        QTest::newRow("off") << "15 Min. Marker" << true << "15 Min. Marker (off)" << true;
        QTest::newRow("German, longest")
            << "15 Min. Markierung (aus)" << false << "15 Min. Markierung (aus)" << false;
        QTest::newRow("German") << "Sekundenanzeige (aus)" << false << "Sekundenanzeige (aus)"
                                << true;
    }
    void titleReadableInside() {
        QFETCH(QString, title);
        QFETCH(bool, canOff);
        QFETCH(QString, shown);
        QFETCH(bool, designWidth);
        QLabel* line = nullptr;
        int width = 0;
        QRect bars;
        QString text;
        int room = 0;
        int needed = 0;
        Run(title, 0x00, canOff, [&] {
            line = Dlg->findChild<QLabel*>("LabTitle");
            if (!line) return Click("Abort");
            text = line->text();
            room = line->contentsRect().width();
            needed = line->fontMetrics().horizontalAdvance(text);
            QVERIFY(Dlg->rect().contains(line->geometry()));
            QVERIFY(line->isVisible());
            width = Dlg->width();
            bars = TrackHue()->geometry().translated(TrackHue()->parentWidget()->pos());
            Click("Abort");
        });
        QVERIFY2(line, "no title inside the picker");
        QCOMPARE(text, shown);
        QVERIFY2(needed <= room,
                 qPrintable(QString("%1 px of text in %2 px").arg(needed).arg(room)));
        // The designed width stays wherever the title fits in it, and the
        // bars stand whole inside the picker, below the title.
        if (designWidth) QCOMPARE(width, 136);
        QVERIFY(bars.left() >= 0 && bars.right() < width);
    }

    // The marks beside the hue bar are what tells its thirteen steps apart,
    // level with the swatches: they must stand out from the picker's
    // background on a light and on a dark desktop.
    void tickMarksReadable_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tickMarksReadable() {
        QFETCH(bool, dark);
        const QPalette before = Dlg->palette();
        if (dark) Dlg->setPalette(DarkPalette());
        QImage marks;
        QImage groove;
        Run("Hour", 0x00, false, [&] {
            QSlider* bar = TrackHue();
            const QImage picture = bar->grab().toImage();
            // The marks stand right of the groove, clear of the handle.
            marks = picture.copy(picture.width() - 6, 0, 6, picture.height());
            groove = picture.copy(0, 0, picture.width() - 6, picture.height());
            Click("Abort");
        });
        Dlg->setPalette(before);
        QHash<QRgb, int> counts;
        for (int y = 0; y < marks.height(); ++y)
            for (int x = 0; x < marks.width(); ++x)
                ++counts[marks.pixel(x, y) & 0xFFFFFF];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) most = it.value(), background = it.key();
        QRgb mark = background;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (ContrastRatio(it.key(), background) > ContrastRatio(mark, background))
                mark = it.key();
        // The bar itself is still drawn beside them.
        bool barDrawn = false;
        for (int y = 0; y < groove.height() && !barDrawn; ++y)
            for (int x = 0; x < groove.width() && !barDrawn; ++x)
                barDrawn = (groove.pixel(x, y) & 0xFFFFFF) != background;
        QVERIFY(barDrawn);
        const double ratio = ContrastRatio(mark, background);
        QVERIFY2(ratio >= ReadableContrast, qPrintable(QString("%1 on %2, %3:1")
                                                           .arg(mark, 6, 16, QLatin1Char('0'))
                                                           .arg(background, 6, 16, QLatin1Char('0'))
                                                           .arg(ratio, 0, 'f', 2)));
    }

    void centresOverMainWindowEachTime() {
        QPoint centres[2];
        const QPoint places[2] = {QPoint(200, 150), QPoint(420, 260)};
        // The second place catches a picker that keeps the position of its first opening.
        for (int i = 0; i < 2; ++i) {
            Main->move(places[i]);
            Run("Hour", 0x00, false, [&] {
                centres[i] = Dlg->frameGeometry().center();
                Click("Abort");
            });
            const QPoint offset = centres[i] - Main->frameGeometry().center();
            // Two pixels of slack cover the rounding of centres when a width or height is odd or
            // even.
            QVERIFY2(offset.manhattanLength() <= 2,
                     qPrintable(QString("off by %1,%2").arg(offset.x()).arg(offset.y())));
        }
    }
};

QTEST_MAIN(TestSetColor)
#include "tst_setcolor.moc"
