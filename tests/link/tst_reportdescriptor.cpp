// The report-descriptor reader that picks the clock's interface out of a
// composite device: the global state each Feature item is declared under,
// and that no descriptor, however cut or made up, reads past its end.

#include "link/reportdescriptor.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

namespace {

// The descriptor the clock serves (and tests/kernel's model with it).
const QByteArray Clock = QByteArray::fromHex("0600ff0901a101850315002600ff7508953f0902b102"
                                             "950709038102c0");
// The boot keyboard of the HID class's own example: input and output only.
const QByteArray BootKeyboard =
    QByteArray::fromHex("05010906a101050719e029e715002501750195088102950175088101950575010508"
                        "19012905910295017503910195067508150025650507190029658100c0");

std::span<const uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// "page:id" of every Feature item, in order.
QString Features(const TReportDescriptor& d) {
    QStringList out;
    for (const TFeatureItem& f : d.Features)
        out << QString::asprintf("%X:%X", f.UsagePage, f.ReportId);
    return out.join(',');
}

} // namespace

class TstReportDescriptor : public QObject {
    Q_OBJECT

private slots:
    void readsTheFeatureItems_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("features");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("clock");
        QTest::newRow("the clock's") << Clock << "FF00:3" << true << true;
        QTest::newRow("boot keyboard") << BootKeyboard << "" << true << false;
        QTest::newRow("empty") << QByteArray() << "" << true << false;
        QTest::newRow("vendor page, feature report 2")
            << QByteArray::fromHex("0600ff0901a1018502b102c0") << "FF00:2" << true << false;
        QTest::newRow("vendor page, no report ids")
            << QByteArray::fromHex("0600ff0901a101b102c0") << "FF00:0" << true << false;
        QTest::newRow("report 3 on the desktop page")
            << QByteArray::fromHex("05010901a1018503b102c0") << "1:3" << true << false;
        QTest::newRow("report 3 as input only")
            << QByteArray::fromHex("0600ff0901a10185038102c0") << "" << true << false;
        // The page of a 4-byte item is all of its 32 bits.
        QTest::newRow("4-byte page FF00")
            << QByteArray::fromHex("0700ff00008503b102") << "FF00:3" << true << true;
        QTest::newRow("4-byte page 1FF00")
            << QByteArray::fromHex("0700ff01008503b102") << "1FF00:3" << true << false;
        QTest::newRow("2-byte report id 0x0103")
            << QByteArray::fromHex("0600ff860301b102") << "FF00:103" << true << false;
        QTest::newRow("feature item without data")
            << QByteArray::fromHex("0600ff8503b0") << "FF00:3" << true << true;
        // Pop brings back the page and id that Push kept.
        QTest::newRow("pop restores page and id")
            << QByteArray::fromHex("0600ff8503a405018504b102b4b102") << "1:4,FF00:3" << true
            << true;
        QTest::newRow("id set between push and pop is dropped")
            << QByteArray::fromHex("0600ffa48503b4b102") << "FF00:0" << true << false;
        QTest::newRow("pop without push")
            << QByteArray::fromHex("0600ff8503b4b102") << "" << false << false;
        QTest::newRow("pushes without end") << QByteArray(65, char(0xA4)) << "" << false << false;
        // A long item's data is skipped, whatever it looks like.
        QTest::newRow("long item before the clock's")
            << QByteArray::fromHex("fe03f0b1b1b1") + Clock << "FF00:3" << true << true;
        QTest::newRow("long item cut short")
            << QByteArray::fromHex("0600ff8503fe10f0b102") << "" << false << false;
        QTest::newRow("long item prefix alone")
            << QByteArray::fromHex("fe01") << "" << false << false;
        QTest::newRow("cut inside the usage page") << Clock.left(2) << "" << false << false;
        QTest::newRow("cut inside the feature item") << Clock.left(21) << "" << false << false;
        // What was read before the end is still the device's word.
        QTest::newRow("cut after the feature item") << Clock.left(23) << "FF00:3" << false << true;
        QTest::newRow("garbage") << QByteArray::fromHex("ffffffffff1337deadbeef") << "" << false
                                 << false;
    }
    void readsTheFeatureItems() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, features);
        QFETCH(bool, wellFormed);
        QFETCH(bool, clock);
        const TReportDescriptor d = ParseReportDescriptor(Span(bytes));
        QCOMPARE(Features(d), features);
        QCOMPARE(d.WellFormed, wellFormed);
        QCOMPARE(DeclaresClockReport(Span(bytes)), clock);
    }
};

QTEST_GUILESS_MAIN(TstReportDescriptor)
#include "tst_reportdescriptor.moc"
