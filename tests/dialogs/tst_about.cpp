// The about box: its texts on every showing, in English and German, the
// picture of the clock, the link, and the two ways of closing it.

#include "common/children.h"
#include "common/modalhelper.h"
#include "dialogs/about.h"
#include "dialogs/clicklabel.h"
#include "dialogs/dialogresult.h"
#include "face/clockface.h"
#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"
#include "translate/translate.h"
#include <QTest>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr char Title[] = "VELTRIX Setup Tool v13.5";

// What a rich-text label reads as: its lines joined by "\n".
QString PlainText(const QLabel* label) {
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// The words of a rich-text label that are bold, in order.
QStringList BoldRuns(const QLabel* label) {
    QTextDocument doc;
    doc.setHtml(label->text());
    QStringList bold;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                bold << it.fragment().text();
    return bold;
}

} // namespace

// Stands in for the desktop's browser: keeps the addresses it is asked to open.
class TBrowser : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
    Q_INVOKABLE void Open(const QUrl& url) { Opened.push_back(url); }
};

using Action = std::function<void(TAbout&)>;
Q_DECLARE_METATYPE(Action)

class TestAbout : public QObject {
    Q_OBJECT

    // One main window and one box for the whole run, reused like the program
    // does, so state left over from one showing shows up in the next.
    std::unique_ptr<QWidget> Main;
    std::unique_ptr<TAbout> Box;
    TBrowser Browser;

    // Shows the box modally, runs `whileOpen` once it is on screen, and
    // returns the modal result. A box that fails to close is closed after a
    // while with -1 instead of hanging the run.
    int Run(const std::function<void()>& whileOpen) {
        modal::WhenShown([whileOpen](QWidget*) { whileOpen(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, Box.get(), [this] { Box->done(-1); });
        guard.start(5000);
        // The offscreen platform cannot stack windows and says so whenever a
        // tool window is shown.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        return Box->exec();
    }

    QPushButton* ButClose() const { return Child<QPushButton>(*Box, "ButClose"); }
    QLabel* LabApp() const { return Child<QLabel>(*Box, "LabApp"); }
    QLabel* Image1() const { return Child<QLabel>(*Box, "Image1"); }
    QLabel* htLabInfo() const { return Child<QLabel>(*Box, "htLabInfo"); }
    TClickLabel* JvLabel1() const { return Child<TClickLabel>(*Box, "JvLabel1"); }

    // Shows the box and closes it at once; its texts are those of a showing.
    void ShowOnce() {
        QCOMPARE(Run([this] { ButClose()->click(); }), int(mrOk));
    }

private slots:
    void initTestCase() {
        Main = std::make_unique<QWidget>();
        Main->setGeometry(200, 150, 438, 409);
        Main->show();
        Box = std::make_unique<TAbout>(Main.get());
        Box->ApplicationTitle = QString::fromLatin1(Title);
        // No browser is started; the box is told nothing of whether one opened.
        for (const char* scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &Browser, "Open");
    }

    void cleanupTestCase() {
        for (const char* scheme : {"https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        Box.reset();
        Main.reset();
    }

    void init() { Browser.Opened.clear(); }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Panel1 fills the window") << "Panel1" << QRect(0, 0, 341, 204);
        QTest::newRow("LabApp") << "LabApp" << QRect(8, 12, 313, 25);
        QTest::newRow("Image1") << "Image1" << QRect(8, 40, 153, 153);
        QTest::newRow("htLabInfo, down to the link") << "htLabInfo" << QRect(176, 43, 153, 92);
        QTest::newRow("ButClose") << "ButClose" << QRect(246, 168, 83, 25);
    }

    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        auto* control = Box->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(Box->size(), QSize(341, 204));
        QCOMPARE(Box->windowTitle(), QString("About"));
        QCOMPARE(ButClose()->text(), QString("Close"));
    }

    void showsTitleAndInformation() {
        ShowOnce();
        QCOMPARE(LabApp()->text(), QString(Title));
        QCOMPARE(PlainText(htLabInfo()),
                 QString("Configuration tool for\nVELTRIX, the LED-Clock\n\n"
                         "\u00A9 2026 VELTRIX LED-Clock"));
        QCOMPARE(BoldRuns(htLabInfo()), QStringList{"VELTRIX"});
    }

    // The information text passes through the translation on every showing,
    // with the markup applied and everything else shown as written.
    void informationTextOnEachShowing_data() {
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("bold");
        QTest::newRow("markup") << "a<br><b>b</b>c"
                                << "a\nbc" << QStringList{"b"};
        QTest::newRow("tags in capitals") << "a<BR><B>b</B>"
                                          << "a\nb" << QStringList{"b"};
        QTest::newRow("other tags shown as written")
            << "<i>x</i> & <a href=\"y\">z</a>"
            << "<i>x</i> & <a href=\"y\">z</a>" << QStringList{};
        QTest::newRow("other tags before markup shown as written")
            << "x & <i>y</i><br>z"
            << "x & <i>y</i>\nz" << QStringList{};
        QTest::newRow("entities shown as written") << "&lt;b&gt;"
                                                   << "&lt;b&gt;" << QStringList{};
        QTest::newRow("a broken tag shown as written") << "<b x<br"
                                                       << "<b x<br" << QStringList{};
    }

    void informationTextOnEachShowing() {
        QFETCH(QString, translated);
        QFETCH(QString, plain);
        QFETCH(QStringList, bold);
        SetTranslator([translated](const QString& text) {
            return text == QString::fromUtf8(AboutInfoText) ? translated : text;
        });
        ShowOnce();
        SetTranslator({});
        QCOMPARE(PlainText(htLabInfo()), plain);
        QCOMPARE(BoldRuns(htLabInfo()), bold);
        QCOMPARE(LabApp()->text(), QString(Title));
    }

    // German from the translation project the program carries, and back.
    void germanAndBack() {
        TLocalisation localisation(CarriedLocales, [] { return QString("en"); });
        TLanguageManager* manager = LanguageManager();
        QVERIFY(manager);
        manager->SwitchLanguage(LanguageList()->FindLanguage("de"), {Box.get()});
        ShowOnce();
        QCOMPARE(Box->windowTitle(), QString("Info"));
        QCOMPARE(ButClose()->text(), QString("Schließen"));
        QCOMPARE(PlainText(htLabInfo()),
                 QString("Konfigurationsprogramm für\nVELTRIX, die tolle Dekouhr\naus "
                         "LED-Licht\n\n\u00A9 2026 VELTRIX LED-Clock"));
        QCOMPARE(BoldRuns(htLabInfo()), QStringList{"VELTRIX"});
        QVERIFY2(htLabInfo()->heightForWidth(htLabInfo()->width()) <= htLabInfo()->height(),
                 "the German text fits its label");
        QCOMPARE(LabApp()->text(), QString(Title));

        manager->SwitchLanguage(LanguageList()->FindLanguage("en"), {Box.get()});
        ShowOnce();
        QCOMPARE(Box->windowTitle(), QString("About"));
        QCOMPARE(ButClose()->text(), QString("Close"));
        QVERIFY(PlainText(htLabInfo()).startsWith("Configuration tool for\n"));
        QCOMPARE(LabApp()->text(), QString(Title));
    }

    void closing_data() {
        QTest::addColumn<Action>("close");
        QTest::newRow("Close") << Action(
            [](TAbout& box) { Child<QPushButton>(box, "ButClose")->click(); });
        QTest::newRow("close box") << Action([](TAbout& box) { box.close(); });
        QTest::newRow("Escape") << Action(
            [](TAbout& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    }

    void closing() {
        QFETCH(Action, close);
        QCOMPARE(Run([this, close] { close(*Box); }), int(mrOk));
        QVERIFY(!Box->isVisible());
    }

    void link_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releasedOnLabel");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left click opens") << Qt::LeftButton << true << true;
        QTest::newRow("released off the label") << Qt::LeftButton << false << false;
        QTest::newRow("right click") << Qt::RightButton << true << false;
    }

    // The box carries on whatever the browser does.
    void link() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releasedOnLabel);
        QFETCH(bool, opens);
        bool stillOpen = false;
        const int result = Run([&] {
            TClickLabel* label = JvLabel1();
            const QPoint inside = label->rect().center();
            QTest::mousePress(label, button, {}, inside);
            QTest::mouseRelease(label, button, {},
                                releasedOnLabel ? inside : inside + QPoint(0, 40));
            stillOpen = Box->isVisible();
            ButClose()->click();
        });
        QCOMPARE(result, int(mrOk));
        QVERIFY(stillOpen);
        const std::vector<QUrl> expected =
            opens ? std::vector<QUrl>{QUrl(JvLabel1()->text())} : std::vector<QUrl>{};
        QCOMPARE(Browser.Opened, expected);
    }

