/*
 * Builds the clock's request frames and passes them to the link. A command starts a fresh frame
 * with NewOut, appends its arguments in wire order and hands the frame to TComHid, whose outcome
 * it returns unchanged. The frame buffer belongs to `hid`, so each command overwrites the frame
 * built before it. Reads wait up to ReadTimeout for an answer, everything else up to WriteTimeout.
 */
#include "link/clockproto.h"

TTimeSetWords TimeSetWords(const TClockTime& t) {
    // The weekday sits in bits 13 to 15, just above the month, whose BCD needs five bits at most
    // (0x12). Saturday 7 December 2024 gives 0x0024D207.
    const uint32_t date = static_cast<uint32_t>(ToBcd(t.year % 2000)) << 16 |
                          static_cast<uint32_t>((t.dayOfWeek - 1) & 7) << 13 |
                          static_cast<uint32_t>(ToBcd(t.month)) << 8 | ToBcd(t.day);
    const uint32_t time = static_cast<uint32_t>(ToBcd(t.hour)) << 16 |
                          static_cast<uint32_t>(ToBcd(t.minute)) << 8 | ToBcd(t.second);
    return {date, time};
}

namespace Clock {

uint16_t TimeRead(TComHid& hid, TAnswer& answer) {
    hid.NewOut(ClockReportId, CmdTimeRead);
    hid.AddOut(TWidth::TBYTE, 1);
    return hid.HidAction(answer, ReadTimeout);
}

namespace {
void TimeSetFrame(TComHid& hid, const TClockTime& t) {
    const auto words = TimeSetWords(t);
    hid.NewOut(ClockReportId, CmdTimeSet);
    hid.AddOut(TWidth::TLONG, static_cast<int32_t>(words.Date));
    hid.AddOut(TWidth::TLONG, static_cast<int32_t>(words.Time));
}
} // namespace

uint16_t TimeSet(TComHid& hid, const TClockTime& t, TAnswer& answer) {
    TimeSetFrame(hid, t);
    return hid.HidAction(answer, WriteTimeout);
}

std::vector<TComHid::TEachResult> TimeSetEach(TComHid& hid, const std::vector<int>& indexes,
                                              const TClockTime& t, std::span<TAnswer> answers,
                                              const std::function<bool()>& inTime) {
    TimeSetFrame(hid, t);
    return hid.HidActionEach(indexes, answers, WriteTimeout, inTime);
}

uint16_t EepRead(TComHid& hid, uint16_t address, uint8_t count, TAnswer& answer) {
    hid.NewOut(ClockReportId, CmdEepRead);
    hid.AddOut(TWidth::TWORD, address);
    hid.AddOut(TWidth::TBYTE, count);
    return hid.HidAction(answer, ReadTimeout);
}

// Only the low `width` bytes of `value` are sent, lowest byte first.
uint16_t EepWrite(TComHid& hid, uint16_t address, TWidth width, uint32_t value, TAnswer& answer) {
    hid.NewOut(ClockReportId, CmdEepWrite);
    hid.AddOut(TWidth::TWORD, address);
    hid.AddOut(width, static_cast<int32_t>(value));
    return hid.HidAction(answer, WriteTimeout);
}

// After the three leading bytes and the address, 59 bytes of the 64-byte frame are left; ArrOut
// drops what exceeds them.
uint16_t EepWriteBytes(TComHid& hid, uint16_t address, const uint8_t* bytes, int count,
                       TAnswer& answer) {
    hid.NewOut(ClockReportId, CmdEepWrite);
    hid.AddOut(TWidth::TWORD, address);
    hid.ArrOut(bytes, count);
    return hid.HidAction(answer, WriteTimeout);
}

uint16_t EepSave(TComHid& hid, TAnswer& answer) {
    hid.NewOut(ClockReportId, CmdEepSave);
    return hid.HidAction(answer, WriteTimeout);
}

} // namespace Clock
