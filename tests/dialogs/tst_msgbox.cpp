/*
 * Drives a modal message box through its Execute call and checks its look, layout, keyboard
 * handling and results. Execute blocks until the box closes, so Run registers a callback first,
 * which copies the box's state into a Seen, gives the answer and lets Execute return; the test
 * functions then compare the copy. The callback, the Beeping handler and the tests share the
 * fixture's box and beep counter, which init makes afresh and cleanup tears down. Most checks are
 * data driven: a function ending in _data fills the rows that its partner fetches. Exact pixel
 * positions are part of what is tested.
 */
#include "common/children.h"
#include "common/modalhelper.h"
#include "dialogs/msgbox.h"
#include "translate/translate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <memory>

// QTest keeps column values in QVariants, so the enum has to be a known metatype before addColumn
// and QFETCH can carry it.
Q_DECLARE_METATYPE(TMsgDlgType)

namespace {
// Holds copies instead of button pointers, because the box has no push buttons left once Execute
// has returned, as secondCallStartsAfresh checks.
struct ButtonSeen {
    QString name, caption;
    QRect geometry;
};

// What the box looked like while it was open; read after it closed, since a
// failed check inside the modal loop would leave the box open for good.
struct Seen {
    bool shown = false;
    // Stands until Execute returns; it differs from -1, which Run uses for a box that the answer
    // did not close.
    int result = -100;
    QString title;
    bool imgShown = false;
    QImage icon;
    QString labelText;
    QRect label;
    QSize size;
    // Taken from the frame geometry, window decorations included, so it must be compared with the
    // main window's frame centre and not its client area.
    QPoint centre;
    std::vector<ButtonSeen> buttons;
    int pushButtons = 0;
    QString focused;
    int beepsBeforeShown = 0;
    bool closeBox = false;
    bool openAfterAnswer = false;
};

// Paints the style's icon on a transparent 32 by 32 pixmap to get the reference that kinds
// compares with the picture in the box. The comparison is exact, so size and background have to
// match what the box draws.
QImage StyleIcon(QStyle::StandardPixmap which) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    qApp->style()->standardIcon(which).paint(&painter, pixmap.rect());
    // Painting must end before the pixmap is read, as the painter would otherwise stay active on
    // it until the function returns.
    painter.end();
    return pixmap.toImage();
}
} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> mainWindow;
    // Declared after mainWindow and so destroyed before it, the same order that cleanup uses.
    std::unique_ptr<TMsgBox> box;
    int beeps = 0;

    // Runs Execute and answers as soon as the box shows: `press` is the
    // caption of the button clicked, "Escape", "close box", or "Return on "
    // and the caption of the button focused first. A box the answer leaves
    // open is ended with -1.
    Seen Run(const QString& text, TMsgDlgType type, const QString& title, TMsgBut buttons,
             bool beep, const QString& press) {
        Seen seen;
        TMsgBox* b = box.get();
        // Has to be set up before Execute, which does not return while the box is open. Capturing
        // seen by reference works because the callback runs inside that call, while Run's locals
        // still exist.
        modal::WhenShown([&seen, b, press, this](QWidget* w) {
            seen.shown = w == b;
            seen.title = b->windowTitle();
            const QLabel* img = Child<QLabel>(b, "Img");
            const QLabel* info = Child<QLabel>(b, "InfoLabel");
            // isVisible is true only while the window itself is shown too, so this can't be asked
            // after the box has closed.
            seen.imgShown = img->isVisible();
            seen.icon = img->pixmap().toImage();
            seen.labelText = info->text();
            seen.label = info->geometry();
            seen.size = b->size();
            seen.centre = b->frameGeometry().center();
            // The box numbers its buttons from 1, so the entry at index 0 of the vector is But1.
            for (int n = 1; n <= b->ButCnt(); ++n) {
                const QPushButton* p = Child<QPushButton>(b, QStringLiteral("But%1").arg(n));
                seen.buttons.push_back({p->objectName(), p->text(), p->geometry()});
            }
            // Counts push buttons by type and not by name, so one left from an earlier call or
            // outside the But numbering makes this differ from the expected count.
            seen.pushButtons = int(b->findChildren<QPushButton*>().size());
            // For a window, focusWidget gives the child that has or would get the focus, so the
            // check doesn't depend on the platform activating the box.
            if (QWidget* f = b->focusWidget()) seen.focused = f->objectName();
            // Read before the answer is given; errorForm compares it with the final count to tell
            // a beep on opening from a later one.
            seen.beepsBeforeShown = beeps;
            seen.closeBox = b->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            const QString returnOn = QStringLiteral("Return on ");
            if (press == QLatin1String("Escape")) {
                QTest::keyClick(b, Qt::Key_Escape);
            } else if (press == QLatin1String("close box")) {
                b->close(); // what the window manager's close box asks
            } else if (press.startsWith(returnOn)) {
                // Cuts off the ten characters of the prefix, so "Return on No" looks for the
                // button "No".
                if (QPushButton* p = modal::FindButton(b, press.mid(returnOn.size()))) {
                    p->setFocus();
                    QTest::keyClick(p, Qt::Key_Return);
                }
            } else if (QPushButton* p = modal::FindButton(b, press)) {
                // A caption that matches no button clicks nothing; the box is then still visible
                // below and ends with -1, so a wrong caption fails the result check instead of
                // hanging the run.
                p->click();
            }
            // Keys and clicks are handled synchronously, so a box that accepted the answer is
            // already hidden here.
            seen.openAfterAnswer = b->isVisible();
            if (seen.openAfterAnswer) b->done(-1);
        });
        seen.result = box->Execute(text, type, title, buttons, beep);
        return seen;
    }

