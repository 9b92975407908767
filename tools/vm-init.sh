#!/bin/busybox sh
# The initramfs of tools/vm-run.sh: mounts the host's root read-only over 9p,
# the results share at /run/vm, and hands over to /run/vm/guest.sh.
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
mount -t 9p -o "$p9,ro,cache=loose" hostroot /newroot || fail "cannot mount the host's root"
mount -t tmpfs -o mode=0755 tmpfs /newroot/run || fail "cannot mount /run"
mkdir /newroot/run/vm
mount -t 9p -o "$p9" results /newroot/run/vm || fail "cannot mount the results share"
mount --move /proc /newroot/proc
mount --move /sys /newroot/sys
mount --move /dev /newroot/dev
exec switch_root /newroot /bin/sh /run/vm/guest.sh
