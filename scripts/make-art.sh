#!/usr/bin/env bash
# Regenerates Vistrel's raster artwork from the hand-written SVGs under resources/:
#   icons/hicolor/scalable/apps/org.vistrel.Vistrel.svg -> icons/hicolor/NxN/apps/*.png
#   pictures/snapshot.svg -> pictures/snapshot.jpg (71 x 40), pictures/navigate.svg ->
#   pictures/navigate.jpg (18 x 16).
# The results are committed, so a build never needs this script; run it after editing an SVG.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../resources"

for tool in rsvg-convert convert; do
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

# JPEG has no transparency: the pictures sit on the light grey of a default button. Full-size
# chroma keeps the thin white stroke and the globe's edges from bleeding.
to_jpeg() {  # svg width height jpg
  rsvg-convert -w "$2" -h "$3" -b '#f6f5f4' "$1" |
    convert png:- -strip -quality 95 -sampling-factor 1x1 "jpg:$4"
}
to_jpeg pictures/snapshot.svg 71 40 pictures/snapshot.jpg
to_jpeg pictures/navigate.svg 18 16 pictures/navigate.jpg