private slots:
    // QTest calls this before each test function and again for each data row, so no row inherits a
    // box, its title or a beep count from another.
    void init() {
        mainWindow = std::make_unique<QWidget>();
        box = std::make_unique<TMsgBox>(mainWindow.get());
        beeps = 0;
        box->SetAudible(false);
        // Counts the signal, not a sound: errorForm expects one beep although SetAudible(false)
        // was called above.
        connect(box.get(), &TMsgBox::Beeping, this, [this] { ++beeps; });
    }
    void cleanup() {
        // The box goes first: a Qt parent deletes its children, so a box still owned here would be
        // deleted twice if its parent went before it.
        box.reset();
        mainWindow.reset();
        // The translator is set outside the fixture and would outlive the test, so the German
        // captions of followsLanguage would reach later tests.
        SetTranslator({});
    }

    // Checks the whole form of an error with one button, including that its Close answers
    // mrCancel.
    void errorForm() {
        const Seen seen =
            Run("WRITE ERROR 0000A000", mtError, "", MsgButtons({mbClose}), true, "Close");
        QVERIFY(seen.shown);
        QCOMPARE(seen.result, int(mrCancel));
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QVERIFY(seen.imgShown);
        // With an icon the label starts at x 68; kinds expects x 20 where there is none.
        QCOMPARE(seen.label.topLeft(), QPoint(68, 8));
        QCOMPARE(seen.buttons.size(), 1u);
        QCOMPARE(seen.buttons[0].caption, QStringLiteral("Close"));
        QCOMPARE(seen.focused, QStringLiteral("But1"));
        QCOMPARE(seen.beepsBeforeShown, 1);
        // Still one after the box has closed, so neither the answer nor the closing beeped again.
        QCOMPARE(beeps, 1);
        QVERIFY(seen.closeBox);
    }

    // A keyboard user ends the box with Escape or works its focused button
    // with Return; the close box answers as Escape does.
    void keyboardAndCloseBox_data() {
        QTest::addColumn<TMsgBut>("buttons");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result"); // -1: the box stays open
        const TMsgBut question = MsgButtons({mbYes, mbNo, mbAbort});
        const TMsgBut error = MsgButtons({mbClose});
        QTest::newRow("Escape on an error") << error << "Escape" << int(mrCancel);
        QTest::newRow("close box on an error") << error << "close box" << int(mrCancel);
        QTest::newRow("Escape on the closing question") << question << "Escape" << int(mrAbort);
        QTest::newRow("close box on the closing question")
            << question << "close box" << int(mrAbort);
        // These rows fix which button Escape stands for. Abort wins over Close, which alone gives
        // mrCancel; No answers where neither is present; Ok answers when it is the only button.
        QTest::newRow("Escape with Close and Abort")
            << MsgButtons({mbClose, mbAbort}) << "Escape" << int(mrAbort);
        QTest::newRow("Escape with Yes and No")
            << MsgButtons({mbYes, mbNo}) << "Escape" << int(mrNo);
        QTest::newRow("Escape with Ok alone") << MsgButtons({mbOK}) << "Escape" << int(mrOk);
        // With Yes and Ok no button counts as the way out, so Escape leaves the box open and Run
        // ends it with -1.
        QTest::newRow("Escape where nothing cancels")
            << MsgButtons({mbYes, mbOK}) << "Escape" << -1;
        // The focus starts on But1, here Yes, so mrNo shows that Return works the focused button
        // and not the first one.
        QTest::newRow("Return on No") << question << "Return on No" << int(mrNo);
        QTest::newRow("Return on Abort") << question << "Return on Abort" << int(mrAbort);
        QTest::newRow("Return on Close") << error << "Return on Close" << int(mrCancel);
    }
    void keyboardAndCloseBox() {
        QFETCH(TMsgBut, buttons);
        QFETCH(QString, answer);
        QFETCH(int, result);
        const Seen seen = Run("text", mtConfirmation, "", buttons, false, answer);
        QVERIFY(seen.shown);
        // Checked apart from the result, so that a box which closed by itself with -1 would not
        // pass for one that stayed open.
        QCOMPARE(seen.openAfterAnswer, result == -1);
        QCOMPARE(seen.result, result);
    }

    void kinds_data() {
        QTest::addColumn<TMsgDlgType>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon"); // a QStyle::StandardPixmap, or -1 for none
        QTest::newRow("warning") << mtWarning << "Warning" << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("error") << mtError << "Error" << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("information")
            << mtInformation << "Information" << int(QStyle::SP_MessageBoxInformation);
        QTest::newRow("confirmation")
            << mtConfirmation << "Confirmation" << int(QStyle::SP_MessageBoxQuestion);
        QTest::newRow("custom") << mtCustom << "Message" << -1;
    }
    void kinds() {
        QFETCH(TMsgDlgType, type);
        QFETCH(QString, title);
        QFETCH(int, icon);
        // The box before carries an icon, so a leftover picture or place would show.
        Run("first", mtError, "", MsgButtons({mbOK}), false, "Ok");
        const Seen seen = Run("text", type, "", MsgButtons({mbOK}), false, "Ok");
        QCOMPARE(seen.result, int(mrOk));
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.imgShown, icon >= 0);
        QCOMPARE(seen.label.topLeft(), icon >= 0 ? QPoint(68, 8) : QPoint(20, 8));
        if (icon >= 0) QCOMPARE(seen.icon, StyleIcon(QStyle::StandardPixmap(icon)));
        // Covers both calls: with beep false even the error box stays silent.
        QCOMPARE(beeps, 0);
    }

    void callersTitleKept() {
        const Seen seen =
            Run("Parameters changed", mtConfirmation, "Confirm", MsgButtons({mbYes}), false, "Yes");
        QCOMPARE(seen.title, QStringLiteral("Confirm"));
    }

    void sizeFollowsText_data() {
        QTest::addColumn<TMsgDlgType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grows");
        QTest::newRow("short") << mtError << "Short" << false;
        // A run of W has neither a blank nor a slash, the places where longLinesFold expects a
        // break, so the box has to widen for it.
        QTest::newRow("wide with icon") << mtError << QString(80, QLatin1Char('W')) << true;
        QTest::newRow("wide without icon") << mtCustom << QString(80, QLatin1Char('W')) << true;
        QTest::newRow("tall") << mtInformation << QStringLiteral("line\r\n").repeated(8) + "end"
                              << true;
    }
    void sizeFollowsText() {
        QFETCH(TMsgDlgType, type);
        QFETCH(QString, text);
        QFETCH(bool, grows);
        const Seen seen = Run(text, type, "", MsgButtons({mbClose}), false, "Close");
        if (!grows) QCOMPARE(seen.size, QSize(280, 120));
        // The box keeps 20 px right of the label and 75 px beyond its height, but never goes below
        // 280 by 120. A label at x 68 that is 300 wide and 100 high gives 388 by 175; the buttons,
        // 55 px above the bottom edge, then start at y 120, 12 px below a label whose top is at 8.
        const QSize expected(std::max(280, seen.label.x() + seen.label.width() + 20),
                             std::max(120, seen.label.height() + 75));
        QCOMPARE(seen.size, expected);
        // The formula also holds for a box at its minimum size, so growth has to be checked
        // separately.
        if (grows) QVERIFY(seen.size.width() > 280 || seen.size.height() > 120);
        QVERIFY(!seen.labelText.contains(QLatin1Char('\r')));
        for (const ButtonSeen& b : seen.buttons)
            QCOMPARE(b.geometry.y(), seen.size.height() - 55);
    }

    // A cause naming a long path folds between the path's folders instead of
    // stretching the box; lines that fit stay as written, and a screen
    // reader gets the message unfolded.
    void longLinesFold() {
        const QString path = "/home/someone/.local/share/veltrix/veltrix-setup/a/rather/deep/"
                             "folder/for/the/simulated/clocks/SIM0001.eep";
        const QString cause = "the clock answers with status 0xC7: cannot keep the parameter "
                              "block in " +
                              path + ": Read-only file system";
        const Seen seen = Run("WRITE ERROR 000080C7\r\n" + cause, mtError, "",
                              MsgButtons({mbClose}), false, "Close");
        const QStringList lines = seen.labelText.split('\n');
        // The message has two lines of its own, so a third proves that at least one was folded.
        QVERIFY2(lines.size() > 2, qPrintable(seen.labelText));
        QCOMPARE(lines[0], QString("WRITE ERROR 000080C7"));
        // Measures with the label's own font, the one its text is laid out in; the label, unlike
        // the buttons, is still there after the box has closed.
        const QFontMetrics metrics(Child<QLabel>(box.get(), "InfoLabel")->font());
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= 480, qPrintable(line));
        // The widest box with an icon: 68 px to the label, 480 px of text and a 20 px margin, 568
        // in all.
        QVERIFY2(seen.size.width() <= 68 + 480 + 20,
                 qPrintable(QString::number(seen.size.width())));
        // Folded at blanks (dropped) and after slashes (kept), nothing lost.
        QCOMPARE(lines.mid(1).join(' ').remove(' '), QString(cause).remove(' '));
        // Every line that holds part of the path ends between two folders,
        // but the one with the file's name.
        for (const QString& line : lines.mid(1))
            QVERIFY2(!line.contains('/') || line.endsWith('/') || line.contains("SIM0001.eep"),
                     qPrintable(line));
        // The accessible name keeps the caller's break as a plain \n, without the \r, and has none
        // of the breaks added by folding.
        QCOMPARE(Child<QLabel>(box.get(), "InfoLabel")->accessibleName(),
                 "WRITE ERROR 000080C7\n" + cause);
    }

    void lineBreaksStackLines() {
        const Seen one = Run("line", mtError, "", MsgButtons({mbClose}), false, "Close");
        const Seen three =
            Run("line\r\nline\r\nline", mtError, "", MsgButtons({mbClose}), false, "Close");
        QVERIFY(three.label.height() >= 3 * one.label.height());
        // The three lines are the same text, so a width above that of one line would mean the
        // breaks were not honoured.
        QCOMPARE(three.label.width(), one.label.width());
    }

    void buttonRow_data() {
        QTest::addColumn<TMsgBut>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("lefts");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        const TMsgBut yesNoAbort = MsgButtons({mbYes, mbNo, mbAbort});
        const QStringList ynaCaptions{"Yes", "No", "Abort"};
        // Buttons are 75 wide with 10 between them, centred in 280. Three take 245, which leaves
        // 35, and half of that rounds up to 18; the next ones follow at steps of 85. One button
        // gives 102.5, rounded to 103, and two give 60.
        const QList<int> threeLefts{18, 103, 188};
        QTest::newRow("close") << MsgButtons({mbClose}) << QStringList{"Close"} << QList<int>{103}
                               << "Close" << int(mrCancel);
        QTest::newRow("yes") << yesNoAbort << ynaCaptions << threeLefts << "Yes" << int(mrYes);
        QTest::newRow("no") << yesNoAbort << ynaCaptions << threeLefts << "No" << int(mrNo);
        QTest::newRow("abort") << yesNoAbort << ynaCaptions << threeLefts << "Abort"
                               << int(mrAbort);
        // Asked for as Abort, Close but shown as Close, Abort: the box has its own order, and the
        // numbering of the But names follows it.
        QTest::newRow("abort and close")
            << MsgButtons({mbAbort, mbClose}) << QStringList{"Close", "Abort"}
            << QList<int>{60, 145} << "Abort" << int(mrAbort);
        const TMsgBut all = MsgButtons({mbYes, mbNo, mbOK, mbClose, mbIgnore, mbAbort});
        const QStringList allCaptions{"Close", "Yes", "No", "Ok", "Ignore", "Abort"};
        // The same rule applied to six buttons: they take 500 px, so centring in 280 starts them
        // at -110.
        const QList<int> allLefts{-110, -25, 60, 145, 230, 315};
        QTest::newRow("all, ok") << all << allCaptions << allLefts << "Ok" << int(mrOk);
        QTest::newRow("all, ignore") << all << allCaptions << allLefts << "Ignore" << int(mrIgnore);
    }
    void buttonRow() {
        QFETCH(TMsgBut, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, lefts);
        QFETCH(QString, press);
        QFETCH(int, result);
        const Seen seen = Run("Short", mtConfirmation, "", buttons, false, press);
        QCOMPARE(seen.result, result);
        // The expected lefts hold only for a box 280 wide, hence the short text and this check
        // ahead of the positions.
        QCOMPARE(seen.size.width(), 280);
        QCOMPARE(seen.pushButtons, captions.size());
        QCOMPARE(seen.buttons.size(), std::size_t(captions.size()));
        for (std::size_t i = 0; i < seen.buttons.size(); ++i) {
            const ButtonSeen& b = seen.buttons[i];
            QCOMPARE(b.name, QStringLiteral("But%1").arg(i + 1));
            QCOMPARE(b.caption, captions[i]);
            QCOMPARE(b.geometry.x(), lefts[i]);
            QCOMPARE(b.geometry.y(), 120 - 55);
            QCOMPARE(b.geometry.width(), 75);
        }
        // Recorded before the answer, so it is the first button in rows that press another one
        // too.
        QCOMPARE(seen.focused, QStringLiteral("But1"));
        QCOMPARE(beeps, 0);
    }

    void secondCallStartsAfresh() {
        Run("first", mtConfirmation, "", MsgButtons({mbYes, mbNo, mbAbort}), false, "No");
        // Hidden buttons would still be found as children, so this requires them to be gone by the
        // time Execute returns.
        QVERIFY(box->findChildren<QPushButton*>().isEmpty());
        QCOMPARE(box->ButCnt(), 0);

        const Seen seen = Run("second", mtError, "", MsgButtons({mbClose}), false, "Close");
        QCOMPARE(seen.result, int(mrCancel));
        QCOMPARE(seen.pushButtons, 1);
        QCOMPARE(seen.buttons.size(), 1u);
        // Both the name and the x of 103 show a fresh start: numbering resumes at 1 and a single
        // button is centred, whatever the three before it were.
        QCOMPARE(seen.buttons[0].name, QStringLiteral("But1"));
        QCOMPARE(seen.buttons[0].geometry.x(), 103);
        QCOMPARE(seen.focused, QStringLiteral("But1"));
        QVERIFY(box->findChildren<QPushButton*>().isEmpty());
    }

    void followsLanguage() {
        const QHash<QString, QString> german{{"Yes", "Ja"}, {"Error", "Fehler"}};
        // The table is captured by value, because the translator stays installed until cleanup,
        // after this function's locals are gone. For a text without an entry, such as "Ok",
        // value() returns an empty string, and the box is expected to show the original.
        SetTranslator([german](const QString& text) { return german.value(text); });
        // Run finds buttons by the caption on screen, so the answer has to be the translated "Ja".
        // The message "Error" is itself a key of the table, so a box that translated it would show
        // "Fehler".
        const Seen seen = Run("Error", mtError, "", MsgButtons({mbYes, mbOK}), false, "Ja");
        QCOMPARE(seen.result, int(mrYes));
        QCOMPARE(seen.title, QStringLiteral("Fehler"));
        QCOMPARE(seen.buttons.size(), 2u);
        QCOMPARE(seen.buttons[0].caption, QStringLiteral("Ja"));
        QCOMPARE(seen.buttons[1].caption, QStringLiteral("Ok"));
        // The caller's own text is shown as given.
        QCOMPARE(seen.labelText, QStringLiteral("Error"));
    }

    void centredOverMainWindowEachCall() {
        mainWindow->setGeometry(100, 100, 600, 400);
        mainWindow->show();
        // The frame geometry is reliable only once the window is really on screen, and the wanted
        // centre is computed from it.
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
        // The second place shows that the position is worked out on each call and not kept from
        // the first.
        for (const QPoint to : {QPoint(100, 100), QPoint(180, 350)}) {
            mainWindow->move(to);
            const QPoint want = mainWindow->frameGeometry().center();
            const Seen seen = Run("text", mtInformation, "", MsgButtons({mbOK}), false, "Ok");
            // Allows for centres rounded to whole pixels: one pixel off in both x and y adds up to
            // 2 and still passes.
            QVERIFY2((seen.centre - want).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("centre %1,%2, main window's %3,%4")
                                    .arg(seen.centre.x())
                                    .arg(seen.centre.y())
                                    .arg(want.x())
                                    .arg(want.y())));
        }
    }

    // A main window that reaches past the screen's edge does not take the
    // box with it: the box lies wholly on the screen.
    void staysOnTheScreen() {
        const QRect screen = mainWindow->screen()->availableGeometry();
        // Puts the main window's centre 150 px right of the screen's edge and 100 px below it. A
        // box 280 by 120 centred there would start about 10 px past the right edge, wholly out of
        // view, so it passes only if it is moved back.
        mainWindow->setGeometry(screen.right() - 150, screen.bottom() - 100, 600, 400);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
        QRect frame;
        // Sets up its own callback instead of using Run, because it needs the whole frame and Seen
        // keeps only the centre.
        modal::WhenShown([&](QWidget* b) {
            frame = b->frameGeometry();
            modal::FindButton(b, "Ok")->click();
        });
        box->Execute("text", mtInformation, "", MsgButtons({mbOK}), false);
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
    }
};

// Supplies a main that creates the QApplication the widgets need and runs the private slots as
// tests. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