    void linkLooksLikeALink() {
        TClickLabel* label = JvLabel1();
        QCOMPARE(label->pos(), QPoint(176, 136));
        QCOMPARE(label->height(), 13);
        QVERIFY(label->width() >= 120);
        QVERIFY2(label->geometry().right() < 341 - 4, "inside the panel's bevel");
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        const QUrl url(label->text());
        QVERIFY(url.isValid());
        QVERIFY(url.scheme() == "https" || url.scheme() == "http");
        QVERIFY(label->font().underline());

        const QColor navy(0x00, 0x00, 0x80);
        QCOMPARE(label->palette().color(QPalette::WindowText), navy);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(label, &enter);
        QVERIFY(label->Hot());
        QVERIFY(label->palette().color(QPalette::WindowText) != navy);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label, &leave);
        QVERIFY(!label->Hot());
        QCOMPARE(label->palette().color(QPalette::WindowText), navy);
    }

    // The factory block at 10:10:30, at its normal_level of 80: hour red at
    // LED 50, minute green at 10, second blue at 30, drawn from the corner.
    void pictureOfTheClock_data() {
        QTest::addColumn<int>("ring");
        QTest::addColumn<QRgb>("rgb");
        QTest::newRow("hour") << 50 << qRgb(210, 6, 6);
        QTest::newRow("minute") << 10 << qRgb(6, 210, 6);
        QTest::newRow("second") << 30 << qRgb(6, 52, 210);
        QTest::newRow("15-minute marker") << 45 << qRgb(210, 210, 210);
    }

    void pictureOfTheClock() {
        QFETCH(int, ring);
        QFETCH(QRgb, rgb);
        // Drawn when the box is first shown.
        Box->show();
        const QPixmap picture = Image1()->pixmap();
        Box->hide();
        QCOMPARE(picture.size(), QSize(150, 148));
        QCOMPARE(Image1()->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(!Image1()->hasScaledContents());
        const QPointF centre = FaceLedCentre(QRectF(0, 0, 150, 148), ring);
        const QRgb pixel = picture.toImage().pixel(int(centre.x()), int(centre.y()));
        QCOMPARE(pixel & 0xFFFFFF, rgb & 0xFFFFFF);
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
