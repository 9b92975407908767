#!/usr/bin/env bash
# Checks the sync and night services and their timers with systemd-analyze:
# verify (the syntax, the veltrixctl each service starts, the man page all
# name, which it looks up with man) and each
# service's exposure rating, which must stay where the hardening put it.
# The services are filled in as the install step does, pointing at the
# veltrixctl of the build folder.
#   tools/check-units.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -x "$build/veltrixctl" ] || { echo "no veltrixctl in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp packaging/veltrixctl.1 "$work/man/man1/"
for unit in sync night; do
    sed "s|@VELTRIX_INSTALLED_BINDIR@|$build|" "packaging/veltrix-clock-$unit.service.in" \
        >"$work/veltrix-clock-$unit.service"
    cp "packaging/veltrix-clock-$unit.timer" "$work/"
done

# verify looks the page of Documentation=man:veltrixctl(1) up with man
# (man-db): without man it fails with "Command 'man veltrixctl(1)' failed".
MANPATH="$work/man" man -w veltrixctl >/dev/null ||
    { echo "man does not find veltrixctl(1): is man-db installed?" >&2; exit 1; }
for unit in sync night; do
    MANPATH="$work/man" systemd-analyze verify "$work/veltrix-clock-$unit.service" \
        "$work/veltrix-clock-$unit.timer"
done
# With systemd 252 (the threshold counts tenths): 0.7 for the sync service;
# 0.8 for the night service, which keeps /proc's boot id. Both deny every
# address. A unit that loses some of its hardening fails.
for rated in sync:7 night:8; do
    systemd-analyze security --offline=yes --threshold="${rated#*:}" \
        "$work/veltrix-clock-${rated%:*}.service" | tail -n 1
done
