#!/usr/bin/env bash
# Chooses qemu's accelerator for the project's virtual machines: KVM only
# where it really runs a guest, qemu's TCG everywhere else. A /dev/kvm that
# opens is not enough: on some hosts the device is there but the processor
# offers no virtualisation, and a guest under KVM then hangs after the
# firmware without a word.
#
# The facts it reads, in this order:
#   VELTRIX_VM_ACCEL   kvm or tcg forces the choice (for hosts that mislead
#                      every check); empty or unset lets the facts decide
#   /dev/kvm           present, readable and writable
#   /proc/cpuinfo      a vmx or svm flag
#   a probe boot       a tiny machine under KVM that must reach its init
#                      within VELTRIX_VM_PROBE_LIMIT seconds (default 30)
# The probe's verdict is kept for the rest of the boot of this host in
# $XDG_RUNTIME_DIR (or $TMPDIR), so a run of several machines probes once.
#
# Sourced by tools/vm-run.sh. Run alone, it prints the choice and why:
#   tools/vm-accel.sh KERNEL
# tests/tools/check-vm-accel.sh holds the decision against a table of facts.

# vm_accel_decide FORCED DEVICE FLAGS PROBE
#   FORCED  kvm, tcg or empty; DEVICE and FLAGS yes or no;
#   PROBE   ok, fail or empty (not probed yet).
# Prints "kvm: REASON", "tcg: REASON" or "probe" (ask again with the probe's
# result). Returns 2 for a FORCED value it does not know.
vm_accel_decide() {
    local forced=$1 device=$2 flags=$3 probe=$4
    if [ "$forced" = tcg ] || [ "$forced" = kvm ]; then
        echo "$forced: forced by VELTRIX_VM_ACCEL=$forced"
    elif [ -n "$forced" ]; then
        echo "VELTRIX_VM_ACCEL must be kvm or tcg, not '$forced'" >&2
        return 2
    elif [ "$device" != yes ]; then
        echo "tcg: /dev/kvm is missing or not readable and writable"
    elif [ "$flags" != yes ]; then
        echo "tcg: the processor offers no virtualisation (no vmx or svm in /proc/cpuinfo)"
    elif [ -z "$probe" ]; then
        echo probe
    elif [ "$probe" = ok ]; then
        echo "kvm: a probe machine booted under KVM"
    else
        echo "tcg: a probe machine under KVM did not reach its init"
    fi
}

vm_accel_device() {
    if [ -c /dev/kvm ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then echo yes; else echo no; fi
}

vm_accel_flags() {
    if grep -qwE 'vmx|svm' /proc/cpuinfo 2>/dev/null; then echo yes; else echo no; fi
}

# The cache of the probe's verdict: "BOOT-ID ok|fail", owned by this user.
vm_accel_cache_file() {
    local dir=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}
    echo "${VELTRIX_VM_ACCEL_CACHE:-$dir/veltrix-vm-accel.$(id -u)}"
}

vm_accel_boot_id() { cat /proc/sys/kernel/random/boot_id 2>/dev/null || echo unknown; }

vm_accel_cached_probe() {
    local file boot verdict
    file=$(vm_accel_cache_file)
    [ -f "$file" ] && [ -O "$file" ] || return 0
    read -r boot verdict <"$file" || return 0
    if [ "$boot" = "$(vm_accel_boot_id)" ] && { [ "$verdict" = ok ] || [ "$verdict" = fail ]; }; then
        echo "$verdict"
    fi
}

vm_accel_remember_probe() {
    local file tmp
    file=$(vm_accel_cache_file)
    tmp=$(mktemp "$file.XXXXXX" 2>/dev/null) || return 0
    echo "$(vm_accel_boot_id) $1" >"$tmp" && mv -f "$tmp" "$file" || rm -f "$tmp"
}

# vm_accel_probe KERNEL: boots KERNEL under KVM with an initramfs of busybox
# alone; prints ok when its init speaks on the serial console in time.
vm_accel_probe() {
    local kernel=$1 work status=fail
    work=$(mktemp -d)
    mkdir -p "$work/root/bin"
    cp /bin/busybox "$work/root/bin/busybox"
    printf '#!/bin/busybox sh\n/bin/busybox echo VELTRIX-VM-PROBE-UP\n/bin/busybox poweroff -f\n' \
        >"$work/root/init"
    chmod +x "$work/root/init"
    (cd "$work/root" && find . | cpio -o -H newc --quiet) >"$work/initrd"
    timeout -k 2 "${VELTRIX_VM_PROBE_LIMIT:-30}" qemu-system-x86_64 -accel kvm -cpu host \
        -machine pc -m 256 -smp 1 -nographic -no-reboot -nodefaults \
        -chardev "file,id=console,path=$work/console" -serial chardev:console \
        -kernel "$kernel" -initrd "$work/initrd" \
        -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
        </dev/null >/dev/null 2>&1 || true
    grep -q VELTRIX-VM-PROBE-UP "$work/console" 2>/dev/null && status=ok
    rm -rf "$work"
    echo "$status"
}

# vm_accel_choose KERNEL: prints "kvm: REASON" or "tcg: REASON"; returns 2 for
# a VELTRIX_VM_ACCEL it does not know.
vm_accel_choose() {
    local kernel=$1 device flags choice probe
    device=$(vm_accel_device)
    flags=$(vm_accel_flags)
    choice=$(vm_accel_decide "${VELTRIX_VM_ACCEL:-}" "$device" "$flags" "") || return 2
    if [ "$choice" = probe ]; then
        probe=$(vm_accel_cached_probe)
        if [ -z "$probe" ]; then
            probe=$(vm_accel_probe "$kernel")
            vm_accel_remember_probe "$probe"
        fi
        choice=$(vm_accel_decide "" "$device" "$flags" "$probe")
    fi
    echo "$choice"
}

# qemu's arguments for a choice.
vm_accel_args() {
    if [ "${1%%:*}" = kvm ]; then echo "-accel kvm -cpu host"; else echo "-accel tcg,thread=multi -cpu max"; fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    [ $# -eq 1 ] || { echo "usage: $0 KERNEL" >&2; exit 2; }
    vm_accel_choose "$1"
fi
