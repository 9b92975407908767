#!/usr/bin/env bash
# Installs what building, running and testing the setup tool needs, from
# Debian 12 packages: every program that a script in tools/ or .ci/ calls
# (tests/tools/check-install-deps.sh checks that). Uses sudo only when not
# run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl1-mesa-dev
    libhidapi-dev libudev-dev libicu-dev
    libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    desktop-file-utils appstream dpkg-dev file librsvg2-bin
    # The larger flags of the language list (resources/flags/render-2x.sh).
    iso-flags-svg
    git
    # The zsh completion's test (tests/tools/check-zsh-completion.sh) and the
    # documented examples that read veltrixctl's JSON (tests/ctl).
    zsh jq
    # systemd-analyze checks the sync service and timer (tools/check-units.sh)
    # and looks the man page they name up with man.
    systemd man-db
    # xmllint and polkit's DTD check the polkit action (tools/check-policy.sh).
    libxml2-utils polkitd
    # The package check (tools/check-package.sh): lintian, hardening-check,
    # mandoc's lint of the man pages, readelf for the stripped binaries.
    lintian devscripts mandoc binutils
    qt6-translations-l10n locales
    # The kernel tests' virtual machine (tools/vm-run.sh): Debian's kernel,
    # qemu, a static busybox for the initramfs, udev inside the machine.
    qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev
    # The installed package under a live systemd (tools/run-systemd-tests.sh):
    # the machine's disk from Debian's packages, made without loop mounts,
    # and a copy-on-write overlay per boot.
    debootstrap e2fsprogs qemu-utils
)

# The language tests run on an English and on a German desktop; without these
# locales Qt falls back to C.UTF-8 and both desktops look English.
desktop_locales=(en_US.UTF-8 de_DE.UTF-8)
locales_missing() {
    local available
    available=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
    for l in "${desktop_locales[@]}"; do
        grep -qx "$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')" <<<"$available" || return 0
    done
    return 1
}
generate_locales() {
    locales_missing || return 0
    for l in "${desktop_locales[@]}"; do
        "${as_root[@]}" sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    done
    "${as_root[@]}" locale-gen
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#missing[@]} -eq 0 ]; then
    generate_locales
    exit 0
fi

"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
generate_locales
