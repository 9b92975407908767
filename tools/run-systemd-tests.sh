#!/usr/bin/env bash
# Installs the project's Debian packages on a Debian 12 machine booted with
# systemd as PID 1 (qemu), plugs models of the clock into its virtual USB
# host controller and checks, from the frames the models received, that the
# installed udev rule, service and timer set the clocks: when one is plugged
# in, when one is plugged during a long run, after `date -s` and after a
# time-zone change; that a clock's name shows in the journal, and that a
# user writes the names file through pkexec when polkit consents and changes
# nothing when it does not; that the sandboxed service succeeds; and that
# remove and purge leave nothing behind. The sync is checked with the command-line
# package alone (veltrixctl), which must pull in no Qt Gui or Widgets; the
# window's package is installed once on top for its files. Then an upgrade
# from the single package of 13.5-1 must keep the timer enabled and the
# rule in place. The checks themselves are tools/systemd-guest.sh, which
# runs inside the machine.
#
#   tools/run-systemd-tests.sh [BUILD]     (default build/)
#
# BUILD must hold the packages (tools/check-package.sh BUILD) and the model
# program (target clockmodel). The machine's disk is made here from Debian's
# packages with debootstrap and kept in BUILD/systemd-vm: a later run with the
# same package list boots the same disk again, through an overlay that keeps
# it clean.
#
# Exit status: 0 when every check held, 1 when one failed, 77 when no machine
# can be started here (qemu, the kernel or debootstrap missing); under CI=true
# a skip is a failure. VELTRIX_SYSTEMD_TEST_BREAK=rule or timer installs
# veltrixctl without the rule's line that starts the service, or without the
# timer, to show that the checks notice.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")

# shellcheck source=vm-common.sh
. "$here/vm-common.sh"
if [ "${CI:-}" = true ]; then
    # A skipped check in CI would pass without having run.
    vm_skip() {
        echo "FAIL: $* (tools/install-deps.sh installs it); CI must not skip this test" >&2
        exit 1
    }
fi
vm_find_kernel
for tool in debootstrap:debootstrap mkfs.ext4:e2fsprogs qemu-img:qemu-utils; do
    command -v "${tool%%:*}" >/dev/null || vm_skip "${tool%%:*} (${tool#*:}) is not installed"
done
[ "$(id -u)" -eq 0 ] || vm_skip "debootstrap needs root"

ctl_debs=("$build"/veltrixctl_*_amd64.deb)
window_debs=("$build"/veltrix-setup_*_amd64.deb)
[ -f "${ctl_debs[0]}" ] && [ -f "${window_debs[0]}" ] ||
    { echo "no packages in $build: tools/check-package.sh $build makes them" >&2; exit 1; }
ctl_deb=${ctl_debs[0]}
window_deb=${window_debs[0]}
model=$build/tests/kernel/clockmodel
[ -x "$model" ] || { echo "no $model: build the target clockmodel" >&2; exit 1; }

