#pragma once
// The clock's command set and the records its answers fill.

#include "link/clockblock.h"
#include "link/comhid.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

constexpr uint8_t ClockReportId = 3;

enum ClockCommand : uint8_t {
    CmdTimeRead = 0xA0,
    CmdTimeSet = 0xA1,
    CmdEepRead = 0xA2,
    CmdEepWrite = 0xA3,
    CmdEepSave = 0xA4,
};

// Timeouts in milliseconds: reads, then writes, time setting and saving.
constexpr int32_t ReadTimeout = 100;
constexpr int32_t WriteTimeout = 1000;

#pragma pack(push, 1)
// The clock's date and time as read: plain numbers, dow 1 = Monday.
struct TDt {
    uint8_t sec;
    uint8_t min;
    uint8_t hour;
    uint8_t day;
    uint8_t month;
    uint8_t dow;
    uint16_t year;
};
#pragma pack(pop)

static_assert(sizeof(TDt) == 8);

// Packed BCD of 0..99.
constexpr uint8_t ToBcd(int n) {
    return static_cast<uint8_t>((n / 10) * 16 + n % 10);
}

// The PC's date and time as CmdTimeSet takes it; dayOfWeek 1 = Sunday .. 7 = Saturday.
struct TClockTime {
    int year, month, day, dayOfWeek;
    int hour, minute, second;
};

struct TTimeSetWords {
    uint32_t Date;
    uint32_t Time;
};
TTimeSetWords TimeSetWords(const TClockTime& t);

// Rotation shown to the user (-29..30) and led_offset (0..59).
constexpr uint8_t RotationToLedOffset(int r) {
    return static_cast<uint8_t>(r == 30 ? 0 : r + 30);
}
constexpr int LedOffsetToRotation(uint8_t v) {
    return v == 0 ? 30 : v - 30;
}

// One command each: frame built on `hid`, one exchange, its status word.
namespace Clock {
uint16_t TimeRead(TComHid& hid, TAnswer& answer);
uint16_t TimeSet(TComHid& hid, const TClockTime& t, TAnswer& answer);
// The same time to the clocks of these DevList entries at once
// (TComHid::HidActionEach): one answer buffer per entry.
std::vector<TComHid::TEachResult> TimeSetEach(TComHid& hid, const std::vector<int>& indexes,
                                              const TClockTime& t, std::span<TAnswer> answers,
                                              const std::function<bool()>& inTime);
uint16_t EepRead(TComHid& hid, uint16_t address, uint8_t count, TAnswer& answer);
uint16_t EepWrite(TComHid& hid, uint16_t address, TWidth width, uint32_t value, TAnswer& answer);
uint16_t EepWriteBytes(TComHid& hid, uint16_t address, const uint8_t* bytes, int count,
                       TAnswer& answer);
uint16_t EepSave(TComHid& hid, TAnswer& answer);
} // namespace Clock

// Success tests: commands that return data, and commands that do not.
constexpr bool DataOk(uint16_t status) {
    return status < HidStatus::FirstFailure;
}
constexpr bool WriteOk(uint16_t status) {
    return status == HidStatus::Ok;
}
