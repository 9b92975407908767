#!/bin/sh
# Runs inside the machine of tools/vm-run.sh, on the host's root: loads the
# USB and HID drivers, starts systemd-udevd, runs the command and powers off.
# Everything writable lives in /run: the host's /tmp stays visible, since a
# build folder may be there.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
export HOME=/run/home TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/user/0

mkdir -p /dev/pts /dev/shm "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 1777 "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
modprobe -a vhci-hcd usbhid hid-generic uhid
mkdir -p /run/udev/rules.d
/lib/systemd/systemd-udevd --daemon
# Nothing needs the devices present at boot: the tests attach their own.
udevadm control --ping --timeout=20

sh /run/vm/job.sh
echo $? >/run/vm/status
sync
# busybox-static's poweroff powers off at once, with no init to ask.
exec /bin/busybox poweroff -f
