#!/usr/bin/env bash
# Runs one command as root inside a throw-away virtual machine: Debian's own
# kernel, a busybox initramfs, this machine's root file system mounted
# read-only over 9p and systemd-udevd running. The command runs in the
# current folder; RESULTS is shared writable and appears in the machine as
# /run/vm. Used by the kernel tests; handy by hand too:
#
#   tools/vm-run.sh /tmp/vm lsusb
#
# Exit status: the command's, 77 when no machine can be started here
# (qemu, the kernel package or busybox-static missing), 124 when the machine
# ran out of time. Uses KVM where it runs a guest, else qemu's TCG
# (tools/vm-accel.sh; VELTRIX_VM_ACCEL=tcg forces TCG).
set -euo pipefail

usage() { echo "usage: $0 RESULTS COMMAND [ARG...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
results=$(realpath -m "$1"); shift
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=vm-common.sh
. "$here/vm-common.sh"
vm_find_kernel
kernel=$vm_kernel

# How long the whole machine may run, boot and command together.
limit=${VM_TIME_LIMIT:-170}

mkdir -p "$results"
rm -f "$results/status"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The initramfs: busybox, and just the modules that mount the root over 9p.
vm_initramfs "$work/initrd" virtio_pci 9pnet_virtio 9p

# What the machine runs once it is up.
cp "$here/vm-guest.sh" "$results/guest.sh"
{
    printf 'cd %q || exit 1\n' "$PWD"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$results/job.sh"

# shellcheck source=vm-accel.sh
. "$here/vm-accel.sh"
choice=$(vm_accel_choose "$kernel") || exit 2
read -r -a accel <<<"$(vm_accel_args "$choice")"
echo "vm-run: ${choice}" >&2

# The console goes to the output as before, and to a log that tells whether
# the guest came up at all.
status=0
timeout --foreground -k 5 "$limit" qemu-system-x86_64 "${accel[@]}" \
    -machine pc -m 1024 -smp 2 \
    -nographic -no-reboot -nodefaults \
    -chardev "stdio,id=console,logfile=$work/console" -serial chardev:console \
    -kernel "$kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$results,mount_tag=results,security_model=none" \
    </dev/null || status=$?
if ! grep -q 'vm-init: up' "$work/console" 2>/dev/null; then
    echo "vm-run: the guest never came up under ${choice%%:*}: its init said nothing" \
        "(qemu exit $status, time limit ${limit} s); VELTRIX_VM_ACCEL=tcg forces qemu's TCG" >&2
    exit 1
fi
if [ "$status" -eq 124 ]; then
    echo "vm-run: the machine did not finish within ${limit} s (under ${choice%%:*})" >&2
    exit 124
fi
if [ ! -s "$results/status" ]; then
    echo "vm-run: the machine stopped before the command finished (qemu exit $status)" >&2
    exit 1
fi
exit "$(cat "$results/status")"
