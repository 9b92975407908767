#!/usr/bin/env bash
# Renders the flags of the languages the program carries a translation for
# at twice their size (NAME@2x.png), from Debian's iso-flags-svg, laid out as
# the 16 x 16 ones are (the flag 22 high, 6 from the top), so a 2x screen
# shows them sharp. Run once after a language is added; the PNGs are
# committed, so a build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
svg=/usr/share/iso-flags-svg/country-4x3
# The program's flag name, then the country's code in iso-flags-svg.
for pair in EN:gb DE:de; do
    rsvg-convert -w 32 -h 22 --page-width 32 --page-height 32 --top 6 --left 0 \
        "$svg/${pair#*:}.svg" -o "${pair%%:*}@2x.png"
done
