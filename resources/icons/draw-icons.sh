#!/bin/sh
# Draws the fallback images of the profile buttons (used when the desktop's
# icon theme has no document-open / document-save) at 16 and 32 pixels.
# Needs ImageMagick. Run in this folder; the PNGs are committed.
set -e
draw() { # name size commands (in 16-pixel units)
    name=$1 size=$2; shift 2
    convert -size 16x16 xc:none +antialias -strokewidth 1 "$@" \
        -filter point -resize ${size}x${size} -strip "PNG32:$name-$size.png"
}
for size in 16 32; do
    # An open folder: the back with its tab, the front flap tilted open.
    draw document-open $size \
        -fill '#C4932A' -stroke '#7A5A12' -draw 'polygon 1,3 6,3 7,4 14,4 14,13 1,13' \
        -fill '#F2C94C' -stroke '#7A5A12' -draw 'polygon 4,7 15,7 13,13 1,13'
    # A floppy disk: blue body with a cut corner, metal shutter, paper label.
    draw document-save $size \
        -fill '#3465A4' -stroke '#204A87' -draw 'polygon 1,1 12,1 14,3 14,14 1,14' \
        -fill '#D3D7CF' -stroke '#888A85' -draw 'rectangle 4,1 11,6' \
        -fill '#2E3436' -stroke none -draw 'rectangle 8,2 9,5' \
        -fill '#FFFFFF' -stroke '#BABDB6' -draw 'rectangle 3,9 12,14' \
        -stroke '#888A85' -draw 'line 5,11 10,11' -draw 'line 5,13 9,13'
done
