// The program as the desktop sees it: the program's own icon on every window
// it opens, and the desktop file name of its menu entry, so that docks, task
// switchers and Wayland match the windows with the entry.

#include "app/desktopidentity.h"
#include "dialogs/about.h"
#include "dialogs/debugwindow.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/languagemanager.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QTest>

class TstDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetDesktopIdentity(); }

    // The name is the menu entry's file name, and the entry names its icon
    // the same way.
    void desktopFileNameMatchesTheEntry() {
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(DesktopFileName));
        const QString entry = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../packaging/%1.desktop")
                                  .arg(QGuiApplication::desktopFileName());
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        QSettings desktop(entry, QSettings::IniFormat);
        QCOMPARE(desktop.value("Desktop Entry/Icon").toString(),
                 QString::fromLatin1(DesktopFileName));
        // Under X11 the windows' class is the program's name, not the entry's
        // file name: the entry says so.
        QCOMPARE(desktop.value("Desktop Entry/StartupWMClass").toString(),
                 QString::fromLatin1(ApplicationName));
    }

    // Every window shows the program's icon, the picture the package installs.
    void everyWindowHasTheIcon() {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 48})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
        const QImage carried(
            QStringLiteral(QT_TESTCASE_SOURCEDIR "/../packaging/icons/veltrix-setup-32.png"));
        QCOMPARE(icon.pixmap(QSize(32, 32), 1.0)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 carried.convertToFormat(QImage::Format_ARGB32_Premultiplied));

        QWidget main;
        TMsgBox box(&main);
        TSetColor picker(&main);
        TAbout about(&main);
        TDebug debug;
        for (QWidget* w : std::initializer_list<QWidget*>{&main, &box, &picker, &about, &debug})
            QVERIFY2(w->windowIcon().cacheKey() == icon.cacheKey(), qPrintable(w->objectName()));
    }

    // On a 2x screen (ctest runs the class again with QT_SCALE_FACTOR=2) the
    // language list's flags come from pictures of twice the size.
    void flagsSharpAt2x_data() {
        QTest::addColumn<QString>("flag");
        QTest::newRow("English") << "EN";
        QTest::newRow("German") << "DE";
    }
    void flagsSharpAt2x() {
        QFETCH(QString, flag);
        if (qApp->devicePixelRatio() < 2) QSKIP("a 1x screen; tst_desktop_2x runs this");
        InitLocalisationResources();
        const QIcon icon(QStringLiteral(":/flags/%1.png").arg(flag));
        QImage shown = icon.pixmap(QSize(16, 16), 2.0).toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        shown.setDevicePixelRatio(1);
        QImage larger(QStringLiteral(":/flags/%1@2x.png").arg(flag));
        QVERIFY(!larger.isNull());
        larger.setDevicePixelRatio(1);
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 larger.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

QTEST_MAIN(TstDesktop)
#include "tst_desktop.moc"
