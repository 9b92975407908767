#include "link/clockparams.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

uint16_t* ColorFieldPtr(Teep& eep, int address) {
    switch (address) {
    case EepAddr::hour_col:
        return &eep.hour_col;
    case EepAddr::min_col:
        return &eep.min_col;
    case EepAddr::sec_col:
        return &eep.sec_col;
    case EepAddr::fill_col:
        return &eep.fill_col;
    case EepAddr::disp_15_col:
        return &eep.disp_15_col;
    case EepAddr::disp_05_col:
        return &eep.disp_05_col;
    default:
        return nullptr;
    }
}

// The number of block bytes copied.
int CopyIntoBlock(Teep& eep, const TAnswer& answer, uint16_t received) {
    const std::size_t count = std::min<std::size_t>(received, sizeof(Teep));
    std::memcpy(&eep, answer.data(), count);
    return int(count);
}

using EepAddr::HeaderSize;

} // namespace

uint16_t ColorFieldAt(const Teep& eep, int address) {
    const uint16_t* field = ColorFieldPtr(const_cast<Teep&>(eep), address);
    return field ? *field : 0;
}

void SetColorFieldAt(Teep& eep, int address, uint16_t value) {
    if (uint16_t* field = ColorFieldPtr(eep, address)) *field = value;
}

uint16_t MinuteTimeFromSeconds(double seconds) {
    const long tenths = std::lround(std::clamp(seconds, 0.0, 10.0) * 10);
    return static_cast<uint16_t>(tenths * 10);
}

TClockTime ClockTimeAt(const QDateTime& pc) {
    const QDate date = pc.date();
    const QTime time = pc.time();
    // Qt counts Monday = 1 .. Sunday = 7; the command wants Sunday = 1.
    return {date.year(), date.month(),  date.day(),   date.dayOfWeek() % 7 + 1,
            time.hour(), time.minute(), time.second()};
}

TBlockRead ReadParameterBlock(TComHid& hid, TClockBlock& block, TAnswer& answer) {
    using O = TBlockRead::TOutcome;
    const QString readError = QStringLiteral("PARAMETER READ ERROR");
    Teep& eep = block.Eep;
    eep = Teep{};
    // Nothing counts as the clock's until the whole read has succeeded.
    block.Sent = 0;
    uint16_t status = Clock::EepRead(hid, 0, HeaderSize, answer);
    if (!DataOk(status)) return {O::ReadFailed, status, readError};
    // A header cut short would be checked half from zeros.
    if (CopyIntoBlock(eep, answer, status) < HeaderSize) return {O::ReadFailed, status, readError};
    // Only the header counts from this answer, however much more it carried:
    // the block is what the next answer sends.
    std::memset(reinterpret_cast<char*>(&eep) + HeaderSize, 0, sizeof eep - HeaderSize);
    if (eep.SysId != EepSignature)
        return {O::BadSignature, status, QStringLiteral("EEPROM signature wrong")};
    if (eep.eep_version != EepVersion)
        return {O::BadVersion, status,
                QStringLiteral("EEPROM version doesn't match\r\nPlease use tool v%1.x")
                    .arg(eep.eep_version)};
    status = Clock::EepRead(hid, 0, static_cast<uint8_t>(eep.eep_size), answer);
    if (!DataOk(status)) return {O::ReadFailed, status, readError};
    const Teep header = eep;
    const int sent = CopyIntoBlock(eep, answer, status);
    // The header passed its checks; a second answer shorter than it keeps it.
    if (sent < HeaderSize) std::memcpy(&eep, &header, HeaderSize);
    block.Sent = std::max(sent, HeaderSize);
    return {O::Ok, status, {}};
}

QString WriteError(uint16_t status) {
    return QStringLiteral("WRITE ERROR ") + QString::asprintf("%08X", status);
}
