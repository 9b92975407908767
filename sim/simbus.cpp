#include "sim/simbus.h"

#include <algorithm>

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
    void Close() override {}

    std::shared_ptr<TSimClock> Clock;
    bool Reserved = false;
};

TSimHidController::TSimHidController(TSimBus& bus, QObject* parent)
    : THidController(parent), Bus(bus) {
    connect(&Bus, &TSimBus::Changed, this, &TSimHidController::QueueDeviceChange);
}

TSimHidController::~TSimHidController() = default;

bool TSimHidController::AnyDeviceAttached() {
    return !Bus.Devices().empty();
}

void TSimHidController::Enumerate(const EnumHandler& handler) {
    // Keep the objects of devices still attached, as a real controller does.
    std::vector<std::unique_ptr<Device>> previous = std::move(Listed);
    Listed.clear();
    for (const auto& clock : Bus.Devices()) {
        auto it = std::find_if(previous.begin(), previous.end(),
                               [&](const auto& d) { return d && d->Clock == clock; });
        Listed.push_back(it != previous.end() ? std::move(*it) : std::make_unique<Device>(clock));
    }
    for (auto& gone : previous)
        if (gone && gone->Reserved) Detached.push_back(std::move(gone));
    for (std::size_t i = 0; i < Listed.size(); ++i)
        if (!handler(*Listed[i], static_cast<int>(i))) break;
}

THidDevice* TSimHidController::CheckOutByIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Listed.size()) return nullptr;
    Listed[index]->Reserved = true;
    return Listed[index].get();
}

void TSimHidController::CheckIn(THidDevice* device) {
    for (auto& d : Listed)
        if (d.get() == device) d->Reserved = false;
    std::erase_if(Detached, [device](const auto& d) { return d.get() == device; });
}
