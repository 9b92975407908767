/*
 * Gives the kernel tests their common ground: a check that they can run, a polling wait, a link on
 * the real hidraw backend and lookups in sysfs. Kernel and udev work goes on outside the test's
 * control, so the set-up plugs a model first and then polls through WaitUntil until the link lists
 * it. That wait runs the Qt event loop, so the link's own events are handled meanwhile.
 */
#include "kernel/kernelrig.h"

#include "link/hidrawbackend.h"
#include "support/knownprofile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <unistd.h>

QString KernelSkipReason() {
    if (!TUsbClockModel::HostControllerPresent())
        return QStringLiteral("no virtual USB host controller (vhci-hcd): these tests run inside "
                              "the machine of tools/run-kernel-tests.sh");
    if (geteuid() != 0) return QStringLiteral("plugging into vhci-hcd needs root");
    return {};
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it gets one try even with a timeout of 0 and
    // one more after the last sleep.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

TKernelLink::TKernelLink()
    : Hid(std::make_unique<TComHid>([] { return std::make_unique<THidrawController>(); })) {
    // The callback holds this, so the link must stay at the address where it was made.
    Hid->SetOnEnum([this] { ++Rebuilds; });
}

QStringList TKernelLink::Listed() const {
    return Hid->DevTexts();
}

bool TKernelLink::WaitForList(QStringList serials, int timeoutMs) {
    // Both lists are sorted, so order does not count but duplicates do: A, A does not match A.
    serials.sort();
    return WaitUntil(
        [&] {
            QStringList now = Listed();
            now.sort();
            return now == serials;
        },
        timeoutMs);
}

bool TKernelLink::Choose(const QString& serial) {
    // A serial that is not listed gives -1, which still goes to SetDevice before false is
    // returned.
    const int index = int(Listed().indexOf(serial));
    Hid->SetDevice(index);
    return index >= 0;
}

QString HidrawNode(uint16_t vendor, uint16_t product, const QString& serial) {
    // Vendor 0x16C0 and product 0x2AA5 give HID_ID=0003:000016C0:00002AA5. Whole lines are
    // compared, so a serial with a line break inside is never found here.
    const QString id = QString::asprintf("HID_ID=0003:%08X:%08X", vendor, product);
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    for (const QString& node : classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile uevent(classDir.filePath(node + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly)) continue;
        const QStringList lines = QString::fromUtf8(uevent.readAll()).split(QLatin1Char('\n'));
        if (lines.contains(id, Qt::CaseInsensitive) &&
            lines.contains(QStringLiteral("HID_UNIQ=") + serial))
            return QStringLiteral("/dev/") + node;
    }
    return {};
}

QStringList HidrawNodesOfUsbSerial(const QByteArray& serial) {
    QStringList nodes;
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    for (const QString& node : classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // hidraw node, HID device, USB interface, USB device
        QFile file(classDir.filePath(node + QStringLiteral("/device/../../serial")));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QByteArray text = file.readAll();
        // Only one break is taken off: a serial that itself ends in one keeps it and still
        // compares equal.
        if (text.endsWith('\n')) text.chop(1); // the kernel's own line break
        if (text == serial) nodes << QStringLiteral("/dev/") + node;
    }
    return nodes;
}

std::unique_ptr<TUsbClockModel> PluggedClock(const TUsbClockModel::Identity& id, QString* error) {
    auto model = std::make_unique<TUsbClockModel>(id);
    if (!model->Plug(error)) return nullptr;
    return model;
}

QString PlugListedClock(const QString& serial, std::unique_ptr<TUsbClockModel>& model,
                        std::unique_ptr<TKernelLink>& link) {
    TUsbClockModel::Identity id;
    id.Serial = serial.toStdString();
    QString error;
    model = PluggedClock(id, &error);
    if (!model) return error;
    link = std::make_unique<TKernelLink>();
    if (!link->WaitForList({serial}))
        return QStringLiteral("the link lists %1, not %2").arg(link->Listed().join(','), serial);
    return {};
}

bool ResetListedClock(const QString& serial, TUsbClockModel& model, TKernelLink& link,
                      const std::function<void(TFaultyClock&)>& reset) {
    model.WithClock([&reset](TFaultyClock& c) {
        // The reset comes last, so what it sets wins over the known block.
        c.Received.clear();
        c.SetBlock(KnownBlock());
        if (reset) reset(c);
    });
    return link.Choose(serial);
}
