#pragma once
// The benchmarks' hook (bench/bench_startup): they time a program from exec
// to the end of its window's first paint. With VELTRIX_BENCH_FIRST_PAINT set
// in the environment, the program writes the time of that moment
// (CLOCK_MONOTONIC, nanoseconds, one line on standard output) and ends at
// once, without its usual shutdown; without the variable nothing changes.
// The benchmark's reference programs use the same hook, so all are timed
// to the same point.

class QWidget;

constexpr char FirstPaintVariable[] = "VELTRIX_BENCH_FIRST_PAINT";

// Arms the report for `window` when the variable is set; call before the
// window is first shown.
void ReportFirstPaintIfAsked(QWidget& window);
