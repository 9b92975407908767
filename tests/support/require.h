#pragma once
// What a fuzz target checks: a broken invariant names itself on stderr and
// aborts, which libFuzzer reports with the input that broke it.

#include <QString>

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void RequireSame(const QString& got, const QString& expected, const char* what) {
    if (got == expected) return;
    std::fprintf(stderr, "invariant broken: %s\ngot:      %s\nexpected: %s\n", what,
                 qPrintable(got), qPrintable(expected));
    std::abort();
}
