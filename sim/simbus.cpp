/*
 * Carries feature reports between the link and simulated clocks that live on the bus's thread. The
 * controller lists the attached clocks and wraps each in a device object, whose transfers go
 * through TSimCrossing as lambdas that hold copies. A request may bring its first answer back with
 * it, which then waits in FirstAnswer for the next read. Each clock counts its attachments, and a
 * device object compares that count with its own to tell whether it still stands for the clock as
 * plugged in now.
 */
#include "sim/simbus.h"

#include "storage/userfolders.h"
#include "translate/translate.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr char NoHomeForSimulation[] =
    "The simulated clocks keep their parameter blocks in the home folder, and HOME is not set";

} // namespace

// Flag and count are set before Changed goes out, so a slot that lists the devices at once finds
// them current. Removing a clock does not reset the count: the first attachment is 1, a replug
// makes it 2.
void TSimBus::Attach(std::shared_ptr<TSimClock> device) {
    device->Plugged = true;
    ++device->Attachments;
    Attached.push_back(std::move(device));
    emit Changed();
}

void TSimBus::Remove(const std::shared_ptr<TSimClock>& device) {
    const auto it = std::find(Attached.begin(), Attached.end(), device);
    if (it == Attached.end()) return;
    // Cleared before the erase: `device` may refer to an element of Attached itself, as Devices()
    // hands out, and would then no longer name this clock.
    device->Plugged = false;
    Attached.erase(it);
    emit Changed();
}

// Raises one notice for the whole removal, and none when the bus was already empty.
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
    // a folder at the file system's root; it takes a relative XDG_DATA_HOME
    // from the working folder, so the clocks changed with it.
    const std::optional<QString> dataHome = UserDataHome();
    if (!dataHome) return TError{TranslateText(QString::fromLatin1(NoHomeForSimulation))};
    // The window's own data folder (organisation "veltrix", program
    // "veltrix-setup"), named outright so that another program finds it too.
    return QDir(*dataHome).filePath(QStringLiteral("veltrix/veltrix-setup"));
}

std::vector<std::shared_ptr<TSimClock>>
AttachSimulatedClocks(TSimBus& bus, int count, const QString& folder, QStringList* notices) {
    QDir().mkpath(folder);
    std::vector<std::shared_ptr<TSimClock>> clocks;
    // A figure that does not read as a number leaves the clocks running
    // with the PC.
    const auto figure = [](const char* name, double most) {
        // An unset variable fails to convert, and "inf" or "nan" converts but is not finite; these
        // give 0. A figure beyond the bound is dropped too, not clamped: a drift of 2e5 counts as
        // 0.
        bool ok = false;
        const double value = qEnvironmentVariable(name).toDouble(&ok);
        return ok && std::isfinite(value) && std::abs(value) <= most ? value : 0.0;
    };
    const double offsetSeconds = figure("VELTRIX_SIM_OFFSET", 86400 * 366);
    const double driftPpm = figure("VELTRIX_SIM_DRIFT_PPM", 1e5);
    for (int i = 1; i <= count; ++i) {
        auto clock = std::make_shared<TSimClock>(QString::asprintf("SIM%04d", i).toStdString());
        clock->DriftPpm = driftPpm;
        if (offsetSeconds != 0) {
            // The local wall reading is labelled UTC because the clock's face has no zone. With
            // the host at 14:00:00 and an offset of 90.5, the clock starts at 14:01:30.500.
            const QDateTime host = QDateTime::currentDateTime();
            clock->SetTime(QDateTime(host.date(), host.time(), Qt::UTC)
                               .addMSecs(qint64(std::llround(offsetSeconds * 1000))));
        }
        // Loaded before Attach, so whoever follows Changed meets the clock with its kept block
        // already in place.
        const QString notice = clock->KeepPermanentIn(
            QDir(folder).filePath(QString::fromStdString(clock->Serial) + ".eep"));
        if (!notice.isEmpty() && notices) notices->append(notice);
        bus.Attach(clock);
        clocks.push_back(clock);
    }
    return clocks;
}

// Identity is filled from the member Clock, since the parameter has been moved from by then; this
// needs Clock to stay declared before Identity. The copy lets the id getters answer without a
// crossing.
TSimDevice::TSimDevice(std::shared_ptr<TSimClock> clock, unsigned attachment, TSimCrossing crossing,
                       std::function<QString()> denial)
    : Clock(std::move(clock)), Crossing(std::move(crossing)),
      Denial(std::move(denial)), Identity{Clock->VendorID, Clock->ProductID, Clock->VersionNumber,
                                          Clock->Serial},
      Attachment(attachment) {}

namespace {

using TSimTransfer = TSimDevice::TTransfer;

// The fallback of both transfer calls: a failure with no delay, so Done returns at once with this
// text as the error.
TSimTransfer Abandoned() {
    return {false, TranslateText(QStringLiteral("the program is closing")), 0, {}};
}

} // namespace

// Sleeps in steps of at most 5 ms so that an abandoned crossing is noticed soon: a delay of 12 is
// slept as 5, 5 and 2. A good transfer clears the error of the one before.
bool TSimDevice::Done(bool ok, const QString& fault, int delayMs) {
    // A slow clock holds up the thread that waits for it, as a real
    // transfer does; closing the program cuts the wait short.
    for (int waited = 0; waited < delayMs && !Crossing.WasAbandoned(); waited += 5)
        QThread::msleep(static_cast<unsigned long>(std::min(5, delayMs - waited)));
    Error = ok ? QString() : fault;
    return ok;
}

