// The report-descriptor reader on any bytes a device's sysfs entry might
// hold: it never reads past the end (ASan), and it reads left to right, so
// a descriptor cut anywhere gives the Feature items of the whole up to the
// cut, no more and no others, and the clock's report only if the whole has
// it too.
//
// Input: the descriptor's bytes.

#include "link/reportdescriptor.h"
#include "support/require.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> whole(data, size);
    const TReportDescriptor all = ParseReportDescriptor(whole);
    Require(all.Features.size() <= size, "no more Feature items than bytes");
    const bool clock = DeclaresClockReport(whole);
    Require(clock == (std::find(all.Features.begin(), all.Features.end(),
                                TFeatureItem{ClockUsagePage, ClockReportId}) != all.Features.end()),
            "the clock's report is one of the Feature items");
    const TReportDescriptor cut = ParseReportDescriptor(whole.first(size / 2));
    Require(cut.Features.size() <= all.Features.size() &&
                std::equal(cut.Features.begin(), cut.Features.end(), all.Features.begin()),
            "a cut descriptor gives the Feature items of the whole up to the cut");
    Require(!DeclaresClockReport(whole.first(size / 2)) || clock,
            "a cut descriptor declares the clock's report only if the whole does");
    return 0;
}
