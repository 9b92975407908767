// The main window run as a user who may not open the clock's hidraw node,
// as on a desktop without the clock's udev rule: the window stays and says
// why, and connects by itself once a rule gives the user the node and udev
// sends its change event. The test drops to the user "nobody" for the
// program's steps and takes root back only to install and remove the rule.

#include "app/tmain.h"
#include "kernel/kernelrig.h"
#include "kernel/kernelwindow.h"
#include "link/hidrawbackend.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

const char Serial[] = "VX-ACCESS-1";
constexpr uid_t Nobody = 65534;
// udev reads /run/udev/rules.d as well; this one sorts after the clock's own.
const char GrantRule[] = "/run/udev/rules.d/71-veltrix-test-grant.rules";

bool BecomeNobody() {
    // Real and effective: access() checks the real user. Root stays saved.
    return setresuid(Nobody, Nobody, 0) == 0 && getuid() == Nobody;
}

bool BecomeRoot() {
    return setresuid(-1, 0, -1) == 0 && setresuid(0, 0, 0) == 0;
}

bool Udevadm(const QStringList& args) {
    return QProcess::execute(QStringLiteral("udevadm"), args) == 0;
}

} // namespace

class TstKernelAccess : public QObject {
    Q_OBJECT

    QTemporaryDir Home;
    std::unique_ptr<TUsbClockModel> Model;
    QString Node;

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        if (getuid() != 0) QSKIP("runs as root, to act as another user");
        TUsbClockModel::Identity id;
        id.Serial = Serial;
        QString error;
        Model = PluggedClock(id, &error);
        QVERIFY2(Model, qPrintable(error));
        QVERIFY(WaitUntil([&] {
            Node = HidrawNode(id.VendorID, id.ProductID, Serial);
            return !Node.isEmpty();
        }));
        QVERIFY(Udevadm({"settle"}));
        QVERIFY(QFile::setPermissions(Home.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::WriteOther | QFile::ExeOther));
    }

    void cleanupTestCase() {
        BecomeRoot();
        QFile::remove(QString::fromLatin1(GrantRule));
        Udevadm({"control", "--reload"});
        if (Model) Model->Unplug();
    }

    void windowExplainsAndConnectsWhenGranted() {
        QVERIFY(BecomeNobody());
        QVERIFY2(access(Node.toLocal8Bit().constData(), R_OK | W_OK) != 0,
                 "the node is open to everyone without the rule");

        const TMain::Environment env = WindowOnHidraw(Home.filePath("VELTRIX_Setup.ini"));
        TMain main(env);
        int programEnds = 0;
        connect(&main, &TMain::ProgramEnd, this, [&](int) { ++programEnds; });
        TMessageWatch watch;
        QStringList& messages = watch.Messages;
        main.show();
        auto* hint = main.findChild<QLabel*>("LabHint");
        auto* edHours = main.findChild<QLineEdit*>("edHours");
        QVERIFY(hint && edHours);

        const QString told =
            QStringLiteral("No access to the VELTRIX clock %1 (%2)").arg(Serial, Node);
        QVERIFY2(WaitUntil([&] { return hint->isVisible() && hint->text().startsWith(told); }),
                 qPrintable(hint->text()));
        QVERIFY(hint->text().contains("70-veltrix-clock.rules"));
        QVERIFY(!WaitUntil([&] { return programEnds > 0 || !messages.isEmpty(); }, 500));
        QVERIFY(main.isVisible());
        QVERIFY(!main.Connected());

        // The rule is installed and triggered, as the hint says; the events
        // reach the program once it runs as the user again.
        QVERIFY(BecomeRoot());
        {
            QFile rule(QString::fromLatin1(GrantRule));
            QVERIFY(rule.open(QIODevice::WriteOnly));
            rule.write("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"16c0\", "
                       "ATTRS{idProduct}==\"2aa5\", OWNER=\"nobody\"\n");
        }
        QVERIFY(Udevadm({"control", "--reload"}));
        QVERIFY(Udevadm({"trigger", "--action=change", "--subsystem-match=hidraw"}));
        QVERIFY(Udevadm({"settle"}));
        QVERIFY(BecomeNobody());

        QVERIFY2(WaitUntil([&] { return main.Connected() && edHours->text() != "---"; }),
                 qPrintable(hint->text()));
        QVERIFY(hint->isHidden());
        QCOMPARE(programEnds, 0);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
        main.hide();
    }
};

QTEST_MAIN(TstKernelAccess)
#include "tst_kernelaccess.moc"
