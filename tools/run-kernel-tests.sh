#!/usr/bin/env bash
# Runs the kernel tests (tests/kernel) in a throw-away virtual machine: a
# model of the clock is plugged into the kernel's virtual USB host
# controller, and the program's hidraw backend, usbhid, hidraw and udev with
# the clock's rule meet it as they meet a clock on a cable.
#
#   tools/run-kernel-tests.sh [BUILD]      (default build/)
#
# Exit status 77 (a skip for ctest) when no machine can be started here.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --inside ]; then
    build=$2
    # The rule as the package installs it; udev reads /run/udev/rules.d too.
    install -m 644 resources/70-veltrix-clock.rules /run/udev/rules.d/
    # A rule of that name in /etc (the package installed on the host) would
    # win over this one, and the tests would check the installed rule.
    installed=/etc/udev/rules.d/70-veltrix-clock.rules
    if [ -e "$installed" ]; then
        mount --bind /run/udev/rules.d/70-veltrix-clock.rules "$installed"
    fi
    udevadm control --reload
    status=0
    while read -r test; do
        [ -n "$test" ] || continue
        echo "=== $(basename "$test")"
        # A program that hangs fails alone instead of using up the machine's time.
        QT_QPA_PLATFORM=offscreen timeout -s ABRT 90 "$test" || status=1
    done <"$build/kernel-tests.txt"
    exit $status
fi

build=$(realpath "${1:-build}")
[ -s "$build/kernel-tests.txt" ] || { echo "no kernel tests built in $build" >&2; exit 1; }
# Nine test programs take nearly four minutes under TCG on a quiet machine;
# a busy one needs more.
VM_TIME_LIMIT=${VM_TIME_LIMIT:-600} exec tools/vm-run.sh "$build/kernel-vm" "$PWD/tools/run-kernel-tests.sh" --inside "$build"
