#pragma once
// A clock block whose profile fields hold plain, recognisable values, and
// the profile file saving it gives, byte for byte.

#include "common/testfiles.h"
#include "link/clockproto.h"
#include "sim/simclock.h"

inline TSimClock::Block KnownBlock() {
    TSimClock::Block eep = TSimClock::DefaultBlock();
    eep.clk_flags = 0x80000042;
    eep.fill_col = 0x01;
    eep.hour_col = 0xC8;
    eep.min_col = 0x3F;
    eep.sec_col = 0x2A;
    eep.disp_05_col = 0x11;
    eep.disp_15_col = 0x22;
    eep.minute_time = 250;
    eep.led_offset = 30;
    eep.normal_level = 80;
    return eep;
}

inline const QByteArray KnownProfile = Crlf("[GLOBAL]|ID=925977669|VERSION=13|SIZE=40||"
                                            "[CONFIG]|FLAGS=-2147483582|COL_FILL=1|COL_HOUR=200|"
                                            "COL_MIN=63|COL_SEC=42|COL_05MIN=17|COL_15MIN=34|"
                                            "MIN_EFFECT=250|ROTATE=30|BRIGHT=80||");
