// The main window worked from the keyboard alone: Tab reaches every control
// in the order of the layout, the colour panels open the picker on Space and
// Enter, Enter works the focused button, and the focus stays where the user
// left it after "Set clock" and after a language switch.

#include "common/modalhelper.h"
#include "fixture.h"

#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"

#include <QTest>

#include <memory>

namespace {

// The controls Tab can reach now, in no order.
QStringList Reachable(QWidget& window) {
    QStringList names;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            names << w->objectName();
    names.sort();
    return names;
}

// Every control Tab visits from `first` until it comes back there.
QList<QWidget*> TabChain(QWidget* first) {
    QList<QWidget*> chain;
    first->setFocus();
    QWidget* at = first;
    do {
        chain << at;
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at && at != first && chain.size() < 100);
    return chain;
}

QRect InWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

class TstKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Row by row, left to right: the next control stands right of the one
    // before on the same row, or on a row below it.
    void tabFollowsTheLayout() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QVERIFY(QTest::qWaitForWindowActive(&m.Main));
        TMainProbe(m.Main).SetChanged(true); // "Save to clock" enabled, so Tab reaches it too
        QVERIFY(f.Settle());
        QVERIFY(m.ButSave->isEnabled());

        const QList<QWidget*> chain = TabChain(m.cbFiles);
        QStringList visited;
        for (QWidget* w : chain)
            visited << w->objectName();
        QStringList sorted = visited;
        sorted.sort();
        QCOMPARE(sorted, Reachable(m.Main));
        // The six colour panels are among them.
        for (const QWidget* panel :
             {m.PanHourColor, m.PanMinColor, m.PanSecColor, m.PanEmpty, m.Pan15Min, m.Pan5Min})
            QVERIFY2(chain.contains(panel), qPrintable(panel->objectName()));
        // So are the ways back from unsaved changes, between the language and
        // "Save to clock".
        const qsizetype discard = chain.indexOf(m.ButDiscard);
        QVERIFY(discard > 0);
        QCOMPARE(chain.mid(discard - 1, 4),
                 (QList<QWidget*>{m.cbLang, m.ButDiscard, m.ButFactory, m.ButSave}));

