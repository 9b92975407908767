#include "sim/simbus.h"

#include "translate/translate.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr char NoHomeForSimulation[] =
    "The simulated clocks keep their parameter blocks in the home folder, and HOME is not set";

} // namespace

void TSimBus::Attach(std::shared_ptr<TSimClock> device) {
    device->Plugged = true;
    Attached.push_back(std::move(device));
    emit Changed();
}

void TSimBus::Remove(const std::shared_ptr<TSimClock>& device) {
    const auto it = std::find(Attached.begin(), Attached.end(), device);
    if (it == Attached.end()) return;
    device->Plugged = false;
    Attached.erase(it);
    emit Changed();
}

void TSimBus::RemoveAll() {
    if (Attached.empty()) return;
    for (auto& d : Attached)
        d->Plugged = false;
    Attached.clear();
    emit Changed();
}

std::shared_ptr<TSimClock> TSimBus::MakeOtherDevice(std::string serial) {
    auto device = std::make_shared<TSimClock>(std::move(serial));
    device->VendorID = 0x046D;
    device->ProductID = 0xC077;
    device->VersionNumber = 0x7200;
    return device;
}

TResult<QString> SimulatedClockFolder() {
    // Qt falls back to "/" for a missing home, and as root that would make
    // a folder at the file system's root.
    const bool dataHome = QDir::isAbsolutePath(qEnvironmentVariable("XDG_DATA_HOME"));
    if (!dataHome && !QDir::isAbsolutePath(qEnvironmentVariable("HOME")))
        return TError{TranslateText(QString::fromLatin1(NoHomeForSimulation))};
    // The window's own data folder (organisation "veltrix", program
    // "veltrix-setup"), named outright so that another program finds it too.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("veltrix/veltrix-setup"));
}

std::vector<std::shared_ptr<TSimClock>>
AttachSimulatedClocks(TSimBus& bus, int count, const QString& folder, QStringList* notices) {
    QDir().mkpath(folder);
    std::vector<std::shared_ptr<TSimClock>> clocks;
    for (int i = 1; i <= count; ++i) {
        auto clock = std::make_shared<TSimClock>(QString::asprintf("SIM%04d", i).toStdString());
        const QString notice = clock->KeepPermanentIn(
            QDir(folder).filePath(QString::fromStdString(clock->Serial) + ".eep"));
        if (!notice.isEmpty() && notices) notices->append(notice);
        bus.Attach(clock);
        clocks.push_back(clock);
    }
    return clocks;
}

class TSimHidController::Device : public THidDevice {
public:
    explicit Device(std::shared_ptr<TSimClock> clock) : Clock(std::move(clock)) {}

    uint16_t VendorID() const override { return Clock->VendorID; }
    uint16_t ProductID() const override { return Clock->ProductID; }
    uint16_t VersionNumber() const override { return Clock->VersionNumber; }
    std::string SerialNumber() const override { return Clock->Serial; }
    bool SetFeature(const uint8_t* buf, std::size_t size) override {
        return Clock->ReceiveFeature(buf, size);
    }
    bool GetFeature(uint8_t* buf, std::size_t size) override {
        return Clock->AnswerFeature(buf, size);
    }
    QString ErrorText() const override { return Clock->TransferFault(); }
    QString RefusalCause() const override { return Clock->RefusalCause(); }
    bool Gone() const override { return !Clock->Plugged; }
    void Close() override {}

    const std::shared_ptr<TSimClock> Clock;
};

TSimHidController::TSimHidController(TSimBus& bus, QObject* parent)
    : THidController(parent), Bus(bus) {
    connect(&Bus, &TSimBus::Changed, this, &TSimHidController::QueueDeviceChange);
}

TSimHidController::~TSimHidController() = default;

bool TSimHidController::AnyDeviceAttached() {
    return !Bus.Devices().empty();
}

THidController::DeviceList TSimHidController::Scan(DeviceList& known) {
    DeviceList found;
    for (const auto& clock : Bus.Devices()) {
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const Device&>(*d).Clock == clock;
        });
        found.push_back(it != known.end() ? std::move(*it) : std::make_unique<Device>(clock));
    }
    return found;
}
