#!/usr/bin/env bash
# Validates the desktop entry and the AppStream data, builds the Debian
# package in its own folder and lists what it installs. Fails when a file the
# package must hold is missing or the udev rule sits where a package must
# not put it.
#   tools/check-package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

desktop-file-validate packaging/*.desktop
appstreamcli validate --no-net packaging/*.metainfo.xml

# A folder that is already configured (CI passes the tested build) is
# packaged as it is; a new one gets a release build without tests.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELTRIX_BUILD_TESTS=OFF -DVELTRIX_BUILD_BENCH=OFF
fi
cmake --build "$build"
rm -f "$build"/veltrix-setup_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/veltrix-setup_*-1_"$(dpkg --print-architecture)".deb)
[ -f "${debs[0]}" ] || { echo "no package built" >&2; exit 1; }
deb=${debs[0]}
echo "== $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
content=$(dpkg-deb -c "$deb")
echo "$content"

missing=0
for f in usr/bin/veltrix-setup usr/bin/veltrixctl \
         usr/share/applications/example.veltrix_clock.VeltrixSetup.desktop \
         usr/share/metainfo/example.veltrix_clock.VeltrixSetup.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/example.veltrix_clock.VeltrixSetup.svg \
         usr/share/icons/hicolor/48x48/apps/example.veltrix_clock.VeltrixSetup.png \
         usr/share/man/man1/veltrix-setup.1 usr/share/man/man1/veltrixctl.1 \
         usr/share/bash-completion/completions/veltrixctl \
         usr/share/zsh/vendor-completions/_veltrixctl \
         usr/share/bash-completion/completions/veltrix-setup \
         usr/lib/udev/rules.d/70-veltrix-clock.rules \
         usr/lib/systemd/system/veltrix-clock-sync.service \
         usr/lib/systemd/system/veltrix-clock-sync.timer \
         usr/lib/systemd/system/veltrix-clock-night.service \
         usr/lib/systemd/system/veltrix-clock-night.timer \
         usr/libexec/veltrix-clock-names \
         usr/share/polkit-1/actions/example.veltrix_clock.clock-names.policy; do
    grep -q " \./$f\$" <<<"$content" || { echo "missing in the package: /$f" >&2; missing=1; }
done
if grep -q " \./etc/" <<<"$content"; then
    echo "the package must not install into /etc" >&2
    missing=1
fi
dpkg-deb -I "$deb" postinst >/dev/null || { echo "no postinst in the package" >&2; missing=1; }
postinst=$(dpkg-deb -I "$deb" postinst)
grep -q 'deb-systemd-helper enable "$timer"' <<<"$postinst" &&
    grep -q "for timer in veltrix-clock-sync.timer veltrix-clock-night.timer; do" <<<"$postinst" ||
    { echo "the postinst does not enable the sync and night timers" >&2; missing=1; }

# What the installed files say: a clock plugged in starts the sync and the
# night, and both start the package's veltrixctl, whatever prefix the build had.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
rule="$unpacked/usr/lib/udev/rules.d/70-veltrix-clock.rules"
if ! grep -q '^SUBSYSTEM=="hidraw", ATTRS{idVendor}=="16c0", ATTRS{idProduct}=="2aa5", ATTRS{bcdDevice}=="478\[0-9a-f\]", TAG+="systemd", ENV{SYSTEMD_WANTS}+="veltrix-clock-sync.service veltrix-clock-night.service"$' "$rule"; then
    echo "the udev rule does not start veltrix-clock-sync.service and veltrix-clock-night.service" >&2
    missing=1
fi
service="$unpacked/usr/lib/systemd/system/veltrix-clock-sync.service"
if ! grep -qx 'ExecStart=/usr/bin/veltrixctl sync --verbose' "$service"; then
    echo "the service does not start /usr/bin/veltrixctl sync --verbose" >&2
    missing=1
fi
night="$unpacked/usr/lib/systemd/system/veltrix-clock-night.service"
if ! grep -qx 'ExecStart=/usr/bin/veltrixctl night apply --verbose' "$night"; then
    echo "the night service does not start /usr/bin/veltrixctl night apply --verbose" >&2
    missing=1
fi
# The window has the names file written through this action; polkit finds
# the writer by the path the action names.
tools/check-policy.sh "$unpacked/usr/share/polkit-1/actions/example.veltrix_clock.clock-names.policy" \
    /usr/libexec/veltrix-clock-names || missing=1
exit $missing
