/*
 * Plays HID devices in memory and records how they are used. Scan pairs each attached node with a
 * device object, and the device passes its calls on to that node, which holds the script, counters
 * and lock state shared with the test. Nodes that have a log also write their steps there, in one
 * sequence with the PC clock readings, so that the order of steps can be checked afterwards.
 */
#include "support/fakehid.h"

#include <QObject>

#include <algorithm>
#include <cstring>

namespace {

// Notes only a real change from closed to open, so a repeated call leaves no line in the log.
void OpenLock(TFakeNode& node) {
    if (node.LockOpen) return;
    node.LockOpen = true;
    node.Note(QStringLiteral("open lock"));
}

void OpenHandle(TFakeNode& node) {
    if (node.HandleOpen) return;
    node.HandleOpen = true;
    node.Note(QStringLiteral("open"));
}

} // namespace

// The first reading is "pc", since there is no earlier second to compare with. After that any
// change of second is an "edge", a step backwards too.
QDateTime TFakeLog::Reading(const QDateTime& now) {
    const qint64 second = now.toSecsSinceEpoch();
    Lines << (LastSecond >= 0 && second != LastSecond ? QStringLiteral("edge")
                                                      : QStringLiteral("pc"));
    LastSecond = second;
    return now;
}

// Finds frames by the ending of their "write" line, then walks back to the nearest "edge". Several
// frames may share one edge. The prefix "open" also catches "open lock", and a log without such a
// frame is an error too.
QString TFakeLog::BetweenEdgeAndFrames(uint8_t command) const {
    const QString frame = QString::asprintf(" %02X", command);
    int frames = 0;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        if (!Lines[i].startsWith(QLatin1String("write ")) || !Lines[i].endsWith(frame)) continue;
        ++frames;
        qsizetype edge = i;
        while (edge >= 0 && Lines[edge] != QLatin1String("edge"))
            --edge;
        if (edge < 0) return Lines[i] + QStringLiteral(" without an edge before it");
        for (qsizetype j = edge + 1; j < i; ++j)
            if (Lines[j].startsWith(QLatin1String("open")) ||
                Lines[j].startsWith(QLatin1String("read")))
                return QStringLiteral("\"%1\" between the edge and \"%2\"").arg(Lines[j], Lines[i]);
    }
    return frames > 0 ? QString() : QStringLiteral("no frame") + frame;
}

void TFakeNode::Note(const QString& what) const {
    if (Log) Log->Lines << what + u' ' + QString::fromStdString(Serial);
}

void TFakeNode::Answer(std::vector<Step> script) {
    Script = std::move(script);
    Next = 0;
}

bool TFakeDevice::Open() {
    OpenLock(*Node);
    OpenHandle(*Node);
    return true;
}

void TFakeDevice::Close() {
    ++Node->Closes;
    Node->LockOpen = Node->HandleOpen = false;
}

void TFakeDevice::Unlock() {
    Node->Locked = false;
    Node->Note(QStringLiteral("unlock"));
}

THidDevice::TLockTry TFakeDevice::TryLock() {
    OpenLock(*Node);
    if (Node->LockFails) {
        Error = Node->Cause;
        return TLockTry::Failed;
    }
    // With 2 the first two tries are busy and the third locks. A negative count is never lowered,
    // so it stays busy for ever.
    if (Node->BusyLocks != 0) {
        if (Node->BusyLocks > 0) --Node->BusyLocks;
        return TLockTry::Busy;
    }
    Node->Locked = true;
    ++Node->Locks;
    Node->Note(QStringLiteral("lock"));
    return TLockTry::Locked;
}

bool TFakeDevice::SetFeature(const uint8_t* buf, std::size_t size) {
    OpenHandle(*Node);
    if (Node->Log)
        Node->Log->Lines << QStringLiteral("write %1 %2")
                                .arg(QString::fromStdString(Node->Serial),
                                     QString::asprintf("%02X", size > 2 ? buf[2] : 0));
    ++Node->Writes;
    if (!Node->Locked) ++Node->UnlockedTransfers;
    if (Node->WriteFails) {
        Error = Node->Cause;
        return false;
    }
    // Reached only by a write that succeeds, so the default answer echoes the last accepted
    // command, while the log and counters include failed ones.
    Node->LastCommand = size > 2 ? buf[2] : 0;
    return true;
}

bool TFakeDevice::GetFeature(uint8_t* buf, std::size_t size) {
    OpenHandle(*Node);
    Node->Note(QStringLiteral("read"));
    ++Node->Reads;
    if (size > 0) Node->ReadReportIds.push_back(buf[0]);
    if (!Node->Locked) ++Node->UnlockedTransfers;
    TFakeNode::Step step;
    if (Node->Next < Node->Script.size()) {
        // The step is used up even when it is a failing read, so the next read gets the following
        // one.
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
        // Moving a device out leaves a null entry in `known`, hence the null check above. What
        // remains there belongs to nodes no longer attached.
        found.push_back(it != known.end() ? std::move(*it) : std::make_unique<TFakeDevice>(node));
    }
    return found;
}
