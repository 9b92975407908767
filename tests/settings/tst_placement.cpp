// The window-placement keys: what is written, whether a saved place applies
// to the screens of this run, and a round trip through a real window.

#include "settings/windowplacement.h"

#include "dialogs/centre.h"
#include "settings/onscreen.h"
#include "support/fakeplacement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// Two monitors side by side, 1920x1080 each.
TPlacementScreens TwoMonitors(int ppi = 96) {
    // The first size is the whole desktop, which gives the "(3840x1080)" in the key names. The
    // left monitor ends at x 1919 and the right one begins at 1920, with no gap between them.
    return {QSize(3840, 1080), ppi, {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}};
}

// A QWidget reached through its QWindow, as the main window will be.
TWindowTarget TargetOf(QWidget& w) {
    // Asking for the ID makes Qt create the native window. Before that windowHandle() is null for
    // a widget not yet shown, and must not be dereferenced.
    w.winId();
    return TWindowTarget(*w.windowHandle());
}

} // namespace

class TstPlacement : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Two flags, so that states left alone can be told from those set by "ShowCmd=3", which are
    // WindowMaximized without WindowActive.
    const Qt::WindowStates Current = Qt::WindowMaximized | Qt::WindowActive;

    // A settings store holding `lines` (joined by CR LF) in the section Main.
    std::unique_ptr<TKvStore> StoreWith(const QStringList& lines) {
        const QString path = Dir.filePath("VELTRIX_Setup.ini");
        QFile f(path);
        // Truncate drops the keys of the previous row. A null store reports failure, which read()
        // checks before it goes on.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        f.write(("[Main]\r\n" + lines.join("\r\n") + "\r\n").toLatin1());
        // Closing flushes the buffered bytes, so they are in the file before the store is given
        // its path.
        f.close();
        auto store = std::make_unique<TKvStore>(TKvStore::TPolicy::Settings);
        if (!store->SetFileName(path).Ok()) return {};
        return store;
    }

