# What the project's virtual machines share: Debian's kernel of this host,
# and an initramfs of busybox with just the modules that bring up the root
# (tools/vm-init.sh). Sourced by tools/vm-run.sh (the kernel tests, on the
# host's root over 9p) and tools/run-systemd-tests.sh (systemd on a disk
# image).

# vm_skip REASON: a skip (exit 77) for a test runner.
vm_skip() {
    echo "SKIP: $* (tools/install-deps.sh installs it)" >&2
    exit 77
}

# vm_find_kernel: sets vm_kernel and vm_kernel_version to the newest Debian
# kernel in /boot, or skips when there is none that a machine could boot
# with its modules.
vm_find_kernel() {
    command -v qemu-system-x86_64 >/dev/null || vm_skip "qemu-system-x86_64 is not installed"
    command -v cpio >/dev/null || vm_skip "cpio is not installed"
    command -v modprobe >/dev/null || vm_skip "kmod (modprobe) is not installed"
    [ -x /bin/busybox ] && file -L /bin/busybox | grep -q 'statically linked' ||
        vm_skip "busybox-static is not installed"
    vm_kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*-amd64' 2>/dev/null | sort -V | tail -n 1)
    [ -n "$vm_kernel" ] || vm_skip "no Debian kernel (linux-image-amd64) in /boot"
    [ -r "$vm_kernel" ] || vm_skip "$vm_kernel is not readable"
    vm_kernel_version=${vm_kernel#/boot/vmlinuz-}
    [ -d "/lib/modules/$vm_kernel_version" ] || vm_skip "the modules of $vm_kernel_version are missing"
}

# vm_initramfs OUTPUT MODULE...: writes an initramfs with busybox, the
# project's init (tools/vm-init.sh) and these modules of vm_kernel_version
# with what they depend on, in the order they load.
vm_initramfs() {
    local output=$1 root wanted module
    shift
    root=$(mktemp -d)
    mkdir -p "$root"/{bin,proc,sys,dev,newroot,modules}
    cp /bin/busybox "$root/bin/busybox"
    for wanted in "$@"; do
        modprobe -S "$vm_kernel_version" --show-depends "$wanted"
    done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r module; do
        cp "$module" "$root/modules/"
        basename "$module" >>"$root/modules/order"
    done
    cp "$(dirname "${BASH_SOURCE[0]}")/vm-init.sh" "$root/init"
    chmod +x "$root/init"
    (cd "$root" && find . | cpio -o -H newc --quiet) >"$output"
    rm -rf "$root"
}
