#!/usr/bin/env bash
# A batch of 20 local pages of 1200 x 16,000 pixels, captured to PNG three ways, taking turns in
# each round: one `vistrel --capture --jobs 4` call; 20 runs of wkhtmltoimage one after the
# other; the same 20 runs four at a time through `xargs -P 4`. Every picture is decoded again
# and checked at its size and marks; a tool's round counts only when all 20 are right.
#
#   bench/compare_batch.sh [BUILD_DIR] [ROUNDS]      (BUILD_DIR default build, ROUNDS 3)
#
# Needs a display for both tools: on a machine without one,
#   xvfb-run -a -s "-screen 0 1920x1200x24" bench/compare_batch.sh build-dir
# wkhtmltoimage comes with Debian's wkhtmltopdf package.
set -euo pipefail

build_dir=$(realpath "${1:-build}")
rounds=${2:-3}
vistrel="$build_dir/src/vistrel"
check="$build_dir/bench/vistrel-check-markers"
pages=20
height=16000
for tool in "$vistrel" "$check"; do
    [[ -x $tool ]] || { echo "missing $tool: build first" >&2; exit 2; }
done
command -v wkhtmltoimage >/dev/null || { echo "wkhtmltoimage missing (apt-get install wkhtmltopdf)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/pages"

# Page i: its own colour at the top left, green at the right in the middle, blue at the bottom
# left, black at the bottom right, and 400 lines of text between them.
colour_of() { printf '%02x%02x%02x' $(( ($1 * 37 + 40) % 256 )) $(( ($1 * 91) % 256 )) $(( ($1 * 53 + 7) % 256 )); }
for ((i = 0; i < pages; ++i)); do
    {
        printf '<!doctype html><html><head><meta charset="utf-8"><title>Page %02d</title>' "$i"
        printf '<style>html,body{margin:0;background:#fff}body{width:1200px;height:%dpx;position:relative;font:16px "DejaVu Sans"}' "$height"
        printf '.m{position:absolute;width:100px;height:100px}</style></head><body>'
        printf '<div class=m style="left:0;top:0;background:#%s"></div>' "$(colour_of "$i")"
        printf '<div class=m style="left:1100px;top:%dpx;background:#00ff00"></div>' $((height / 2 - 50))
        printf '<div class=m style="left:0;top:%dpx;background:#0000ff"></div>' $((height - 100))
        printf '<div class=m style="left:1100px;top:%dpx;background:#000000"></div>' $((height - 100))
        printf '<div style="position:absolute;left:150px;top:120px;width:900px">'
        for ((line = 0; line < 400; ++line)); do
            printf '<p>Line %d of page %d: the quick brown fox jumps over the lazy dog.</p>' "$line" "$i"
        done
        printf '</div></body></html>\n'
    } > "$work/pages/p$(printf %02d "$i").html"
done

# All 20 pictures in folder $1, named by $2 (a printf pattern of the page number), right?
check_all() {
    local folder=$1 pattern=$2 bad=0
    for ((i = 0; i < pages; ++i)); do
        local file
        file=$folder/$(printf "$pattern" "$i")
        "$check" "$file" 1200 "$height" "50,50,$(colour_of "$i")" "1150,$((height / 2)),00ff00" \
            "50,$((height - 50)),0000ff" "1150,$((height - 50)),000000" "600,60,ffffff" \
            2>>"$work/check.log" || bad=$((bad + 1))
    done
    echo "$bad"
}

# Each tool's run; its pictures are checked afterwards, outside the time taken.
run_vistrel() {
    "$vistrel" --capture --jobs 4 --output "$1" "$work"/pages/p*.html > "$work/vistrel.out" 2> "$work/vistrel.err" || true
}
run_sequential() {
    for page in "$work"/pages/p*.html; do
        wkhtmltoimage -q --width 1200 "$page" "$1/$(basename "$page" .html).png" 2>/dev/null || true
    done
}
run_xargs() {
    printf '%s\n' "$work"/pages/p*.html |
        OUT=$1 xargs -P 4 -I{} sh -c 'wkhtmltoimage -q --width 1200 "$1" "$OUT/$(basename "$1" .html).png" 2>/dev/null' _ {} || true
}
declare -A pattern=([vistrel]='Page %02d.PNG' [sequential]='p%02d.png' [xargs]='p%02d.png')

tools=(vistrel sequential xargs)
declare -A times
for ((round = 1; round <= rounds; ++round)); do
    # Each round starts with another tool.
    for ((k = 0; k < 3; ++k)); do
        tool=${tools[$(((k + round - 1) % 3))]}
        out="$work/out-$tool-$round"
        mkdir -p "$out"
        start=$EPOCHREALTIME
        "run_$tool" "$out"
        end=$EPOCHREALTIME
        bad=$(check_all "$out" "${pattern[$tool]}")
        seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
        if [[ $bad == 0 ]]; then
            times[$tool]+="$seconds "
            echo "round $round: $tool ${seconds} s, all $pages pictures right"
        else
            echo "round $round: $tool ${seconds} s, $bad of $pages pictures wrong or missing (not counted)"
        fi
        rm -rf "$out"
    done
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR) print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
echo
for tool in "${tools[@]}"; do echo "$tool: median $(median "${times[$tool]:-}") s of: ${times[$tool]:-none}"; done
v=$(median "${times[vistrel]:-}"); s=$(median "${times[sequential]:-}"); x=$(median "${times[xargs]:-}")
if [[ -n $v && -n $s && -n $x ]]; then
    awk -v v="$v" -v s="$s" -v x="$x" 'BEGIN {
        printf "vistrel --jobs 4 / wkhtmltoimage one after the other: %.2f\n", v / s
        printf "vistrel --jobs 4 / wkhtmltoimage xargs -P 4:         %.2f\n", v / x }'
fi
if [[ -s $work/check.log ]]; then echo; echo "wrong pictures:"; head -20 "$work/check.log"; fi