private slots:
    void save_data() {
        QTest::addColumn<Qt::WindowStates>("states");
        QTest::addColumn<QByteArray>("file");
        // The states change only the lines before this tail. "NormPos" holds left, top, right and
        // bottom, with the last two exclusive: a 400 x 300 window at (100, 50) gives
        // 100,50,500,350.
        const QByteArray tail =
            "PixelsPerInch=96\r\n"
            "MinMaxPos(3840x1080)=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\n"
            "NormPos(3840x1080)=100,50,500,350\r\nNormPos=100,50,500,350\r\n\r\n";
        QTest::newRow("normal") << Qt::WindowStates(Qt::WindowNoState)
                                << "[Main]\r\nFormVersion=0\r\nShowCmd=1\r\nFlags=0\r\n" + tail;
        QTest::newRow("maximized") << Qt::WindowStates(Qt::WindowMaximized)
                                   << "[Main]\r\nFormVersion=0\r\nShowCmd=3\r\nFlags=0\r\n" + tail;
        // Minimized decides "ShowCmd", and the maximized state beneath it survives as "Flags=2".
        QTest::newRow("minimized from maximized")
            << (Qt::WindowMinimized | Qt::WindowMaximized)
            << "[Main]\r\nFormVersion=0\r\nShowCmd=2\r\nFlags=2\r\n" + tail;
    }
    void save() {
        QFETCH(Qt::WindowStates, states);
        const QString path = Dir.filePath("save.ini");
        QFile::remove(path);
        TKvStore store(TKvStore::TPolicy::Settings);
        QVERIFY(store.SetFileName(path).Ok());
        TFakeWindow window;
        window.Geometry = QRect(100, 50, 400, 300);
        window.WindowStates = states;
        // The store is still alive when the file is read below, so Save itself must bring the keys
        // to disk.
        QVERIFY(TWindowPlacement(store, "Main").Save(window, TwoMonitors()).Ok());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte: key order, CR LF and the closing blank line all count.
        QTEST(f.readAll(), "file");
    }

    void read_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("ppi");
        QTest::addColumn<QPoint>("moveTo"); // (-1,-1): stays
        QTest::addColumn<Qt::WindowStates>("states");
        const QPoint stays(-1, -1);
        // The window is maximized when the place is read; without "ShowCmd" it stays so.
        const Qt::WindowStates unchanged = Current;

        QTest::newRow("plain key")
            << QStringList{"NormPos=100,50,500,350"} << 96 << QPoint(100, 50) << unchanged;
        // Right and bottom are 0 here and the place still applies: only left and top are taken,
        // and the size is the window's own.
        QTest::newRow("key of this desktop size wins")
            << QStringList{"NormPos=100,50,500,350", "NormPos(3840x1080)=2000,60,0,0"} << 96
            << QPoint(2000, 60) << unchanged;
        // 1024x768 is not this desktop's 3840x1080, so the plain key is used.
        QTest::newRow("key of another desktop size ignored")
            << QStringList{"NormPos(1024x768)=300,300,0,0", "NormPos=100,50,0,0"} << 96
            << QPoint(100, 50) << unchanged;
        QTest::newRow("blanks and commas")
            << QStringList{"NormPos= 100 , 50"} << 96 << QPoint(100, 50) << unchanged;
        // The left falls back to 10, from the rectangle read() passes as the current one, while
        // the valid top of 70 is kept.
        QTest::newRow("no number: the current left")
            << QStringList{"NormPos=x,70"} << 96 << QPoint(10, 70) << unchanged;
        // Any position key counts as a saved place. Without "NormPos" both coordinates fall back
        // to the current (10, 20), which is a move to that point and not the empty result of "no
        // key".
        QTest::newRow("only MinMaxPos: current place")
            << QStringList{"MinMaxPos=1,2,3,4"} << 96 << QPoint(10, 20) << unchanged;
        QTest::newRow("no key") << QStringList{} << 96 << stays << unchanged;
        // A place saved at 120 ppi is dropped whole at 96, not scaled. The rows without
        // "PixelsPerInch" show that a missing density does not block the place.
        QTest::newRow("other density")
            << QStringList{"NormPos=100,50", "PixelsPerInch=120"} << 96 << stays << unchanged;
        QTest::newRow("same density") << QStringList{"NormPos=100,50", "PixelsPerInch=144"} << 144
                                      << QPoint(100, 50) << unchanged;
        // The top-left alone rules this out: the last pixel, at (394, 349), is on the left
        // monitor.
        QTest::newRow("top-left off every monitor")
            << QStringList{"NormPos=-5,50"} << 96 << stays << unchanged;
        // The window (400 x 300) ends on the last pixel of the right monitor.
        QTest::newRow("last pixel on a monitor's last pixel")
            << QStringList{"NormPos=3440,780"} << 96 << QPoint(3440, 780) << unchanged;
        // The last row of the window is 781 + 300 - 1 = 1080, and the monitor's is 1079. With a
        // top of 780 the two are equal, and the place is accepted.
        QTest::newRow("one pixel past a monitor's last pixel")
            << QStringList{"NormPos=3440,781"} << 96 << stays << unchanged;
        // The top-left is on the right monitor, but the last column is 3700 + 400 - 1 = 4099, past
        // 3839.
        QTest::newRow("bottom-right off every monitor")
            << QStringList{"NormPos=3700,50"} << 96 << stays << unchanged;
        // A window of 400 x 300 placed here reaches past the range of int.
        QTest::newRow("left at the end of int")
            << QStringList{"NormPos=2147483600,100"} << 96 << stays << unchanged;
        // 2147483600 + 299 is above 2147483647, so the bottom edge cannot be computed in int. The
        // place has to be refused without such a sum.
        QTest::newRow("top at the end of int")
            << QStringList{"NormPos=100,2147483600"} << 96 << stays << unchanged;
        QTest::newRow("both at the end of int")
            << QStringList{"NormPos=2147483647,2147483647,2147483647,2147483647"} << 96 << stays
            << unchanged;
        QTest::newRow("both at the start of int")
            << QStringList{"NormPos=-2147483648,-2147483648"} << 96 << stays << unchanged;
        // The two corners may be on different monitors: x 1800 is on the left one, and 1800 + 400
        // - 1 = 2199 on the right one.
        QTest::newRow("spanning two monitors")
            << QStringList{"NormPos=1800,50"} << 96 << QPoint(1800, 50) << unchanged;
        // "ShowCmd" is ignored along with the place; had it been read, WindowActive would be gone
        // from the states.
        QTest::newRow("negative FormVersion: nothing")
            << QStringList{"FormVersion=-1", "NormPos=100,50", "ShowCmd=3"} << 96 << stays
            << unchanged;
        QTest::newRow("ShowCmd 3")
            << QStringList{"ShowCmd=3"} << 96 << stays << Qt::WindowStates(Qt::WindowMaximized);
        // The minimized state replaces the current ones whole, so neither WindowMaximized nor
        // WindowActive remains.
        for (int cmd : {2, 6, 7})
            QTest::addRow("ShowCmd %d", cmd) << QStringList{QString("ShowCmd=%1").arg(cmd)} << 96
                                             << stays << Qt::WindowStates(Qt::WindowMinimized);
        // Any other number, 0 and 9 included, means a normal window. Only a missing "ShowCmd"
        // keeps the window maximized.
        for (int cmd : {1, 4, 5, 9, 0})
            QTest::addRow("ShowCmd %d", cmd) << QStringList{QString("ShowCmd=%1").arg(cmd)} << 96
                                             << stays << Qt::WindowStates(Qt::WindowNoState);
    }
    void read() {
        QFETCH(QStringList, keys);
        QFETCH(int, ppi);
        QFETCH(QPoint, moveTo);
        QFETCH(Qt::WindowStates, states);
        auto store = StoreWith(keys);
        QVERIFY(store);
        // The rectangle serves twice: (10, 20) stands in for unreadable coordinates, and 400 x 300
        // is the size used to find the bottom-right corner.
        const TRestoredPlace place = TWindowPlacement(*store, "Main")
                                         .Read(TwoMonitors(ppi), QRect(10, 20, 400, 300), Current);
        // An empty TopLeft becomes (-1, -1), the value the rows use for "stays". That point is off
        // both monitors, so it cannot be mistaken for a restored place.
        QCOMPARE(place.TopLeft.value_or(QPoint(-1, -1)), moveTo);
        QCOMPARE(place.States, states);
    }

    // Saved from a shown window and restored to a new one, through the
    // adapter the program ships for its widgets and through the QWindow one.
    void roundTripThroughAWindow_data() {
        QTest::addColumn<bool>("widgetAdapter");
        QTest::newRow("QWidget") << true;
        QTest::newRow("QWindow") << false;
    }
    void roundTripThroughAWindow() {
        QFETCH(bool, widgetAdapter);
        const auto screens = TPlacementScreens::Current();
        if (screens.Monitors.isEmpty()) QSKIP("no screen");
        const QRect monitor = screens.Monitors.first();
        // Counted from the monitor's own corner, since the first monitor need not start at (0, 0).
        const QPoint place = monitor.topLeft() + QPoint(40, 30);
        const QString path = Dir.filePath("round.ini");
        // Without this the keys saved by the "QWidget" row could make the "QWindow" row pass.
        QFile::remove(path);
        TKvStore store(TKvStore::TPolicy::Settings);
        QVERIFY(store.SetFileName(path).Ok());
        {
            // The block destroys this window before the second is made, so only the store carries
            // the place across.
            QWidget saved;
            saved.resize(200, 100);
            saved.move(place);
            saved.show();
            QVERIFY(QTest::qWaitForWindowExposed(&saved));
            const TStatus written =
                widgetAdapter
                    ? TWindowPlacement(store, "Main").Save(TWidgetPlacement(saved), screens)
                    : TWindowPlacement(store, "Main").Save(TargetOf(saved), screens);
            QVERIFY(written.Ok());
        }
        // Sized but never moved, so the expected place can only come from Restore, which runs
        // before the window is shown.
        QWidget restored;
        restored.resize(200, 100);
        if (widgetAdapter) {
            TWidgetPlacement target(restored);
            TWindowPlacement(store, "Main").Restore(target, screens);
        } else {
            auto target = TargetOf(restored);
            TWindowPlacement(store, "Main").Restore(target, screens);
        }
        restored.show();
        QVERIFY(QTest::qWaitForWindowExposed(&restored));
        // Retried, because the window system may settle the position after the first exposure.
        // move() places the frame of a top-level window, so the frame's corner is compared.
        QTRY_COMPARE(restored.frameGeometry().topLeft(), place);
        QCOMPARE(restored.size(), QSize(200, 100));
    }

    // A window lies wholly on its screen, its frame included; the same
    // arithmetic holds at 2x, where the screen has half as many logical
    // pixels (a 1920 x 1000 screen at 2x is 960 x 500).
    void placeInside_data() {
        QTest::addColumn<QRect>("frame"); // the outer rectangle, title bar included
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("topLeft");
        const QRect oneX(0, 0, 1920, 1000);
        const QRect twoX(0, 0, 960, 500);
        QTest::newRow("inside stays") << QRect(100, 100, 440, 430) << oneX << QPoint(100, 100);
        // The debug log below a main window low on the screen, 262 px off.
        QTest::newRow("below the edge moves up")
            << QRect(100, 731, 592, 531) << oneX << QPoint(100, 469);
        // The right edge would be 1700 + 300 = 2000, 80 past the area, so the left becomes 1620.
        QTest::newRow("past the right edge moves left")
            << QRect(1700, 50, 300, 200) << oneX << QPoint(1620, 50);
        QTest::newRow("above and left moves in")
            << QRect(-30, -20, 300, 200) << oneX << QPoint(0, 0);
        QTest::newRow("2x: below the edge moves up")
            << QRect(100, 400, 300, 200) << twoX << QPoint(100, 300);
        // Aligning the bottom would put the top at 500 - 557 = -57. The top edge wins, which keeps
        // the title bar in reach.
        QTest::newRow("2x: taller than the screen keeps its top inside")
            << QRect(100, 50, 592, 557) << twoX << QPoint(100, 0);
        // The area's own offset counts: its right edge is 1920 + 1920 = 3840, and 3840 - 300 =
        // 3540.
        QTest::newRow("second monitor")
            << QRect(3800, 100, 300, 200) << QRect(1920, 0, 1920, 1080) << QPoint(3540, 100);
    }
    void placeInside() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QTEST(PlaceInside(frame, area), "topLeft");
    }

    // The debug log and the simulated devices window open beside the main
    // window, covering no other window while the screen has room, on the
    // screens users have at the scales they use: a screen of 2560 x 1440 at
    // 1.5x has 1707 x 960 logical pixels, and the arithmetic is the same.
    // The log may be made smaller to stand beside the main window; the
    // panel (two clocks' faces) keeps its size.
    void besideTheMainWindow_data() {
        QTest::addColumn<QSize>("screen"); // in device pixels
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("mainAtRight"); // else centred, as at a first start
        QTest::addColumn<bool>("logApart");    // whether the screen has room for them apart
        QTest::addColumn<bool>("panelApart");
        struct Row {
            int Width, Height;
            qreal Ratio;
            bool MainAtRight, LogApart, PanelApart;
        };
        // At 2x a 1920 x 1080 screen has 960 x 508 logical pixels beside its
        // panel: less than the main window and the smallest log side by side.
        // With the main window at the right edge at 1280 x 688 the log takes
        // the left, and the strip that is left is narrower than the panel.
        for (const Row r : {
                 Row{1366, 768, 1, false, true, true},
                 Row{1366, 768, 1, true, true, true},
                 Row{1920, 1080, 1, false, true, true},
                 Row{1920, 1080, 1, true, true, true},
                 Row{1920, 1080, 1.5, false, true, true},
                 Row{1920, 1080, 1.5, true, true, false},
                 Row{1920, 1080, 2, false, false, false},
                 Row{2560, 1440, 1, false, true, true},
                 Row{2560, 1440, 1, true, true, true},
                 Row{2560, 1440, 1.5, false, true, true},
                 Row{2560, 1440, 1.5, true, true, true},
                 Row{2560, 1440, 2, false, true, true},
                 Row{2560, 1440, 2, true, true, false},
             })
            QTest::addRow("%dx%d at %gx, main window %s", r.Width, r.Height, r.Ratio,
                          r.MainAtRight ? "at the right edge" : "centred")
                << QSize(r.Width, r.Height) << r.Ratio << r.MainAtRight << r.LogApart
                << r.PanelApart;
    }
    void besideTheMainWindow() {
        QFETCH(QSize, screen);
        QFETCH(qreal, ratio);
        QFETCH(bool, mainAtRight);
        QFETCH(bool, logApart);
        QFETCH(bool, panelApart);
        // The desktop's panel takes 32 logical pixels at the bottom.
        const QRect area(0, 0, qRound(screen.width() / ratio),
                         qRound(screen.height() / ratio) - 32);
        const QMargins frame(1, 24, 1, 1);
        const QSize mainSize = QSize(438, 409).grownBy(frame);
        const QPoint mainAt = mainAtRight
                                  ? QPoint(area.right() + 1 - mainSize.width(), area.top() + 100)
                                  : area.center() - QPoint(mainSize.width(), mainSize.height()) / 2;
        const QRect main(mainAt, mainSize);
        const QSize logSize = QSize(590, 531).grownBy(frame);
        const QSize logLeast = QSize(320, 240).grownBy(frame);
        const QSize panelSize = QSize(300, 180).grownBy(frame);
        constexpr int gap = 8;

        const QRect log = BesideWindows(logSize, logLeast, {main}, area, gap);
        const QRect panel = BesideWindows(panelSize, panelSize, {main, log}, area, gap);
        QString where;
        QDebug(&where) << "main" << main << "log" << log << "panel" << panel << "in" << area;
        // Wholly on the screen whatever happens, the panel at its own size.
        QVERIFY2(area.contains(log) && area.contains(panel), qPrintable(where));
        QCOMPARE(panel.size(), panelSize);
        QVERIFY(log.width() >= logLeast.width() && log.height() >= logLeast.height());
        QCOMPARE(!log.intersects(main), logApart);
        QCOMPARE(!panel.intersects(main) && !panel.intersects(log), panelApart);
        if (!logApart) return;
        // Right of the main window where that has room, else left of it, in
        // line with its top.
        QCOMPARE(log.left() > main.right(), area.right() - main.right() - gap >= logLeast.width());
        QCOMPARE(log.top(), main.top());
        // Made smaller only when the side has no room for the whole log.
        const int side = std::max(area.right() - main.right(), main.left() - area.left()) - gap;
        QCOMPARE(log.size() == logSize, side >= logSize.width());
    }

    void sizeInside_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("size");
        // Left, top, right, bottom: the frame takes 2 pixels from the width and 25 from the
        // height.
        const QMargins titleBar(1, 24, 1, 1);
        QTest::newRow("1x: the debug log fits")
            << QSize(590, 531) << titleBar << QRect(0, 0, 1920, 1000) << QSize(590, 531);
        // 500 - 25 leaves 475 for the height. The width stays, as 590 + 2 fits in 960.
        QTest::newRow("2x: the debug log is made lower")
            << QSize(590, 531) << titleBar << QRect(0, 0, 960, 500) << QSize(590, 475);
        // Both directions are cut: 512 - 2 = 510 and 384 - 25 = 359.
        QTest::newRow("2x on a small screen: narrower too")
            << QSize(590, 531) << titleBar << QRect(0, 0, 512, 384) << QSize(510, 359);
    }
    void sizeInside() {
        QFETCH(QSize, wanted);
        QFETCH(QMargins, frame);
        QFETCH(QRect, area);
        QTEST(SizeInside(wanted, frame, area), "size");
    }
};

// The widgets above need a QApplication, which this macro creates; the guiless variant would not
// do.
QTEST_MAIN(TstPlacement)
#include "tst_placement.moc"
