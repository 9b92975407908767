// The clickable label as the main window uses it, plain: its clicks, its
// double clicks, and that the mouse over it leaves its colours alone. The
// link look is the about box's (tst_about).

#include "dialogs/clicklabel.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

class TestClickLabel : public QObject {
    Q_OBJECT

private slots:
    void clicks_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releasedOnLabel");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left click") << Qt::LeftButton << true << 1;
        QTest::newRow("released off the label") << Qt::LeftButton << false << 0;
        QTest::newRow("right click") << Qt::RightButton << true << 0;
    }
    void clicks() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releasedOnLabel);
        TClickLabel label;
        label.resize(25, 21);
        QSignalSpy clicked(&label, &TClickLabel::clicked);
        QSignalSpy doubleClicked(&label, &TClickLabel::doubleClicked);
        const QPoint inside = label.rect().center();
        QTest::mousePress(&label, button, {}, inside);
        QTest::mouseRelease(&label, button, {}, releasedOnLabel ? inside : inside + QPoint(0, 40));
        QTEST(int(clicked.size()), "clicks");
        QCOMPARE(doubleClicked.size(), 0);
    }

    void doubleClick_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("doubleClicks");
        QTest::newRow("left") << Qt::LeftButton << 1;
        QTest::newRow("right") << Qt::RightButton << 0;
    }
    void doubleClick() {
        QFETCH(Qt::MouseButton, button);
        TClickLabel label;
        label.resize(305, 13);
        QSignalSpy doubleClicked(&label, &TClickLabel::doubleClicked);
        QTest::mouseDClick(&label, button, {}, label.rect().center());
        QTEST(int(doubleClicked.size()), "doubleClicks");
    }

    // A colour panel shows the clock's colour, also while the mouse is over it.
    void plainLabelKeepsItsLook() {
        TClickLabel label;
        QPalette pal = label.palette();
        pal.setColor(QPalette::WindowText, Qt::yellow);
        label.setPalette(pal);
        const QFont font = label.font();
        QVERIFY(!font.underline());

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&label, &enter);
        QVERIFY(label.Hot());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QVERIFY(!label.Hot());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QCOMPARE(label.font(), font);
        QVERIFY(!label.testAttribute(Qt::WA_SetCursor));
    }
};

QTEST_MAIN(TestClickLabel)
#include "tst_clicklabel.moc"
