#!/usr/bin/env bash
# Checks the sync and night services and their timers with systemd-analyze: verify (the
# syntax, the veltrixctl the service starts, the man page both name) and the
# service's exposure rating, which must stay where the hardening put it.
# The service is filled in as the install step does, pointing at the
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
    MANPATH="$work/man" systemd-analyze verify "$work/veltrix-clock-$unit.service" \
        "$work/veltrix-clock-$unit.timer"
done
# 0.9 each with systemd 252 (the threshold counts tenths); a unit that
# loses some of its hardening fails.
for unit in sync night; do
    systemd-analyze security --offline=yes --threshold=9 "$work/veltrix-clock-$unit.service" |
        tail -n 1
done
