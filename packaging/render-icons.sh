#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG. Run once after
# the SVG changes; the PNGs are committed, so a build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" veltrix-setup.svg -o "veltrix-setup-$size.png"
done
