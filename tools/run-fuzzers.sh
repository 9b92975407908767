#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ (or the
# folder given) and runs each for a fixed time, starting from its committed
# seed corpus. New inputs go to a scratch folder, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRIX_FUZZ=ON -DVELTRIX_BUILD_BENCH=OFF
cmake --build "$build" --target fuzzers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
while read -r binary corpus; do
    [ -n "$binary" ] || continue
    name=$(basename "$binary")
    mkdir -p "$scratch/$name"
    echo "== $name for ${seconds}s"
    "$binary" -max_total_time="$seconds" -print_final_stats=1 "$scratch/$name" "$corpus" \
        2>&1 | tail -n 12
done < "$build/fuzzers.txt"
