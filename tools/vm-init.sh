#!/bin/busybox sh
# The initramfs of the project's machines (tools/vm-common.sh). For
# tools/vm-run.sh it mounts the host's root read-only over 9p, the results
# share at /run/vm, and hands over to /run/vm/guest.sh. With vmroot=DEVICE
# on the kernel's command line (tools/run-systemd-tests.sh) it mounts that
# ext4 disk as the root, the host's kernel modules over 9p, and hands over
# to the disk's systemd.
/bin/busybox --install -s /bin
export PATH=/bin
# tools/vm-run.sh looks for this line to tell a guest that never started.
echo "vm-init: up"

fail() {
    echo "vm-init: $*"
    dmesg | tail -n 20
    poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do
    insmod "/modules/$module" || fail "cannot load $module"
done
p9="trans=virtio,version=9p2000.L,msize=524288"
# The kernel hands its unknown name=value arguments to init as variables.
if [ -n "${vmroot:-}" ]; then
    mount -t ext4 "$vmroot" /newroot || fail "cannot mount $vmroot"
    # The disk holds no kernel: the modules are the host's, which match it.
    mount -t 9p -o "$p9,ro" hostmodules /newroot/lib/modules || fail "cannot mount the modules"
    mount --move /proc /newroot/proc
    mount --move /sys /newroot/sys
    mount --move /dev /newroot/dev
    exec switch_root /newroot /sbin/init
fi
mount -t 9p -o "$p9,ro,cache=loose" hostroot /newroot || fail "cannot mount the host's root"
mount -t tmpfs -o mode=0755 tmpfs /newroot/run || fail "cannot mount /run"
mkdir /newroot/run/vm
mount -t 9p -o "$p9" results /newroot/run/vm || fail "cannot mount the results share"
mount --move /proc /newroot/proc
mount --move /sys /newroot/sys
mount --move /dev /newroot/dev
exec switch_root /newroot /bin/sh /run/vm/guest.sh
