/*
 * Checks how FoldLine cuts one line to a maximum width and how FoldLines does the same for text
 * that already holds line breaks. The width function is passed in, so the tests need neither a
 * font nor an application object.
 */
#include "model/linefold.h"

#include <QTest>

namespace {
// One unit per character, so the expected folds can be read off the text.
int CharWidth(QStringView text) {
    return static_cast<int>(text.size());
}
} // namespace

class TstLineFold : public QObject {
    Q_OBJECT
private slots:
    void folds_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits: kept as it is") << "short line" << 20 << QStringList{"short line"};
        QTest::newRow("empty") << "" << 5 << QStringList{""};
        QTest::newRow("at the last blank that fits")
            << "aaa bbb ccc" << 7 << QStringList{"aaa bbb", "ccc"};
        // The blank at index 4 lies just outside the four units that fit, yet the fold uses it and
        // drops it: "bbbb" starts without it.
        QTest::newRow("blank just past the fit") << "aaaa bbbb" << 4 << QStringList{"aaaa", "bbbb"};
        // A slash stays at the end of its piece, while a blank at a fold is dropped. The first 16
        // units hold a blank at index 2 and a slash at index 13; the later one wins.
        QTest::newRow("path between its folders")
            << "in /home/user/.local/share/veltrix/SIM0001.eep: Read-only" << 16
            << QStringList{"in /home/user/", ".local/share/", "veltrix/",
                           "SIM0001.eep:", "Read-only"};
        QTest::newRow("no blank nor slash: cut where it fits")
            << "abcdefghij" << 4 << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("a leading slash is no fold")
            << "/abcdefgh" << 4 << QStringList{"/abc", "defg", "h"};
        // Each piece takes at least one character even if that is wider than the limit, otherwise
        // the fold would never advance.
        QTest::newRow("narrower than a character still ends")
            << "abc" << 0 << QStringList{"a", "b", "c"};
    }
    void folds() {
        QFETCH(QString, line);
        QFETCH(int, maxWidth);
        QFETCH(QStringList, lines);
        QCOMPARE(FoldLine(line, maxWidth, CharWidth), lines);
    }

    void keepsTheTextsOwnBreaks() {
        QCOMPARE(FoldLines("WRITE ERROR 000080C7\nthe clock answers", 12, CharWidth),
                 QString("WRITE ERROR\n000080C7\nthe clock\nanswers"));
        QCOMPARE(FoldLines("a\n\nb", 12, CharWidth), QString("a\n\nb"));
    }
};

QTEST_APPLESS_MAIN(TstLineFold)
#include "tst_linefold.moc"
