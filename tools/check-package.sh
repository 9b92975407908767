#!/usr/bin/env bash
# Validates the desktop entry, the AppStream data and the man pages, builds
# the two Debian packages (veltrixctl: the command line, the udev rule, the
# sync and night units; veltrix-setup: the window) with the flags of dpkg-buildflags,
# lists what they install and checks them as Debian would: lintian with no
# error, warning or informational tag that is not overridden (each override
# says why), hardening-check on every binary, stripped binaries. Fails when
# a file a package must hold is missing, when a file of a full install is in
# neither package, when the udev rule sits where a package must not put it,
# or when the command line depends on Qt Gui or Widgets.
#   tools/check-package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

desktop-file-validate packaging/*.desktop
appstreamcli validate --no-net packaging/*.metainfo.xml
# As man and mandoc read the pages: a warning (a .TH date that does not
# parse, say) fails.
mandoc -T lint -W warning packaging/*.1 packaging/*.8

# The package is built with Debian's flags. A new folder gets a release build
# without tests; a folder that is already configured (CI passes its tested
# build, configured with the same flags) gets the flags too, which rebuilds
# it only where they differ.
flags=$(tools/build-flags.sh)
mapfile -t flags <<<"$flags"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELTRIX_BUILD_TESTS=OFF -DVELTRIX_BUILD_BENCH=OFF "${flags[@]}"
else
    cmake -S . -B "$build" "${flags[@]}" >/dev/null
fi
cmake --build "$build"
rm -f "$build"/veltrixctl_*.deb "$build"/veltrix-setup_*.deb
(cd "$build" && cpack -G DEB)

version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
arch=$(dpkg --print-architecture)
ctl="$build/veltrixctl_${version}_$arch.deb"
window="$build/veltrix-setup_${version}_$arch.deb"
missing=0
for deb in "$ctl" "$window"; do
    [ -f "$deb" ] || { echo "not built: $deb" >&2; missing=1; }
done
[ "$missing" = 0 ] || exit 1

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
# must_hold DEB FILE...: the package holds each file.
must_hold() {
    local deb=$1 content f
    shift
    content=$(dpkg-deb -c "$deb")
    for f in "$@"; do
        grep -q " \./$f\$" <<<"$content" || {
            echo "missing in ${deb##*/}: /$f" >&2
            missing=1
        }
    done
}
for deb in "$ctl" "$window"; do
    echo "== $deb"
    dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Breaks Replaces
    dpkg-deb -c "$deb"
    if dpkg-deb -c "$deb" | grep -q " \./etc/"; then
        echo "${deb##*/} must not install into /etc" >&2
        missing=1
    fi
    package=$(dpkg-deb -f "$deb" Package)
    must_hold "$deb" "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.Debian.gz"
    dpkg-deb -x "$deb" "$unpacked/$package"
done
must_hold "$ctl" usr/bin/veltrixctl usr/share/man/man1/veltrixctl.1.gz \
    usr/share/bash-completion/completions/veltrixctl \
    usr/share/zsh/vendor-completions/_veltrixctl \
    usr/libexec/veltrix-clock-names usr/share/man/man8/veltrix-clock-names.8.gz \
    usr/share/polkit-1/actions/example.veltrix_clock.clock-names.policy \
    usr/lib/udev/rules.d/70-veltrix-clock.rules \
    usr/lib/systemd/system/veltrix-clock-sync.service \
    usr/lib/systemd/system/veltrix-clock-sync.timer \
    usr/lib/systemd/system/veltrix-clock-night.service \
    usr/lib/systemd/system/veltrix-clock-night.timer
must_hold "$window" usr/bin/veltrix-setup usr/share/man/man1/veltrix-setup.1.gz \
    usr/share/bash-completion/completions/veltrix-setup \
    usr/share/applications/example.veltrix_clock.VeltrixSetup.desktop \
    usr/share/metainfo/example.veltrix_clock.VeltrixSetup.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/example.veltrix_clock.VeltrixSetup.svg \
    usr/share/icons/hicolor/48x48/apps/example.veltrix_clock.VeltrixSetup.png

# Everything a full install puts under the prefix is in one of the packages
# (an install rule without its component would be in neither); the local
# udev rule under /etc is the package's /usr/lib one.
staged=$unpacked/full-install
DESTDIR=$staged cmake --install "$build" --prefix /usr >/dev/null
while IFS= read -r f; do
    [ "$f" = etc/udev/rules.d/70-veltrix-clock.rules ] && continue
    [ -e "$unpacked/veltrixctl/$f" ] || [ -e "$unpacked/veltrix-setup/$f" ] || {
        echo "installed by cmake --install but in no package: /$f" >&2
        missing=1
    }
