// The recent-profile list rules.

#include "profiles/recentfiles.h"

#include <QTest>

namespace {

QStringList Paths(int from, int count) {
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << QString("/p/%1.vlx").arg(i);
    return out;
}

} // namespace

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
        QTest::newRow("eleventh path drops the oldest")
            << Paths(0, 10) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 9);
        QTest::newRow("nine grow to ten")
            << Paths(0, 9) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 9);
        QTest::newRow("12 from the settings stay 12 for a listed path")
            << Paths(0, 12) << "/p/5.vlx" << QStringList{"/p/5.vlx"} + Paths(0, 5) + Paths(6, 6);
        QTest::newRow("12 grow to 13 for a new path")
            << Paths(0, 12) << "/p/new.vlx" << QStringList{"/p/new.vlx"} + Paths(0, 12);
    }
    void add() {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        TRecentFiles files;
        files.SetEntries(before);
        files.Add(path);
        QTEST(files.Entries(), "after");
    }
};

QTEST_GUILESS_MAIN(TstRecentFiles)
#include "tst_recentfiles.moc"
