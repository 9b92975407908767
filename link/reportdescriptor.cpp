/*
 * Walks a HID report descriptor item by item, carrying the global Usage Page and Report ID along,
 * and stores a copy of both for each Feature item it meets. Bytes that cannot be followed end the
 * walk early, with the features gathered so far still returned. The clock test then searches those
 * copies for one exact pair of page and report id.
 */
#include "link/reportdescriptor.h"

#include <algorithm>

namespace {

enum : uint8_t { TypeMain = 0, TypeGlobal = 1 };
enum : uint8_t { TagFeature = 0xB };
enum : uint8_t { TagUsagePage = 0x0, TagReportId = 0x8, TagPush = 0xA, TagPop = 0xB };
constexpr uint8_t LongItemPrefix = 0xFE;
// The kernel keeps a stack of four; a deeper one only costs memory here, so
// it is bounded against descriptors made to exhaust it.
constexpr std::size_t MaxPushDepth = 64;

} // namespace

TReportDescriptor ParseReportDescriptor(std::span<const uint8_t> bytes) {
    TReportDescriptor out;
    TFeatureItem global;
    std::vector<TFeatureItem> pushed;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t prefix = bytes[at];
        if (prefix == LongItemPrefix) {
            // Prefix, data size, tag, data: no long item is defined, so
            // none carries anything the clock's interface needs.
            if (bytes.size() - at < 3 || bytes.size() - at - 3 < bytes[at + 1]) {
                out.WellFormed = false;
                break;
            }
            at += 3 + std::size_t(bytes[at + 1]);
            continue;
        }
        // Size code 3 means four data bytes; 0, 1 and 2 mean themselves.
        const std::size_t size = (prefix & 3) == 3 ? 4 : prefix & 3;
        // The prefix byte is still counted as unread here, so the unsigned subtraction cannot
        // wrap.
        if (bytes.size() - at - 1 < size) {
            out.WellFormed = false;
            break;
        }
        uint32_t value = 0;
        // Data is least significant byte first: in 06 00 FF the prefix gives size 2, type 1, tag
        // 0, and the usage page becomes 0xFF00.
        for (std::size_t i = 0; i < size; ++i)
            value |= uint32_t(bytes[at + 1 + i]) << (8 * i);
        at += 1 + size;
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        if (type == TypeMain && tag == TagFeature) {
            out.Features.push_back(global);
        } else if (type == TypeGlobal) {
            switch (tag) {
            case TagUsagePage:
                global.UsagePage = value;
                break;
            case TagReportId:
                global.ReportId = value;
                break;
            case TagPush:
                if (pushed.size() == MaxPushDepth) {
                    out.WellFormed = false;
                    return out;
                }
                pushed.push_back(global);
                break;
            case TagPop:
                if (pushed.empty()) {
                    out.WellFormed = false;
                    return out;
                }
                // Restores page and id together, so changes made since the matching Push are
                // undone.
                global = pushed.back();
                pushed.pop_back();
                break;
            default:
                break;
            }
        }
    }
    return out;
}

// WellFormed is ignored on purpose of the result: a match read before the damage still counts.
bool DeclaresClockReport(std::span<const uint8_t> bytes) {
    const auto features = ParseReportDescriptor(bytes).Features;
    return std::find(features.begin(), features.end(),
                     TFeatureItem{ClockUsagePage, ClockReportId}) != features.end();
}