        for (qsizetype i = 1; i < chain.size(); ++i) {
            const QRect a = InWindow(chain[i - 1]);
            const QRect b = InWindow(chain[i]);
            const bool sameRow = std::abs(a.center().y() - b.center().y()) <= 6;
            const bool onward = sameRow ? b.left() > a.left() : b.center().y() > a.center().y();
            QVERIFY2(onward, qPrintable(QStringLiteral("%1 then %2 in %3")
                                            .arg(visited[i - 1], visited[i], visited.join(' '))));
        }
    }

    void panelOpensThePicker_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("hour, Space") << "PanHourColor" << int(Qt::Key_Space) << "Hour-Display";
        QTest::newRow("minute, Return") << "PanMinColor" << int(Qt::Key_Return) << "Minute-Display";
        QTest::newRow("5 minutes, Enter") << "Pan5Min" << int(Qt::Key_Enter) << "5 Min. Marker";
    }
    void panelOpensThePicker() {
        QFETCH(QString, panel);
        QFETCH(int, key);
        QFETCH(QString, title);
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(QTest::qWaitForWindowActive(f.Main.get()));
        auto* label = Child<TClickLabel>(f.Main.get(), panel);
        label->setFocus();
        QVERIFY(label->hasFocus());

        QString shown;
        modal::WhenShown([&](QWidget* w) {
            shown = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::keyClick(label, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(shown, title);
        QVERIFY(!f.Ui->SetColor->isVisible());
        // Escape left the colour as it was, and the focus comes back to the panel.
        QVERIFY(f.Settle());
        QVERIFY(AppFixture::Writes(*f.Clocks[0]).empty());
        QCOMPARE(f.Main->focusWidget(), label);
    }

    void enterWorksTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::newRow("Set clock") << "ButClockSet" << 0xA1;
        QTest::newRow("Save to clock") << "ButSave" << 0xA4;
        QTest::newRow("Discard changes") << "ButDiscard" << 0xA3;
        QTest::newRow("Factory values") << "ButFactory" << 0xA3;
    }
    void enterWorksTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, command);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(QTest::qWaitForWindowActive(f.Main.get()));
        TMainProbe(*f.Main).SetChanged(true);
        QVERIFY(f.Settle());   // "Save to clock" enabled
        f.PcClock.StepMs = 50; // the wait for the next second moves on
        auto* b = Child<QPushButton>(f.Main.get(), button);
        QVERIFY(b->isEnabled());
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clock, uint8_t(command)), 1);
    }

    // "Set clock" is disabled while the time is set; its focus goes to no
    // other control meanwhile and comes back, also after a failure's message.
    void focusStaysOnSetClock_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("set") << false;
        QTest::newRow("failed") << true;
    }
    void focusStaysOnSetClock() {
        QFETCH(bool, fails);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QVERIFY(QTest::qWaitForWindowActive(&m.Main));
        m.ButClockSet->setFocus();
        f.PcClock.StepMs = 50; // the wait for the next second moves on
        if (fails) clock->ForceCode = 0x81;
        // The focus must have left the button while it was disabled, or its
        // coming back proves nothing; it may go nowhere else.
        bool left = false;
        QStringList elsewhere;
        const QObject watch; // goes before left and elsewhere
        QObject::connect(qApp, &QApplication::focusChanged, &watch,
                         [&](QWidget* old, QWidget* now) {
                             left = left || old == m.ButClockSet;
                             if (now && now != m.ButClockSet) elsewhere << now->objectName();
                         });
        QTest::keyClick(m.ButClockSet, Qt::Key_Space);
        QVERIFY(f.Settle());
        QCOMPARE(AppFixture::CountFrames(*clock, 0xA1), 1);
        QVERIFY(left);
        QCOMPARE(elsewhere, QStringList());
        QVERIFY(m.ButClockSet->isEnabled());
        QCOMPARE(f.Messages.size(), fails ? 1 : 0);
        QCOMPARE(m.Main.focusWidget(), m.ButClockSet);
        // An arrow key now turns nothing.
        QTest::keyClick(m.Main.focusWidget(), Qt::Key_Up);
        QVERIFY(f.Settle());
        QVERIFY(AppFixture::Writes(*clock).empty());
    }

    // A keyboard user presses "Set clock" twice, the second press while the
    // first waits for the second's edge: the second press works no other
    // control (the panel after "Set clock" would open its picker), the time
    // goes out once, and the focus is back on "Set clock" at the end.
    void secondPressOnSetClockWorksNothingElse_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space, Space") << int(Qt::Key_Space);
        QTest::newRow("Return, Return") << int(Qt::Key_Return);
    }
    void secondPressOnSetClockWorksNothingElse() {
        QFETCH(int, key);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QVERIFY(QTest::qWaitForWindowActive(&m.Main));
        m.ButClockSet->setFocus();
        // 250 ms into the PC's second: the wait for its edge is under way
        // when the second press comes.
        f.PcClock.Set(QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 250)));
        f.PcClock.StepMs = 1;
        QStringList opened;
        bool pressedAgain = false;
        f.PcClock.OnSleep = [&] {
            if (std::exchange(pressedAgain, true)) return;
            // A picker the press opens is modal: noted and closed, so the
            // press returns; the watch ends with this press.
            QTimer closer;
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
                    opened << w->windowTitle();
                    QTest::keyClick(w, Qt::Key_Escape);
                }
            });
            closer.start();
            // As the keyboard delivers it: to whatever has the focus now.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key));
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QVERIFY(pressedAgain);
        QCOMPARE(opened, QStringList());
        QVERIFY(!f.Ui->SetColor.get() || !f.Ui->SetColor->isVisible());
        QCOMPARE(AppFixture::CountFrames(*clock, 0xA1), 1);
        QVERIFY(AppFixture::Writes(*clock).empty());
        QTRY_VERIFY(m.ButClockSet->isEnabled());
        QCOMPARE(QApplication::focusWidget(), m.ButClockSet);
    }

    // The user steps through the language list with the arrow keys; each
    // step switches the language and the list keeps the focus.
    void focusStaysOnTheLanguageList() {
        TLocalisation localisation(CarriedLocales, [] { return QStringLiteral("en"); });
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QVERIFY(QTest::qWaitForWindowActive(&m.Main));
        // At the start the focus is on Exit, as designed.
        QCOMPARE(QApplication::focusWidget(), m.ButExit);
        auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
        const int english = cbLang->findText("English");
        const int german = cbLang->findText("German");
        QVERIFY(english >= 0 && german >= 0);
        cbLang->setFocus();
        QTest::keyClick(cbLang, german > english ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(m.ButExit->text(), QString("Ende"));
        QCOMPARE(QApplication::focusWidget(), cbLang);
        QTest::keyClick(cbLang, german > english ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(m.ButExit->text(), QString("Exit"));
        QCOMPARE(QApplication::focusWidget(), cbLang);
    }
};

QTEST_MAIN(TstKeyboard)
#include "tst_keyboard.moc"
