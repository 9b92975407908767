#include "support/fakehid.h"

#include <QObject>

#include <algorithm>
#include <cstring>

void TFakeNode::Answer(std::vector<Step> script) {
    Script = std::move(script);
    Next = 0;
}

THidDevice::TLockTry TFakeDevice::TryLock() {
    if (Node->LockFails) {
        Error = Node->Cause;
        return TLockTry::Failed;
    }
    if (Node->BusyLocks != 0) {
        if (Node->BusyLocks > 0) --Node->BusyLocks;
        return TLockTry::Busy;
    }
    Node->Locked = true;
    ++Node->Locks;
    return TLockTry::Locked;
}

bool TFakeDevice::SetFeature(const uint8_t* buf, std::size_t size) {
    ++Node->Writes;
    if (!Node->Locked) ++Node->UnlockedTransfers;
    if (Node->WriteFails) {
        Error = Node->Cause;
        return false;
    }
    Node->LastCommand = size > 2 ? buf[2] : 0;
    return true;
}

bool TFakeDevice::GetFeature(uint8_t* buf, std::size_t size) {
    ++Node->Reads;
    if (!Node->Locked) ++Node->UnlockedTransfers;
    TFakeNode::Step step;
    if (Node->Next < Node->Script.size()) {
        step = Node->Script[Node->Next++];
    } else {
        step.Bytes[0] = 0x40;
        step.Bytes[1] = Node->LastCommand;
    }
    if (step.ReadFails) {
        Error = Node->Cause;
        return false;
    }
    std::memcpy(buf, step.Bytes.data(), std::min(size, step.Bytes.size()));
    return true;
}

THidController::DeviceList TFakeHidController::Scan(DeviceList& known) {
    DeviceList found;
    for (const auto& node : Nodes) {
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const TFakeDevice&>(*d).Node == node;
        });
        found.push_back(it != known.end() ? std::move(*it) : std::make_unique<TFakeDevice>(node));
    }
    return found;
}

TFrame FakeAnswer(uint8_t code, uint8_t echo, std::initializer_list<uint8_t> data) {
    TFrame f{};
    f[0] = code;
    f[1] = echo;
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), f.size() - 2), f.begin() + 2);
    return f;
}
