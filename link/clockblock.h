#pragma once
// The clock's parameter block as a record, and the block as the program
// holds it. Nothing here talks to a clock, so the file formats that store a
// block use it without the transport.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the parameter block is mapped onto little-endian memory");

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
#pragma pack(pop)

static_assert(sizeof(Teep) == 40);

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

// The largest value the window can give a field; a profile's key or a
// setting by name beyond it is refused. The colour fields take any 16-bit
// value, the flags are checked bit by bit.
namespace EepMax {
constexpr uint32_t led_offset = 59;    // the LED index of rotation -29..30
constexpr uint32_t minute_time = 1000; // 10 s in hundredths
constexpr uint32_t normal_level = 100; // percent
} // namespace EepMax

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

// A clock's block and how many bytes of it, from its start, the clock sent.
// A clock may report a block shorter than the record: its fields beyond
// those bytes do not exist for it, so they are neither shown nor saved nor
// loaded nor written back. Made from a record alone, the whole block counts
// as sent.
struct TClockBlock {
    Teep Eep{};
    int Sent = sizeof(Teep);

    // Whether the clock sent the whole field of `width` bytes at `address`.
    constexpr bool HasField(int address, int width) const { return address + width <= Sent; }
};
