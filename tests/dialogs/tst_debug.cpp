/*
 * Checks the debug log window by driving it through its own calls and comparing the lines it then
 * holds with the expected ones. Formatting and clearing are data-driven: a row carries a call as a
 * stored function, which the test applies to a fresh window, so no row depends on another. The
 * remaining tests cover a dump with offsets beyond four digits, placement beside a main window,
 * and closing. Those that need a window on screen wait for it to be exposed before going on.
 */
#include "common/children.h"
#include "dialogs/debugwindow.h"

#include "dialogs/centre.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <functional>
#include <vector>

using DebugOp = std::function<void(TDebug&)>;
// A column of test data travels in a QVariant, so the function type has to be known to the
// meta-type system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(DebugOp)

namespace {
// Stands for the unused places of a 16-byte row. Each takes three characters, as a byte such as "
// 41" does, so the text column stays aligned; a row of 3 bytes needs Fillers(13).
QString Fillers(int n) {
    return QStringLiteral(" ..").repeated(n);
}
} // namespace

class TestDebug : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs this with appendedLines() by the _data suffix and runs that test once per row.
    void appendedLines_data() {
        QTest::addColumn<DebugOp>("op");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("S") << DebugOp([](TDebug& d) { d.S("C:/dist/VELTRIX.exe"); })
                           << QStringList{"C:/dist/VELTRIX.exe"};
        // An empty string counts as a line of its own, even as the first, where the log could be
        // mistaken for one still empty.
        QTest::newRow("S empty first line kept") << DebugOp([](TDebug& d) {
            d.S("");
            d.S("x");
        }) << QStringList{"", "x"};
        QTest::newRow("D negative") << DebugOp([](TDebug& d) { d.D(-42); }) << QStringList{"-42"};
        QTest::newRow("H 255") << DebugOp([](TDebug& d) { d.H(255); }) << QStringList{"000000FF"};
        // Negative numbers appear as their 32-bit two's complement, so -1 gives eight F digits and
        // no minus sign.
        QTest::newRow("H -1") << DebugOp([](TDebug& d) { d.H(-1); }) << QStringList{"FFFFFFFF"};
        QTest::newRow("B") << DebugOp([](TDebug& d) {
            d.B(true);
            d.B(false);
        }) << QStringList{"TRUE", "FALSE"};
        QTest::newRow("L") << DebugOp([](TDebug& d) { d.L('-'); })
                           << QStringList{QString(60, QLatin1Char('-'))};
        QTest::newRow("TH") << DebugOp([](TDebug& d) { d.TH("x", 16); })
                            << QStringList{"x: 00000010"};
        QTest::newRow("TH negative")
            << DebugOp([](TDebug& d) { d.TH("st", -2); }) << QStringList{"st: FFFFFFFE"};
        QTest::newRow("F") << DebugOp([](TDebug& d) { d.F("%s=%d 0x%04X", "n", -7, 255); })
                           << QStringList{"n=-7 0x00FF"};

        // A length of -1 asks for the whole array. With no bytes the count line still comes, but
        // no row follows it.
        QTest::newRow("DUMP empty, whole array")
            << DebugOp([](TDebug& d) { d.DUMP({}, -1); }) << QStringList{"Anzahl: 0"};
        QTest::newRow("DUMP whole array") << DebugOp([](TDebug& d) {
            static const uint8_t bytes[] = {0x41, 0x42, 0x00};
            d.DUMP(bytes, -1);
        }) << QStringList{"Anzahl: 3", "0000:  41 42 00" + Fillers(13) + "  AB."};
        // The count line gives the number of bytes dumped, 2, and not the array's size of 3.
        QTest::newRow("DUMP part of array") << DebugOp([](TDebug& d) {
            static const uint8_t bytes[] = {0x41, 0x42, 0x00};
            d.DUMP(bytes, 2);
        }) << QStringList{"Anzahl: 2", "0000:  41 42" + Fillers(14) + "  AB"};

        QTest::newRow("BUFF 16 bytes")
            << DebugOp([](TDebug& d) {
                   std::vector<uint8_t> bytes(16);
                   for (int i = 0; i < 16; ++i)
                       bytes[i] = uint8_t('a' + i);
                   d.BUFF(bytes.data(), 16);
               })
            << QStringList{
                   "0000:  61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70  abcdefghijklmnop"};
        // The 17th byte starts a second row, whose offset is hexadecimal: 0010 is 16. 0xAB has no
        // printable form here and becomes a dot.
        QTest::newRow("BUFF 17 bytes")
            << DebugOp([](TDebug& d) {
                   std::vector<uint8_t> bytes(17, uint8_t('z'));
                   bytes[16] = 0xAB;
                   d.BUFF(bytes.data(), 17);
               })
            << QStringList{"0000: " + QStringLiteral(" 7A").repeated(16) + "  " +
                               QString(16, QLatin1Char('z')),
                           "0010:  AB" + Fillers(15) + "  ."};
        // Characters 32 to 125 show as themselves, and both neighbours, 31 and 126, become dots.
        // The tilde is therefore expected as a dot, although it is printable ASCII.
        QTest::newRow("BUFF printable range") << DebugOp([](TDebug& d) {
            static const uint8_t bytes[] = {31, 32, 125, 126, 127, 255};
            d.BUFF(bytes, 6);
        }) << QStringList{"0000:  1F 20 7D 7E 7F FF" + Fillers(10) + "  . }..."};
        // Unlike DUMP, BUFF writes no count line, so zero bytes leave the log empty.
        QTest::newRow("BUFF nothing")
            << DebugOp([](TDebug& d) { d.BUFF(nullptr, 0); }) << QStringList{};
    }
    void appendedLines() {
        QFETCH(DebugOp, op);
        QFETCH(QStringList, expected);
        TDebug debug;
        op(debug);
        QCOMPARE(debug.Lines(), expected);
    }

    // 65537 bytes make 4096 full rows and one row with a single byte, 4097 in all, plus the count
    // line. The last full row starts at 65520, FFF0, and the next at 65536, where the offset grows
    // to five digits instead of being cut to 0000.
    void dumpOffsetPastFourDigits() {
        TDebug debug;
        std::vector<uint8_t> bytes(65537, uint8_t('.'));
        bytes.back() = 'Q';
        debug.DUMP(bytes, -1);
        const QStringList lines = debug.Lines();
        QCOMPARE(lines.size(), 1 + 4097);
        QCOMPARE(lines.first(), QStringLiteral("Anzahl: 65537"));
        QVERIFY(lines.at(lines.size() - 2).startsWith(QStringLiteral("FFF0:  2E")));
        QCOMPARE(lines.last(), QStringLiteral("10000:  51") + Fillers(15) + "  Q");
    }

    void clearing_data() {
        QTest::addColumn<DebugOp>("clear");
        QTest::newRow("C") << DebugOp([](TDebug& d) { d.C(); });
        QTest::newRow("double-click") << DebugOp([](TDebug& d) {
            // A text edit is a scroll area and gets its mouse events through the viewport, so the
            // click is sent there.
            QTest::mouseDClick(Child<QPlainTextEdit>(d, "Memo")->viewport(), Qt::LeftButton);
        });
    }
    void clearing() {
        QFETCH(DebugOp, clear);
        TDebug debug;
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(&debug));
        debug.S("one");
        debug.S("two");
        clear(debug);
        // The list must be empty, not hold one empty string; the memo's text alone could not tell
        // the two apart.
        QCOMPARE(debug.Lines(), QStringList{});
        QVERIFY(Child<QPlainTextEdit>(debug, "Memo")->toPlainText().isEmpty());
        // The next line starts the log again, not after an empty one.
        debug.S("three");
        QCOMPARE(debug.Lines(), QStringList{"three"});
    }

    // With --debug the log opens beside the main window, made smaller where
    // the screen has no room for the whole log there, and the main window
    // keeps the keyboard. The offscreen platform activates every window it
    // shows, so what is checked is that window systems are told not to.
    void shownBesideTheMainWindowWithoutTheFocus() {
        QWidget main;
        main.setFixedSize(438, 409);
        // In the corner of the available area, the main window leaves all the spare room to its
        // right and below.
        main.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        TDebug debug;
        PlaceBeside(debug, {&main}, TDebug::LeastSize());
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(&debug));
        QVERIFY(debug.testAttribute(Qt::WA_ShowWithoutActivating));
        // Collects the three rectangles so that a failure shows the geometry of the screen it
        // happened on.
        QString where;
        QDebug(&where) << main.frameGeometry() << debug.frameGeometry()
                       << QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(!debug.frameGeometry().intersects(main.frameGeometry()), qPrintable(where));
        QVERIFY2(
            QGuiApplication::primaryScreen()->availableGeometry().contains(debug.frameGeometry()),
            qPrintable(where));
        QVERIFY(debug.width() >= TDebug::LeastSize().width());
    }

    void closingOnlyHides() {
        TDebug debug;
        QVERIFY(debug.isWindow());
        QVERIFY(debug.isHidden());
        debug.S("before");
        debug.show();
        QVERIFY(QTest::qWaitForWindowExposed(&debug));
        // The window must survive its closing, since the same object is written to and read
        // afterwards.
        QVERIFY(debug.close());
        QVERIFY(debug.isHidden());
        debug.S("after");
        QCOMPARE(debug.Lines(), (QStringList{"before", "after"}));
    }
};

QTEST_MAIN(TestDebug)
#include "tst_debug.moc"