suite=bookworm
mirror=${VELTRIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
vmdir=$build/systemd-vm
mkdir -p "$vmdir"

# What the machine has installed: systemd as init with udev and D-Bus
# (timedatectl talks to timedated), modprobe, the time zones (the model
# program needs only Qt's core, which veltrixctl needs too), and what
# veltrixctl depends on and recommends, so that `apt install` of it works
# without a network. Of alternatives the first is taken. What the window's
# package needs on top is only downloaded into apt's cache (make_image): the
# command line is installed on a machine without Qt Gui or Widgets, which
# its `apt install` could pull in from the cache if it asked for them.
relations() {
    dpkg-deb -f "$1" Depends Recommends | sed 's/^[A-Za-z-]*: //' | tr ',' '\n' |
        sed -e 's/|.*//' -e 's/(.*)//' -e 's/:any//' -e 's/[[:space:]]//g'
}
package_list() {
    {
        printf '%s\n' systemd systemd-sysv udev kmod dbus tzdata
        # pkexec's polkitd depends on the virtual default-logind and on
        # adduser or systemd-sysusers, which debootstrap does not resolve.
        printf '%s\n' libpam-systemd adduser
        relations "$ctl_deb"
    } | grep -v '^$' | sort -u
}
packages=$(package_list)
cached=$(relations "$window_deb" | grep -v -e '^$' -e '^veltrixctl$' | sort -u)
# The disk is made again when what goes onto it changes: the packages, or how
# this script prepares it (the number below; raise it with that code).
layout=2
key=$(printf '%s\n' "$suite" "$mirror" "$layout" "$packages" "--" "$cached" |
    sha256sum | cut -c1-16)
image=$vmdir/disk-$key.ext4

make_image() {
    # dpkg syncs every file it unpacks; in memory that costs nothing, and
    # the tree lives only until mkfs.ext4 has copied it.
    local root
    root=$(mktemp -d -p /dev/shm veltrix-vm-root.XXXXXX 2>/dev/null) || root=$(mktemp -d -p "$vmdir")
    chmod 755 "$root" # the root folder of the machine
    trap "rm -rf '$root'" EXIT
    echo "run-systemd-tests: making the machine's disk with debootstrap ($suite)" >&2
    rm -rf "$vmdir"/disk-*.ext4
    # What this machine's apt has fetched already need not come over the
    # network again: debootstrap takes a package from its cache only when
    # the archive's checksum matches.
    mkdir -p "$vmdir/debs"
    find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec ln -f -t "$vmdir/debs" {} + \
        2>/dev/null || true
    debootstrap --variant=minbase --include="$(echo "$packages" | paste -sd,)" \
        --cache-dir="$vmdir/debs" "$suite" "$root" "$mirror" >"$vmdir/debootstrap.log" 2>&1 || {
        tail -n 30 "$vmdir/debootstrap.log" >&2
        echo "run-systemd-tests: debootstrap failed (log: $vmdir/debootstrap.log)" >&2
        return 1
    }
    # What `apt install` of both packages takes beyond the installed ones,
    # downloaded into the machine's apt cache: apt there installs the
    # window's package without a network, and apt's lists stay for it.
    rm -f "$root"/var/cache/apt/archives/*.deb
    mkdir -p "$root/tmp/veltrix-debs"
    cp "$ctl_deb" "$window_deb" "$root/tmp/veltrix-debs/"
    chroot "$root" apt-get -q -y install --download-only \
        "/tmp/veltrix-debs/${ctl_deb##*/}" "/tmp/veltrix-debs/${window_deb##*/}" \
        >"$vmdir/download.log" 2>&1 || {
        tail -n 30 "$vmdir/download.log" >&2
        echo "run-systemd-tests: downloading what the window needs failed (log: $vmdir/download.log)" >&2
        return 1
    }
    rm -rf "$root/tmp/veltrix-debs"
    # No kernel on the disk: the initramfs mounts the host's modules.
    mkdir -p "$root/lib/modules" "$root/run/vm" "$root/run/build"
    echo veltrix-vm >"$root/etc/hostname"
    # An empty machine id would be a first boot, where systemd-firstboot
    # asks for a locale on the console and waits for ever.
    tr -d '-' </proc/sys/kernel/random/uuid >"$root/etc/machine-id"
    local p9=trans=virtio,version=9p2000.L,msize=524288
    cat >"$root/etc/fstab" <<EOF
/dev/vda / ext4 rw,noatime 0 0
results /run/vm 9p $p9 0 0
build /run/build 9p $p9,ro 0 0
EOF
    # The test, run once the machine is up; it powers the machine off.
    cat >"$root/etc/systemd/system/veltrix-vm-test.service" <<'EOF'
[Unit]
Description=Test of the installed VELTRIX package
After=multi-user.target
RequiresMountsFor=/run/vm /run/build
SuccessAction=poweroff-force
FailureAction=poweroff-force

[Service]
Type=oneshot
TimeoutStartSec=infinity
ExecStart=/bin/bash /run/vm/guest.sh
StandardOutput=journal+console
StandardError=journal+console
EOF
    ln -s ../veltrix-vm-test.service "$root/etc/systemd/system/multi-user.target.wants/"
    # Nothing else may start work on the machine's two slow processors, nor
    # wait for a login on the console.
    for unit in apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer e2scrub_all.timer \
        fstrim.timer systemd-tmpfiles-clean.timer getty@tty1.service serial-getty@ttyS0.service \
        systemd-firstboot.service; do
        ln -sf /dev/null "$root/etc/systemd/system/$unit"
    done
    mkfs.ext4 -q -F -L veltrix-vm -d "$root" "$image.new" 3G
    mv "$image.new" "$image"
    rm -rf "$root"
    trap - EXIT
}

if [ -f "$image" ]; then
    echo "run-systemd-tests: the machine's disk from the cache ($image)" >&2
else
    make_image
fi

# A broken package's run keeps its results apart, and may run beside
# another.
broken=${VELTRIX_SYSTEMD_TEST_BREAK:-}
results=$vmdir/results${broken:+-$broken}
# Two runs on one results folder would each take the other's report.
exec 9>"$results.lock"
flock -n 9 || { echo "run-systemd-tests: another run uses $results" >&2; exit 1; }
rm -rf "$results"
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# veltrixctl as built, or with the rule's line or the timer taken out.
guest_ctl_deb=/run/build/${ctl_deb#"$build"/}
if [ -n "$broken" ]; then
    dpkg-deb -R "$ctl_deb" "$work/pkg"
    if [ "$broken" = rule ]; then
        sed -i '/SYSTEMD_WANTS/d' "$work/pkg/usr/lib/udev/rules.d/70-veltrix-clock.rules"
    elif [ "$broken" = timer ]; then
        rm "$work/pkg/usr/lib/systemd/system/veltrix-clock-sync.timer"
        sed -i '/veltrix-clock-sync\.timer$/d' "$work/pkg/DEBIAN/md5sums"
    else
        echo "VELTRIX_SYSTEMD_TEST_BREAK must be rule or timer" >&2
        exit 2
    fi
    dpkg-deb -b "$work/pkg" "$results/broken.deb" >/dev/null
    guest_ctl_deb=/run/vm/broken.deb
    echo "run-systemd-tests: installing veltrixctl without its $broken" >&2
fi

# The single package of 13.5-1, as it was: both packages' files but the
# Debian documents it did not have yet, its maintainer scripts
# (tests/packaging/single-13.5-1, copied from that release) and its control
# fields, dependencies being the two packages' own.
single=$work/single
dpkg-deb -R "$ctl_deb" "$single"
dpkg-deb -x "$window_deb" "$single"
rm -rf "$single/usr/share/doc" "$single/usr/share/lintian"
# 13.5-1 had no night: neither its units nor the rule's start of its service.
rm "$single"/usr/lib/systemd/system/veltrix-clock-night.{service,timer}
sed -i 's/+="veltrix-clock-sync.service veltrix-clock-night.service"$/+="veltrix-clock-sync.service"/' \
    "$single/usr/lib/udev/rules.d/70-veltrix-clock.rules"
grep -q '+="veltrix-clock-sync.service"$' "$single/usr/lib/udev/rules.d/70-veltrix-clock.rules" ||
    { echo "run-systemd-tests: the rule's line for 13.5-1 was not made" >&2; exit 1; }
cp "$here/../tests/packaging/single-13.5-1/"{postinst,prerm,postrm} "$single/DEBIAN/"
single_depends=$(for d in "$ctl_deb" "$window_deb"; do dpkg-deb -f "$d" Depends | tr ',' '\n'; done |
    sed 's/^[[:space:]]*//' | grep -v -e '^$' -e '^veltrixctl ' | sort -u | paste -sd ',' | sed 's/,/, /g')
{
    echo "Package: veltrix-setup"
    echo "Version: 13.5-1"
    echo "Architecture: amd64"
    echo "Maintainer: $(dpkg-deb -f "$ctl_deb" Maintainer)"
    echo "Installed-Size: $(du -sk "$single/usr" | cut -f1)"
    echo "Depends: $single_depends"
    echo "Recommends: qt6-translations-l10n"
    echo "Section: utils"
    echo "Priority: optional"
    echo "Description: setup tool for the VELTRIX LED wall clock"
    echo " The single package of 13.5-1, remade for the upgrade test."
} >"$single/DEBIAN/control"
(cd "$single" && find usr -type f -print0 | xargs -0 md5sum >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$single" "$results/single.deb" >/dev/null

cp "$here/systemd-guest.sh" "$results/guest.sh"
{
    printf 'ctl_deb=%q\n' "$guest_ctl_deb"
    printf 'window_deb=%q\n' "/run/build/${window_deb#"$build"/}"
    printf 'single_deb=%q\n' /run/vm/single.deb
    printf 'model=%q\n' "/run/build/${model#"$build"/}"
} >"$results/job.env"

# The initramfs mounts the disk, which needs these, and the host's modules
# over 9p.
vm_initramfs "$work/initrd" virtio_pci virtio_blk ext4 9pnet_virtio 9p
qemu-img create -q -f qcow2 -b "$image" -F raw "$work/overlay.qcow2"

# shellcheck source=vm-accel.sh
. "$here/vm-accel.sh"
choice=$(vm_accel_choose "$vm_kernel") || exit 2
read -r -a accel <<<"$(vm_accel_args "$choice")"
echo "run-systemd-tests: ${choice}" >&2

# Boot, install and the checks take seven minutes under TCG on two cores
# that four compilers share.
limit=${VM_TIME_LIMIT:-900}
status=0
timeout -k 5 "$limit" qemu-system-x86_64 "${accel[@]}" \
    -machine pc -m 1024 -smp 2 \
    -nographic -no-reboot -nodefaults \
    -chardev "file,id=console,path=$results/console.log" -serial chardev:console \
    -kernel "$vm_kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init vmroot=/dev/vda systemd.firstboot=off systemd.show_status=false" \
    -drive "file=$work/overlay.qcow2,format=qcow2,if=virtio,cache=unsafe" \
    -virtfs "local,path=/lib/modules,mount_tag=hostmodules,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$results,mount_tag=results,security_model=none" \
    -virtfs "local,path=$build,mount_tag=build,security_model=none,readonly=on,multidevs=remap" \
    </dev/null >/dev/null || status=$?

[ -f "$results/report" ] && cat "$results/report"
if [ "$status" -eq 124 ]; then
    echo "run-systemd-tests: the machine did not finish within ${limit} s (under ${choice%%:*})" >&2
elif [ ! -s "$results/status" ]; then
    echo "run-systemd-tests: the machine stopped before the checks finished (qemu exit $status)" >&2
fi
if [ ! -s "$results/status" ] || [ "$(cat "$results/status")" != 0 ]; then
    echo "--- the machine's console (last lines; all in $results)" >&2
    tail -n 40 "$results/console.log" >&2 || true
    exit 1
fi
echo "run-systemd-tests: every check held"
