#!/usr/bin/env bash
# Regenerates Vistrel's raster artwork from the hand-written SVGs under resources/:
#   icons/hicolor/scalable/apps/org.vistrel.Vistrel.svg -> icons/hicolor/NxN/apps/*.png
#   pictures/snapshot.svg -> pictures/snapshot.png (71 x 40), pictures/navigate.svg ->
#   pictures/navigate.png (18 x 16).
# The results are committed, so a build never needs this script; run it after editing an SVG.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources"

for tool in rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "make-art.sh: $tool is missing" >&2; exit 1; }
done

icon=icons/hicolor/scalable/apps/org.vistrel.Vistrel.svg
for size in 16 32 48 64; do
  out=icons/hicolor/${size}x${size}/apps/org.vistrel.Vistrel.png
  mkdir -p "$(dirname "$out")"
  if [ "$size" -eq 16 ]; then
    # At 16 px the loop closes up unless its stroke is bolder.
    sed 's/stroke-width="6.5"/stroke-width="8"/' "$icon" | rsvg-convert -w 16 -h 16 -o "$out"
  else
    rsvg-convert -w "$size" -h "$size" -o "$out" "$icon"
  fi
done

# The button pictures keep the SVGs' transparent backgrounds, so they sit on the button's own
# colour in a light or a dark theme.
rsvg-convert -w 71 -h 40 -o pictures/snapshot.png pictures/snapshot.svg
rsvg-convert -w 18 -h 16 -o pictures/navigate.png pictures/navigate.svg
