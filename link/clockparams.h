#pragma once
// The rules of the clock's parameter block: the colour table, the option
// bits, the conversions of what the user enters into block fields, the block
// read with its checks, and the time to set. How the program shows them is
// model/clockview.h.

#include "link/clockproto.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One row of the colour table, in the order of the panels' tags.
struct TColorRow {
    int Address; // block address of the 16-bit field
    bool CanOff; // code 0 means "off" for this element
};
inline constexpr std::array<TColorRow, 6> ColorTable{{
    {EepAddr::hour_col, false},
    {EepAddr::min_col, false},
    {EepAddr::sec_col, true},
    {EepAddr::fill_col, true},
    {EepAddr::disp_15_col, true},
    {EepAddr::disp_05_col, true},
}};

// The colour field at `address` (one of ColorTable's addresses).
uint16_t ColorFieldAt(const Teep& eep, int address);
void SetColorFieldAt(Teep& eep, int address, uint16_t value);

// The option bits the check boxes edit, in the order the flags are written.
enum class TOption { MinHour, Sensor, Mirror, MinPulse, EmptySecs, EncDir };
inline constexpr std::array<std::pair<TOption, uint32_t>, 6> OptionBits{{
    {TOption::MinHour, ClkFlag::MinHour},
    {TOption::Sensor, ClkFlag::Sensor},
    {TOption::Mirror, ClkFlag::Mirror},
    {TOption::MinPulse, ClkFlag::MinPulse},
    {TOption::EmptySecs, ClkFlag::EmptySecs},
    {TOption::EncDir, ClkFlag::EncDir},
}};
constexpr uint32_t WithFlag(uint32_t flags, uint32_t mask, bool on) {
    return on ? flags | mask : flags & ~mask;
}

// The minute effect's field from seconds: counted in tenths first, so 2.3 s
// gives 230, not 229 through binary rounding.
uint16_t MinuteTimeFromSeconds(double seconds);

// The time to set from the PC's reading at the edge of a second; date and
// time come from the same reading, since that second may start a new day.
TClockTime ClockTimeAt(const QDateTime& pc);

// The outcome of reading the chosen clock's block, with the message the
// window shows on a failure.
struct TBlockRead {
    enum class TOutcome { Ok, ReadFailed, BadSignature, BadVersion };
    TOutcome Outcome = TOutcome::Ok;
    uint16_t Status = 0; // of the failing exchange, for ReadFailed
    QString Message;
    bool Ok() const { return Outcome == TOutcome::Ok; }
};
// Reads the header, checks signature and version, then reads the whole
// block. `block` holds what arrived (never more than it holds) and zeros
// everywhere else, so nothing of an earlier clock stays in it; its count of
// bytes sent is 8 to 40 when the read succeeded, and 0 when no header came.
TBlockRead ReadParameterBlock(TComHid& hid, TClockBlock& block, TAnswer& answer);

// "WRITE ERROR " and the status in eight upper-case hex digits.
QString WriteError(uint16_t status);
