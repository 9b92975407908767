#!/usr/bin/env bash
# Installs what building, running and testing the setup tool needs, from
# Debian 12 packages. Uses sudo only when not run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl1-mesa-dev
    libhidapi-dev libudev-dev libicu-dev
    libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    desktop-file-utils appstream dpkg-dev file librsvg2-bin
    # The kernel tests' virtual machine (tools/vm-run.sh): Debian's kernel,
    # qemu, a static busybox for the initramfs, udev inside the machine.
    qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