bool TSimDevice::SetFeature(const uint8_t* buf, std::size_t size) {
    TFrame frame{};
    // The copy is cut or zero-padded to a frame, but the caller's size travels along unchanged, so
    // the clock still refuses a buffer that is not 64 bytes.
    std::copy_n(buf, std::min(size, frame.size()), frame.begin());
    // A clock has its first answer ready the moment it takes a request, and
    // nothing but this link reads it: from another thread, that answer comes
    // back with the request, so that an exchange crosses once, not twice.
    const bool takeAnswer = Crossing.Crosses();
    // Captured by value, so the lambda needs neither this object nor the caller's buffer, and the
    // shared pointer keeps the clock alive while it runs.
    TSimTransfer done = Crossing.Call(
        [deny = Denial, clock = Clock, frame, size, takeAnswer] {
            if (QString denied = deny ? deny() : QString(); !denied.isEmpty())
                return TSimTransfer{false, denied};
            const bool ok = clock->ReceiveFeature(frame.data(), size);
            TSimTransfer sent{ok, ok ? QString() : clock->TransferFault(),
                              clock->TransferDelayMs()};
            if (ok && takeAnswer) {
                TFrame answer{};
                answer[0] = frame[0];
                // A failed early read leaves Ok set, because the request itself went through. Its
                // fault stays with the answer and is reported by the GetFeature that takes it.
                const bool read = clock->AnswerFeature(answer.data(), answer.size());
                sent.Frame = answer;
                sent.Fault = read ? QString() : clock->TransferFault();
                sent.Read = read;
            }
            return sent;
        },
        Abandoned());
    // Dropped even when the request failed: the next read would otherwise hand out the answer to
    // an earlier request.
    FirstAnswer.reset();
    if (done.Ok && takeAnswer) FirstAnswer = done;
    return Done(done.Ok, done.Ok ? QString() : done.Fault, done.DelayMs);
}

bool TSimDevice::GetFeature(uint8_t* buf, std::size_t size) {
    if (FirstAnswer && size == FirstAnswer->Frame.size()) {
        // Emptied as it is taken, so a second read crosses to the clock for the next frame.
        // DelayMs, already waited for the request, is waited again here, so the pair lasts as long
        // as two transfers.
        const TSimTransfer answer = *std::exchange(FirstAnswer, std::nullopt);
        if (answer.Read) std::copy_n(answer.Frame.begin(), size, buf);
        return Done(answer.Read, answer.Fault, answer.DelayMs);
    }
    FirstAnswer.reset();
    TFrame frame{};
    std::copy_n(buf, std::min(size, frame.size()), frame.begin());
    const TSimTransfer done = Crossing.Call(
        [deny = Denial, clock = Clock, frame, size]() mutable {
            if (QString denied = deny ? deny() : QString(); !denied.isEmpty())
                return TSimTransfer{false, denied};
            const bool ok = clock->AnswerFeature(frame.data(), size);
            return TSimTransfer{ok, ok ? QString() : clock->TransferFault(),
                                clock->TransferDelayMs(), frame};
        },
        Abandoned());
    if (done.Ok) std::copy_n(done.Frame.begin(), std::min(size, done.Frame.size()), buf);
    return Done(done.Ok, done.Fault, done.DelayMs);
}

QString TSimDevice::RefusalCause() const {
    return Crossing.Call([clock = Clock] { return clock->RefusalCause(); }, QString());
}

// A clock listed at count 1, pulled out and plugged in again has count 2, so this object is gone
// although the clock is plugged. An abandoned crossing counts as gone too.
bool TSimDevice::Gone() const {
    return Crossing.Call(
        [clock = Clock, attachment = Attachment] {
            return !clock->Plugged || clock->Attachments != attachment;
        },
        true);
}

// For example "SIM0001#2" for the second attachment of SIM0001.
std::string TSimDevice::AttachmentKey() const {
    return Identity.Serial + '#' + std::to_string(Attachment);
}

bool TSimDevice::SameAttachment(const TSimClock& clock, unsigned attachment) const {
    return Clock.get() == &clock && attachment == Attachment;
}

TSimHidController::TSimHidController(TSimBus& bus, QObject* parent)
    : THidController(parent), Bus(bus), Crossing(bus) {
    connect(&Bus, &TSimBus::Changed, this, &TSimHidController::QueueDeviceChange);
}

TSimHidController::~TSimHidController() = default;

// Clocks and counts are copied in one crossing so that they belong together. An abandoned crossing
// gives an empty list.
std::vector<TSimHidController::TAttached> TSimHidController::AttachedClocks() const {
    return Crossing.Call(
        [bus = &Bus] {
            std::vector<TAttached> attached;
            for (const auto& clock : bus->Devices())
                attached.push_back({clock, clock->Attachments});
            return attached;
        },
        std::vector<TAttached>{});
}

bool TSimHidController::AnyDeviceAttached() {
    return !AttachedClocks().empty();
}

// Objects that still stand for an attached clock are moved out of `known`, so a device keeps its
// object, and its state, from scan to scan. That leaves nulls behind, which the search must skip;
// what remains non-null in `known` is no longer attached. The cast needs `known` to hold only
// TSimDevice objects.
THidController::DeviceList TSimHidController::Scan(DeviceList& known) {
    DeviceList found;
    for (const TAttached& attached : AttachedClocks()) {
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const TSimDevice&>(*d).SameAttachment(*attached.Clock,
                                                                          attached.Attachment);
        });
        found.push_back(it != known.end() ? std::move(*it)
                                          : std::make_unique<TSimDevice>(
                                                attached.Clock, attached.Attachment, Crossing));
    }
    return found;
}
