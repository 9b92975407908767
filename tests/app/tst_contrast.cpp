// Every text of the main window and the about box can be read on a light and
// on a dark desktop: at least 4.5:1 between the text and what it is drawn on,
// measured on the window's own pixels. The fixed colours (the COLORS group's
// background, the colour panels, the about box's link) bring the colour of
// the text drawn on them; the light desktop looks as designed.

#include "common/darkpalette.h"
#include "common/modalhelper.h"
#include "fixture.h"

#include "dialogs/about.h"
#include "model/clockview.h"
#include "model/contrast.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(QPalette)

namespace {

struct TMeasured {
    QRgb Text = 0;
    QRgb Background = 0;
    double Ratio = 0;
};

// The background is the picture's commonest colour, the text the colour
// that stands out most from it.
TMeasured Measure(const QImage& picture) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) & 0xFFFFFF];
    TMeasured m;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.Background = it.key();
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double r = ContrastRatio(it.key(), m.Background); r > m.Ratio) {
            m.Ratio = r;
            m.Text = it.key();
        }
    return m;
}

// Where a widget's text stands, in its window: a group box's title strip,
// the inside of a panel's frame (its focus ring left out), else all of it.
QRect TextArea(const QWidget& w) {
    QRect area(w.mapTo(w.window(), QPoint(0, 0)), w.size());
    if (qobject_cast<const QGroupBox*>(&w)) area.setHeight(w.fontMetrics().height() + 2);
    if (const auto* panel = qobject_cast<const TClickLabel*>(&w); panel && panel->frameWidth() > 0)
        area = area.adjusted(3, 3, -3, -3);
    return area;
}

bool ShowsText(const QWidget& w) {
    if (!w.isVisible() || !w.isEnabled()) return false;
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        return !label->text().trimmed().isEmpty() && label->pixmap().isNull();
    // A push button's face and text are the style's, from the desktop's
    // palette; a check box's text stands on the window.
    if (const auto* box = qobject_cast<const QCheckBox*>(&w)) return !box->text().isEmpty();
    if (const auto* group = qobject_cast<const QGroupBox*>(&w)) return !group->title().isEmpty();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w))
        return !edit->text().isEmpty() && !qobject_cast<QAbstractSpinBox*>(w.parentWidget());
    return false;
}

// One line per text below 4.5:1.
QStringList Unreadable(QWidget& window) {
    const QImage picture = window.grab().toImage();
    QStringList out;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!ShowsText(*w)) continue;
        const TMeasured m = Measure(picture.copy(TextArea(*w)));
        if (m.Ratio < ReadableContrast)
            out << QStringLiteral("%1: %2 on %3, %4:1")
                       .arg(w->objectName().isEmpty() ? w->metaObject()->className()
                                                      : w->objectName())
                       .arg(m.Text, 6, 16, QLatin1Char('0'))
                       .arg(m.Background, 6, 16, QLatin1Char('0'))
                       .arg(m.Ratio, 0, 'f', 2);
    }
    return out;
}

} // namespace

class TstContrast : public QObject {
    Q_OBJECT
    QPalette Desktop;

private slots:
    void initTestCase() { Desktop = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(Desktop); }

    void everyTextReadable_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << QApplication::style()->standardPalette() << false;
        QTest::newRow("dark desktop") << DarkPalette() << true;
    }
    void everyTextReadable() {
        QFETCH(QPalette, palette);
        QFETCH(bool, dark);
        QApplication::setPalette(palette);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        // Panels in every colour that is hard to read on: red, rose, blue,
        // white, and one off.
        TSimClock::Block block = TSimClock::DefaultBlock();
        for (const auto& [at, code] :
             {std::pair{14, 0x0F}, std::pair{16, 0xB5}, std::pair{18, 0x00}, std::pair{12, 0x83},
              std::pair{22, 0xC8}, std::pair{20, 0x9F}}) {
            block[at] = static_cast<uint8_t>(code);
            block[at + 1] = 0;
        }
        clock->SetBlock(block);
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;

        QStringList unreadable = Unreadable(m.Main);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));

        // The COLORS group keeps its designed background on both desktops.
        auto* colors = f.Main->findChild<QGroupBox*>("GroupBox2");
        const QImage window = m.Main.grab().toImage();
        const QRgb caption = Measure(window.copy(TextArea(*m.LabPanHour))).Text;
        QVERIFY2(ContrastRatio(caption, 0x000000) < 1.1, qPrintable(QString::number(caption, 16)));
        QCOMPARE(Measure(window.copy(TextArea(*colors))).Background, QRgb(ColorGroupRgb));

        // The about box and its link.
        QString aboutUnreadable = "not shown";
        QRgb link = 0;
        modal::WhenShown([&](QWidget* about) {
            aboutUnreadable = Unreadable(*about).join("; ");
            auto* address = about->findChild<QLabel*>("JvLabel1");
            link = Measure(about->grab().toImage().copy(TextArea(*address))).Text;
            about->close();
        });
        QTest::keyClick(f.Main->findChild<QPushButton*>("ButInfo"), Qt::Key_Space);
        QVERIFY2(aboutUnreadable.isEmpty(), qPrintable(aboutUnreadable));
        // Navy, as designed, where navy can be read.
        if (!dark) QCOMPARE(link, QRgb(TClickLabel::LinkRgb));
    }
};

QTEST_MAIN(TstContrast)
#include "tst_contrast.moc"
