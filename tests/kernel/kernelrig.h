#pragma once
// What the kernel tests share: the reason to skip outside the virtual
// machine, the program's link on the real hidraw backend, and lookups of
// what the kernel and udev made of a plugged-in model.

#include "kernel/usbclockmodel.h"
#include "link/comhid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Why the kernel tests cannot run here, or empty when they can.
QString KernelSkipReason();

// Waits for the kernel to stop asking new questions while the link keeps
// its event loop running; true once the condition holds.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// The program's link as the program makes it: the hidraw controller.
struct TKernelLink {
    TKernelLink();
    // The serial-number texts of DevList, in order.
    QStringList Listed() const;
    // Waits until exactly these clocks are listed (in any order).
    bool WaitForList(QStringList serials, int timeoutMs = 20000);
    // Chooses the listed clock with that serial number.
    bool Choose(const QString& serial);

    std::unique_ptr<TComHid> Hid;
    int Rebuilds = 0; // times the list was rebuilt
    TAnswer Answer{};
};

// The hidraw node of the HID device with that vendor, product and serial
// ("/dev/hidrawN"), or empty.
QString HidrawNode(uint16_t vendor, uint16_t product, const QString& serial);

// The hidraw nodes ("/dev/hidrawN") of the USB device whose serial number
// is `serial`, whatever bytes it holds: one per HID interface.
QStringList HidrawNodesOfUsbSerial(const QByteArray& serial);

// A model with that serial number, plugged in; nullptr (and `error` set)
// when it could not be plugged.
std::unique_ptr<TUsbClockModel> PluggedClock(const TUsbClockModel::Identity& id, QString* error);

// The set-up of a test class on one clock: a model with that serial number
// plugged in, and the program's link listing it. Empty, or why it failed.
QString PlugListedClock(const QString& serial, std::unique_ptr<TUsbClockModel>& model,
                        std::unique_ptr<TKernelLink>& link);

// The clock as each test on it expects to find it, whatever the test before
// left: nothing received, the known block, and what `reset` puts back
// besides; then chosen in the link. False when it cannot be chosen.
bool ResetListedClock(const QString& serial, TUsbClockModel& model, TKernelLink& link,
                      const std::function<void(TFaultyClock&)>& reset = {});
