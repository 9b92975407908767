#pragma once
// The messages the session gives when an exchange with the clock fails, as
// the window shows them and veltrixctl prints them.

#include <QString>

#include <cstdint>

// "CAN'T SET TIME + DATE " and the status in eight upper-case hex digits.
QString TimeSetError(uint16_t status);
// A time read that failed. The window drops it; the command line reports it.
inline constexpr char TimeReadError[] = "TIME READ ERROR";
