#pragma once
// The clock's command set and the records its answers fill.

#include "link/comhid.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the parameter block is mapped onto little-endian memory");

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
// The clock's parameter block, 40 bytes, addressed by byte offset.
struct Teep {
    uint32_t SysId;
    uint16_t eep_version;
    uint16_t eep_size;
    uint32_t clk_flags;
    uint16_t fill_col;
    uint16_t hour_col;
    uint16_t min_col;
    uint16_t sec_col;
    uint16_t disp_05_col;
    uint16_t disp_15_col;
    uint8_t even_time;
    uint8_t led_offset;
    uint16_t startup_col;
    uint16_t startup_time;
    uint16_t minute_time;
    uint8_t low_level;
    uint8_t mid_level;
    uint8_t high_level;
    uint8_t low_threshold;
    uint8_t high_threshold;
    uint8_t normal_level;
    uint8_t effect_level;
    uint8_t Check;
};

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

static_assert(sizeof(Teep) == 40);
static_assert(sizeof(TDt) == 8);

namespace EepAddr {
constexpr int clk_flags = offsetof(Teep, clk_flags);
constexpr int fill_col = offsetof(Teep, fill_col);
constexpr int hour_col = offsetof(Teep, hour_col);
constexpr int min_col = offsetof(Teep, min_col);
constexpr int sec_col = offsetof(Teep, sec_col);
constexpr int disp_05_col = offsetof(Teep, disp_05_col);
constexpr int disp_15_col = offsetof(Teep, disp_15_col);
constexpr int led_offset = offsetof(Teep, led_offset);
constexpr int minute_time = offsetof(Teep, minute_time);
constexpr int normal_level = offsetof(Teep, normal_level);
constexpr int Check = offsetof(Teep, Check);
// The header (identity, version, size) is the clock's own, and Check closes
// the block: bytes 8..38 may be written, the header and Check never are.
constexpr int HeaderSize = clk_flags;
constexpr int EditableFirst = HeaderSize;
constexpr int EditableCount = Check - EditableFirst;
} // namespace EepAddr

constexpr uint32_t EepSignature = 0x37314C45; // "EL17"
constexpr uint16_t EepVersion = 13;

namespace ClkFlag {
constexpr uint32_t MinHour = 0x02;
constexpr uint32_t Sensor = 0x04;
constexpr uint32_t Mirror = 0x08;
constexpr uint32_t MinPulse = 0x10;
constexpr uint32_t EmptySecs = 0x20;
constexpr uint32_t EncDir = 0x40;
constexpr uint32_t Editable = MinHour | Sensor | Mirror | MinPulse | EmptySecs | EncDir;
} // namespace ClkFlag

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