done < <(cd "$staged" && find . -type f | sed 's|^\./||' | sort)

# The command line and the sync need only Qt Core: a machine without a
# desktop installs no Qt Gui or Widgets with them.
ctl_depends=$(dpkg-deb -f "$ctl" Depends)
if grep -qE 'libqt6(gui|widgets)' <<<"$ctl_depends"; then
    echo "veltrixctl depends on Qt Gui or Widgets: $ctl_depends" >&2
    missing=1
fi
grep -q "veltrixctl (= $version)" <<<"$(dpkg-deb -f "$window" Depends)" ||
    { echo "veltrix-setup does not depend on veltrixctl (= $version)" >&2; missing=1; }
grep -qw qt6-wayland <<<"$(dpkg-deb -f "$window" Recommends)" ||
    { echo "veltrix-setup does not recommend qt6-wayland" >&2; missing=1; }
# An upgrade from the single package of 13.5-1: veltrixctl takes its files
# over (Replaces) and the old package may not stay configured beside it
# (Breaks).
for field in Replaces Breaks; do
    [ "$(dpkg-deb -f "$ctl" "$field")" = "veltrix-setup (<< $version~)" ] ||
        { echo "veltrixctl has no $field: veltrix-setup (<< $version~)" >&2; missing=1; }
done

postinst=$(dpkg-deb -I "$ctl" postinst)
grep -q 'deb-systemd-helper enable "$timer"' <<<"$postinst" &&
    grep -q "for timer in veltrix-clock-sync.timer veltrix-clock-night.timer; do" <<<"$postinst" ||
    { echo "the postinst of veltrixctl does not enable the sync and night timers" >&2; missing=1; }

# What the installed files say: a clock plugged in starts the sync and the
# night, and both start the package's veltrixctl, whatever prefix the build had.
rule="$unpacked/veltrixctl/usr/lib/udev/rules.d/70-veltrix-clock.rules"
if ! grep -q '^SUBSYSTEM=="hidraw", ATTRS{idVendor}=="16c0", ATTRS{idProduct}=="2aa5", ATTRS{bcdDevice}=="478\[0-9a-f\]", TAG+="systemd", ENV{SYSTEMD_WANTS}+="veltrix-clock-sync.service veltrix-clock-night.service"$' "$rule"; then
    echo "the udev rule does not start veltrix-clock-sync.service and veltrix-clock-night.service" >&2
    missing=1
fi
service="$unpacked/veltrixctl/usr/lib/systemd/system/veltrix-clock-sync.service"
if ! grep -qx 'ExecStart=/usr/bin/veltrixctl sync --verbose' "$service"; then
    echo "the service does not start /usr/bin/veltrixctl sync --verbose" >&2
    missing=1
fi
night="$unpacked/veltrixctl/usr/lib/systemd/system/veltrix-clock-night.service"
if ! grep -qx 'ExecStart=/usr/bin/veltrixctl night apply --verbose' "$night"; then
    echo "the night service does not start /usr/bin/veltrixctl night apply --verbose" >&2
    missing=1
fi
# The window has the names file written through this action; polkit finds
# the writer by the path the action names.
tools/check-policy.sh "$unpacked/veltrixctl/usr/share/polkit-1/actions/example.veltrix_clock.clock-names.policy" \
    /usr/libexec/veltrix-clock-names || missing=1

# Every binary hardened as dpkg-buildflags asks (PIE, stack protector,
# fortify, read-only relocations, bind-now), and stripped without a debug
# link to a file that no package ships. Control-flow protection is no
# feature of Debian 12's dpkg-buildflags, and its C library's start files,
# linked into every program, carry no CET marking: no Debian 12 binary has
# it, so it is not asked.
# The names writer's every fortifiable call has a size the compiler proves
# to fit, so it holds no checked call to find (packaging/lintian/veltrixctl).
for binary in veltrixctl/usr/bin/veltrixctl veltrixctl/usr/libexec/veltrix-clock-names \
    veltrix-setup/usr/bin/veltrix-setup; do
    checks=(--nocfprotection)
    [ "${binary##*/}" = veltrix-clock-names ] && checks+=(--nofortify)
    hardening-check "${checks[@]}" "$unpacked/$binary" || missing=1
    if readelf -S "$unpacked/$binary" | grep -qE '\.(symtab|debug_info|gnu_debuglink)\b'; then
        echo "/${binary#*/} keeps symbols, debug information or a debug link" >&2
        missing=1
    fi
done

# lintian as Debian's archive runs it; informational tags count too, so each
# is fixed or overridden (packaging/lintian/PACKAGE, with the reason).
lintian --display-info --fail-on error,warning,info "$ctl" "$window" ||
    { echo "lintian found errors, warnings or informational tags" >&2; missing=1; }
exit $missing
