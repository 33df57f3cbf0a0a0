#!/usr/bin/env bash
# Makes the README's pictures by running the program on a virtual display (Xvfb):
#   docs/window.png              the window with its start page loaded
#   docs/capture-long-page.png   the program's own capture of a long page, scaled down
# It drives the window as a user would: types an address into the address box, presses Enter,
# clicks the snapshot button, and takes the picture the program wrote into ~/Vistrel/.
#
# Needs a built program (scripts/build.sh; another one with VISTREL_BIN=...), and xvfb-run
# (xvfb, xauth), xdotool and ImageMagick's import, convert and identify (imagemagick).
# Waits can be lengthened on a slow machine: VISTREL_SHOT_START (start page, seconds),
# VISTREL_SHOT_LOAD (long page), VISTREL_SHOT_CAPTURE (the picture file, at most).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=${VISTREL_BIN:-$root/${VISTREL_BUILD_DIR:-build}/src/vistrel}

die() {
  echo "make-screenshots.sh: $*" >&2
  exit 1
}

[ -x "$bin" ] || die "no program at $bin; build it first (scripts/build.sh)"
for tool in xvfb-run xdotool import convert identify; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done

# Run the rest on a display of our own, big enough for the designed window.
if [ -z "${VISTREL_SHOTS_ON_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x960x24" env VISTREL_SHOTS_ON_XVFB=1 "$0" "$@"
fi

# Where the controls are in the client area as designed (the layout moves neither).
client_width=798
client_height=602
address_box=(100 16)       # inside TxtURL: 7, 7, 749 x 19
snapshot_button=(756 47)   # centre of CmndSnapShot: 724, 29, 65 x 36

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: the program's user folder, and the engine's caches, start empty.
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export GSK_RENDERER=cairo GTK_A11Y=none

# A page several screens tall, with bands that show in a scaled-down picture.
page=$work/long-page.html
{
  cat <<'EOF'
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A long page</title>
<style>
  body { margin: 0; font-family: "DejaVu Sans", sans-serif; }
  header { padding: 40px; background: #20232a; color: #fff; }
  header h1 { margin: 0; font-size: 44px; }
  section { height: 420px; padding: 32px 40px; box-sizing: border-box; color: #fff; }
  section h2 { margin: 0 0 12px; font-size: 34px; }
  section p { max-width: 40em; font-size: 17px; line-height: 1.5; }
  footer { padding: 40px; background: #20232a; color: #fff; font-size: 24px; }
</style></head><body>
<header><h1>A long page</h1><p>Ten screens of it, captured in one picture.</p></header>
EOF
  colours=('#8e1b1b' '#b5541c' '#a88a12' '#3f7d20' '#167a6e' '#1f5fa8' '#4b3a9e' '#86307f' '#5a5a5a'
    '#2d6d3d')
  for i in "${!colours[@]}"; do
    n=$((i + 1))
    echo "<section style=\"background: ${colours[$i]}\"><h2>Section $n of ${#colours[@]}</h2>"
    echo "<p>This band starts $((i * 420)) pixels below the header. Vistrel draws the whole"
    echo "page at its full size in one go: nothing is scrolled or stitched together.</p>"
    echo "</section>"
  done
  echo "<footer>The end of the page.</footer></body></html>"
} >"$page"

"$bin" >"$work/vistrel.log" 2>&1 &
pid=$!

win=
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || { cat "$work/vistrel.log" >&2; die "the program ended early"; }
  win=$(xdotool search --name '^Vistrel !!$' 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.25
done
[ -n "$win" ] || die "no window named \"Vistrel !!\" appeared"

# Without a window manager the window is its client area; anything more would be decorations
# whose size we do not know, so say so rather than click beside the controls.
read -r width height < <(xdotool getwindowgeometry --shell "$win" |
  awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}')
if [ "$width" != "$client_width" ] || [ "$height" != "$client_height" ]; then
  echo "make-screenshots.sh: window is ${width}x${height}, not ${client_width}x${client_height};" \
    "clicks may miss" >&2
fi

sleep "${VISTREL_SHOT_START:-8}"  # the engine's first start and the start page
mkdir -p "$root/docs"
import -window "$win" "png:$root/docs/window.png"

xdotool mousemove --window "$win" "${address_box[@]}" click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "$page"
xdotool key Return
sleep "${VISTREL_SHOT_LOAD:-5}"

touch "$work/before-capture"
sleep 1  # file times are compared to the second on some file systems
xdotool mousemove --window "$win" "${snapshot_button[@]}" click 1

# The picture is done when a new file in the user folder stops growing.
picture=
ready=
last_size=-1
deadline=$((SECONDS + ${VISTREL_SHOT_CAPTURE:-120}))
while [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$pid" 2>/dev/null || { cat "$work/vistrel.log" >&2; die "the program ended"; }
  picture=$(find "$HOME/Vistrel" -maxdepth 1 -type f -newer "$work/before-capture" \
    \( -iname '*.bmp' -o -iname '*.jpg' -o -iname '*.png' \) 2>/dev/null | head -n 1 || true)
  if [ -n "$picture" ]; then
    size=$(stat -c %s "$picture")
    if [ "$size" -gt 0 ] && [ "$size" = "$last_size" ]; then
      ready=1
      break
    fi
    last_size=$size
  fi
  sleep 1
done
[ -n "$ready" ] || die "no finished capture appeared in $HOME/Vistrel"

# A README picture need not be full size: at most 800 x 2400, proportions kept.
convert "$picture" -resize '800x2400>' -strip "png:$root/docs/capture-long-page.png"
echo "docs/window.png: $(identify -format '%wx%h' "$root/docs/window.png")"
echo "docs/capture-long-page.png: $(identify -format '%wx%h' "$root/docs/capture-long-page.png")" \
  "from $(basename "$picture") ($(identify -format '%wx%h' "$picture"))"
