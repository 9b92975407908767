// The recent-profile list rules.

#include "profiles/recentfiles.h"

#include <QTest>

namespace {

// The range is half open: Paths(6, 6) gives /p/6.vlx to /p/11.vlx, and a count of 0 gives an empty
// list.
QStringList Paths(int from, int count) {
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << QString("/p/%1.vlx").arg(i);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data.
class TstRecentFiles : public QObject {
    Q_OBJECT

private slots:
    void add_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("empty") << QStringList{} << "/p/a.vlx" << QStringList{"/p/a.vlx"};
        QTest::newRow("listed path moves up")
            << QStringList{"/p/a.vlx", "/p/b.vlx", "/p/c.vlx"} << "/p/b.vlx"
            << QStringList{"/p/b.vlx", "/p/a.vlx", "/p/c.vlx"};
        // Paths that differ in letter case are different files here.
        QTest::newRow("other letter case is another profile")
            << QStringList{"/p/living.vlx", "/p/a.vlx"} << "/p/Living.vlx"
            << QStringList{"/p/Living.vlx", "/p/living.vlx", "/p/a.vlx"};
        // Paths(0, 9) ends at /p/8.vlx, so /p/9.vlx, the last entry, makes room for the new one.
        QTest::newRow("eleventh path drops the oldest")
            << Paths(0, 10) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 9);
        QTest::newRow("nine grow to ten")
            << Paths(0, 9) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 9);
        // Moving /p/5.vlx up leaves 0 to 4 and 6 to 11 behind it: still 12, so Add must not trim a
        // long list.
        QTest::newRow("12 from the settings stay 12 for a listed path")
            << Paths(0, 12) << "/p/5.vlx" << QStringList{"/p/5.vlx"} + Paths(0, 5) + Paths(6, 6);
        QTest::newRow("12 grow to 13 for a new path")
            << Paths(0, 12) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 12);
    }
    void add() {
        // QFETCH finds the column by the variable's name, and its type must match the one given to
        // addColumn.
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        TRecentFiles files;
        files.SetEntries(before);
        files.Add(path);
        QTEST(files.Entries(), "after");
    }

    void mergeStored_data() {
        QTest::addColumn<QStringList>("read");   // the file's list at start
        QTest::addColumn<QStringList>("used");   // this window: "+p" loaded or saved, "-i" dropped
        QTest::addColumn<QStringList>("stored"); // the file's list at close
        QTest::addColumn<QStringList>("after");

        QTest::newRow("file unchanged") << QStringList{"a", "b"} << QStringList{"+x"}
                                        << QStringList{"a", "b"} << QStringList{"x", "a", "b"};
        // Two windows closing together: the second kept only its own list.
        QTest::newRow("each window added one")
            << QStringList{"a", "b"} << QStringList{"+x"} << QStringList{"y", "a", "b"}
            << QStringList{"x", "y", "a", "b"};
        // With nothing read at start, p counts as the other window's addition, not as a path
        // dropped here.
        QTest::newRow("both started from no file")
            << QStringList{} << QStringList{"+q"} << QStringList{"p"} << QStringList{"q", "p"};
        QTest::newRow("a path moved up stays on top")
            << QStringList{"a", "b", "c"} << QStringList{"+c"} << QStringList{"y", "a", "b", "c"}
            << QStringList{"c", "y", "a", "b"};
        QTest::newRow("the other's order for the untouched part")
            << QStringList{"a", "b", "c"} << QStringList{} << QStringList{"c", "a", "b"}
            << QStringList{"c", "a", "b"};
        // "-1" is an index, not a path: it removes b. The stored list still has b, so the merge
        // must remember the removal.
        QTest::newRow("a path this window dropped stays dropped")
            << QStringList{"a", "b", "c"} << QStringList{"-1"} << QStringList{"a", "b", "c"}
            << QStringList{"a", "c"};
        QTest::newRow("a path the other dropped stays dropped")
            << QStringList{"a", "b", "c"} << QStringList{"+x"} << QStringList{"a", "c"}
            << QStringList{"x", "a", "c"};
        QTest::newRow("unless this window used it")
            << QStringList{"a", "b", "c"} << QStringList{"+b"} << QStringList{"a", "c"}
            << QStringList{"b", "a", "c"};
        // An empty stored list counts as the other side dropping a and b; only x, used here,
        // survives.
        QTest::newRow("the settings file was removed")
            << QStringList{"a", "b"} << QStringList{"+x"} << QStringList{} << QStringList{"x"};
        // Merging gives x, y and 0 to 8, which is eleven entries, so /p/8.vlx goes too.
        QTest::newRow("ten and a new one each: cut to ten")
            << Paths(0, 10) << QStringList{"+/p/x.vlx"} << QStringList{"/p/y.vlx"} + Paths(0, 9)
            << QStringList{"/p/x.vlx", "/p/y.vlx"} + Paths(0, 8);
        // The stored list already holds 13, and the cut to ten must not shorten it.
        QTest::newRow("a longer list read is not cut")
            << Paths(0, 12) << QStringList{} << QStringList{"/p/y.vlx"} + Paths(0, 12)
            << QStringList{"/p/y.vlx"} + Paths(0, 12);
    }
    void mergeStored() {
        QFETCH(QStringList, read);
        QFETCH(QStringList, used);
        QFETCH(QStringList, stored);
        TRecentFiles files;
        // The entries set here are the starting point MergeStored compares with, so they must be
        // in place before the steps are replayed.
        files.SetEntries(read);
        for (const QString& op : used) {
            if (op.startsWith(u'+'))
                files.Add(op.sliced(1));
            else
                files.RemoveAt(op.sliced(1).toInt());
        }
        files.MergeStored(stored);
        QTEST(files.Entries(), "after");
        // What was written is what the next close starts from.
        files.MergeStored(files.Entries());
        // Merging the list with itself must change nothing, in order or in length, even for the
        // 13-entry row.
        QTEST(files.Entries(), "after");
    }
};

// This main creates only a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstRecentFiles)
#include "tst_recentfiles.moc"
