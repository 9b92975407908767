// The clickable label as the main window uses it, plain: its clicks, its
// double clicks, and that the mouse over it leaves its colours alone. The
// link look is the about box's (tst_about).

#include "dialogs/clicklabel.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Each slot ending in _data fills the table for the slot named without that ending, which Qt Test
// then calls once per row. A column name has to match the one QFETCH or QTEST asks for, and the
// streamed values must have the column's exact type. Each test builds its own label, so nothing
// carries over from row to row.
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
        // The centre of a 25 by 21 label is (12, 10), so the shifted release lands at y = 50,
        // below the label, yet still goes to the label as the end of its press.
        QTest::mouseRelease(&label, button, {}, releasedOnLabel ? inside : inside + QPoint(0, 40));
        // The cast gives the count the type of the column, since QTEST compares only equal types.
        QTEST(int(clicked.size()), "clicks");
        // A single press and release must not be taken for a double click, whichever button was
        // used.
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
        // Only doubleClicked is counted here; single clicks sent along with it play no part in the
        // result.
        QTest::mouseDClick(&label, button, {}, label.rect().center());
        QTEST(int(doubleClicked.size()), "doubleClicks");
    }

    // A label that acts is worked from the keyboard: Tab reaches it, Space
    // and Enter click it; one that only shows takes neither focus nor keys.
    void keyboard_data() {
        QTest::addColumn<bool>("takesFocus");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("clicks");
        // Qt::NoModifier alone is a plain enum value; the column holds the flags type, so the rows
        // need it converted first.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Space") << true << int(Qt::Key_Space) << none << 1;
        QTest::newRow("Return") << true << int(Qt::Key_Return) << none << 1;
        // The keypad key arrives with a modifier of its own and still has to click, whereas Shift
        // below must prevent it, so modifiers cannot all be treated alike.
        QTest::newRow("keypad Enter")
            << true << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::newRow("Shift+Space")
            << true << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
        QTest::newRow("a letter") << true << int(Qt::Key_A) << none << 0;
        QTest::newRow("plain label, Space") << false << int(Qt::Key_Space) << none << 0;
    }
    void keyboard() {
        QFETCH(bool, takesFocus);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget window;
        // Created before the label, so it comes first in the tab order and one Tab leads from it
        // to the label.
        auto* before = new QLineEdit(&window);
        auto* label = new TClickLabel("0F", &window);
        label->setGeometry(40, 0, 25, 21);
        if (takesFocus) label->TakeKeyboardFocus();
        window.show();
        // Focus is only given inside an active window; without this wait hasFocus() could be false
        // in every row.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(label->hasFocus(), takesFocus);

        QSignalSpy clicked(label, &TClickLabel::clicked);
        // The key is sent straight to the label, focused or not, so the plain row shows that the
        // label itself ignores Space.
        QTest::keyClick(label, Qt::Key(key), modifiers);
        QTEST(int(clicked.size()), "clicks");
    }

    // The focus shows on the label, drawn in its text colour, whatever the
    // colour behind it.
    void focusShows_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("red") << QColor(Qt::red) << QColor(Qt::black);
        // The number is read as RRGGBB and made opaque: red 0, green 57, blue 255.
        QTest::newRow("blue") << QColor(0x0039FF) << QColor(Qt::white);
    }
    void focusShows() {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QWidget window;
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        auto* label = new TClickLabel("0F", &window);
        label->setGeometry(0, 0, 25, 21);
        label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
        label->TakeKeyboardFocus();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Showing the window may already have focused the label, so the focus is moved away before
        // the first picture.
        other->setFocus();
        const QImage unfocused = label->grab().toImage();
        label->setFocus();
        const QImage focused = label->grab().toImage();
        // The ring runs down just inside the frame, left of the centred caption.
        const auto ringPixels = [&text](const QImage& image) {
            int n = 0;
            // Rows 3 to 17 give fifteen pixels, clear of the top and bottom of the 21 pixel high
            // label.
            for (int y = 3; y < 18; ++y)
                n += image.pixelColor(2, y) == text;
            return n;
        };
        // Zero here proves that neither frame nor caption puts the text colour in this column, so
        // what is counted later comes from the focus.
        QCOMPARE(ringPixels(unfocused), 0);
        // Four of the fifteen pixels are enough, so a ring drawn with gaps passes too.
        QVERIFY(ringPixels(focused) >= 4);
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
        // Shows that the label took notice of the enter event; otherwise the unchanged colour
        // would prove nothing.
        QVERIFY(label.Hot());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QVERIFY(!label.Hot());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QCOMPARE(label.font(), font);
        // Qt sets this attribute when a widget is given its own cursor, so the label must not have
        // changed the pointer either.
        QVERIFY(!label.testAttribute(Qt::WA_SetCursor));
    }
};

QTEST_MAIN(TestClickLabel)
#include "tst_clicklabel.moc"
