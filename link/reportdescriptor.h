#pragma once
// What a HID report descriptor (the bytes of sysfs' report_descriptor)
// says about a device's feature reports: enough to tell the clock's own
// interface from the other interfaces of a composite device, without
// trusting the descriptor to be well formed.

#include <cstdint>
#include <span>
#include <vector>

// One Feature main item with the global state it was declared under.
struct TFeatureItem {
    uint32_t UsagePage = 0;
    uint32_t ReportId = 0; // 0: the descriptor uses no report ids
    friend bool operator==(const TFeatureItem&, const TFeatureItem&) = default;
};

struct TReportDescriptor {
    std::vector<TFeatureItem> Features; // in the descriptor's order
    // False when the bytes end inside an item, or a Pop finds no Push:
    // what was read before still counts.
    bool WellFormed = true;
};

// Reads short items, skips long ones, and keeps the global Usage Page and
// Report ID through Push and Pop.
TReportDescriptor ParseReportDescriptor(std::span<const uint8_t> bytes);

// The clock talks through feature report 3 of the vendor page 0xFF00; an
// interface that declares no such report cannot be the clock's.
constexpr uint32_t ClockUsagePage = 0xFF00;
constexpr uint32_t ClockReportId = 3;
bool DeclaresClockReport(std::span<const uint8_t> bytes);
