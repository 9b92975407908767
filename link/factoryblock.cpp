/*
 * Builds a parameter block from constants, and overlays one byte range of it on a copy of a
 * caller's block, leaving the argument unchanged.
 */
#include "link/factoryblock.h"

#include <cstring>

Teep FactoryBlock() {
    Teep b{};
    b.SysId = EepSignature; // "EL17"
    b.eep_version = EepVersion;
    b.eep_size = sizeof(Teep);
    b.clk_flags = ClkFlag::Sensor;
    // In the colour bytes the top two bits pick the hue and the low four the brightness: 0x4F is
    // 01 (green) at F, 0xC3 is 11 (white) at 3.
    b.fill_col = 0x00;    // off
    b.hour_col = 0x0F;    // red, full
    b.min_col = 0x4F;     // green, full
    b.sec_col = 0x8F;     // blue, full
    b.disp_05_col = 0xC3; // white, dim
    b.disp_15_col = 0xCF; // white, full
    b.even_time = 0;
    b.led_offset = 0; // 12 o'clock at the top
    b.startup_col = 0x0F;
    b.startup_time = 300;
    b.minute_time = 150; // 1.5 s
    b.low_level = 10;
    b.mid_level = 50;
    b.high_level = 100;
    b.low_threshold = 20;
    b.high_threshold = 200;
    b.normal_level = 80;
    b.effect_level = 100;
    // Not computed from the fields above.
    b.Check = 0;
    return b;
}

Teep WithFactoryValues(const Teep& eep) {
    const Teep factory = FactoryBlock();
    Teep result = eep;
    // One byte offset serves both blocks, so the range must lie within Teep and start and end on
    // field boundaries.
    std::memcpy(reinterpret_cast<uint8_t*>(&result) + EepAddr::EditableFirst,
                reinterpret_cast<const uint8_t*>(&factory) + EepAddr::EditableFirst,
                EepAddr::EditableCount);
    return result;
}
