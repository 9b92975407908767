#!/usr/bin/env bash
# Checks the sync service and its timer with systemd-analyze: verify (the
# syntax, the veltrixctl the service starts, the man page both name, which
# it looks up with man) and the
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
sed "s|@VELTRIX_INSTALLED_BINDIR@|$build|" packaging/veltrix-clock-sync.service.in \
    >"$work/veltrix-clock-sync.service"
cp packaging/veltrix-clock-sync.timer "$work/"

# verify looks the page of Documentation=man:veltrixctl(1) up with man
# (man-db): without man it fails with "Command 'man veltrixctl(1)' failed".
MANPATH="$work/man" man -w veltrixctl >/dev/null ||
    { echo "man does not find veltrixctl(1): is man-db installed?" >&2; exit 1; }
MANPATH="$work/man" systemd-analyze verify "$work/veltrix-clock-sync.service" \
    "$work/veltrix-clock-sync.timer"
# 0.7 with systemd 252 (the threshold counts tenths); a unit that loses
# some of its hardening fails.
systemd-analyze security --offline=yes --threshold=7 "$work/veltrix-clock-sync.service" |
    tail -n 1
