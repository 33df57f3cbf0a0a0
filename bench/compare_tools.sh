#!/usr/bin/env bash
# Times whole full-page captures, one process each, of 1200 px wide pages served from
# 127.0.0.1, by Vistrel (vistrel-bench-capture, PNG) and by the other tools on this machine:
# wkhtmltoimage (Debian wkhtmltopdf), cutycapt, and Debian's Chromium driven by Playwright's
# full-page screenshot (npm playwright-core, installed into bench/.node/, which git ignores).
# The tools take turns, in an order that rotates every round; a picture counts only when it is
# 1200 x HEIGHT with every marker in place (vistrel-bench-page check). Reports each tool's
# median time and, per pair, the median of the rounds' ratios Vistrel / other.
#
#   bench/compare_tools.sh [-r ROUNDS] [-b BUILD_DIR] [-x NAME=BUILD_DIR]... [-t TOOLS] HEIGHT...
#   e.g. bench/compare_tools.sh -r 5 3000 16000 70000
# TOOLS is a comma-separated choice of vistrel,wkhtmltoimage,cutycapt,chromium (all by default).
# Each -x adds another Vistrel build as the tool vistrel-NAME (an older one, say), timed in the
# same turns.
# Runs itself under xvfb-run when there is no display.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=5
build_dir="$here/../build"
tools="vistrel,wkhtmltoimage,cutycapt,chromium"
extra_builds=()
declare -A other_captures
while getopts "r:b:t:x:" option; do
    case $option in
        r) rounds=$OPTARG ;;
        b) build_dir=$OPTARG ;;
        t) tools=$OPTARG ;;
        x) extra_builds+=(-x "$OPTARG")
           other_captures[vistrel-${OPTARG%%=*}]="$(cd "${OPTARG#*=}" && pwd)/bench/vistrel-bench-capture" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
heights=("$@")
[ ${#heights[@]} -gt 0 ] || heights=(3000 16000 70000)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" -r "$rounds" -b "$build_dir" -t "$tools" \
        "${extra_builds[@]}" "${heights[@]}"
fi

build_dir=$(cd "$build_dir" && pwd)
capture="$build_dir/bench/vistrel-bench-capture"
page_tool="$build_dir/bench/vistrel-bench-page"
for program in "$capture" "$page_tool"; do
    [ -x "$program" ] || { echo "build $program first" >&2; exit 2; }
done

IFS=, read -r -a tool_list <<<"$tools"
for name in "${!other_captures[@]}"; do
    [ -x "${other_captures[$name]}" ] || { echo "build ${other_captures[$name]} first" >&2; exit 2; }
    tool_list+=("$name")
done
tools=$(IFS=,; echo "${tool_list[*]}")
for tool in "${tool_list[@]}"; do
    case $tool in
        vistrel | vistrel-*) ;;
        wkhtmltoimage | cutycapt | chromium)
            command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; } ;;
        *) echo "unknown tool $tool" >&2; exit 2 ;;
    esac
done

node_dir="$here/.node"
if [[ ",$tools," == *,chromium,* ]] && [ ! -d "$node_dir/node_modules/playwright-core" ]; then
    mkdir -p "$node_dir"
    [ -f "$node_dir/package.json" ] || echo '{"private": true}' >"$node_dir/package.json"
    (cd "$node_dir" && npm install --no-audit --no-fund --silent playwright-core)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-compare-XXXXXX")
server_pid=
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site" "$work/home"
# Every tool starts from the same empty home folder.
export HOME="$work/home" GTK_A11Y=none

for height in "${heights[@]}"; do
    "$page_tool" page "$height" >"$work/site/page-$height.html"
done
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || { echo "the page server did not start" >&2; exit 1; }

cat >"$work/shot.js" <<'EOF'
const { chromium } = require('playwright-core');
(async () => {
  const [url, out, executablePath] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath });
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(url, { waitUntil: 'load' });
  await page.screenshot({ path: out, fullPage: true });
  await browser.close();
})().catch((error) => { console.error(error); process.exit(1); });
EOF

# Each tool writes the picture of URL as a PNG file OUT.
run_tool() {
    local tool=$1 url=$2 out=$3
    case $tool in
        vistrel | vistrel-*)
            local program=$capture
            [ "$tool" = vistrel ] || program=${other_captures[$tool]}
            rm -rf "$work/vistrel-out" && mkdir "$work/vistrel-out"
            "$program" "$url" "$work/vistrel-out" PNG
            mv "$work/vistrel-out"/*.[Pp][Nn][Gg] "$out" ;;
        wkhtmltoimage)
            wkhtmltoimage --quiet --width 1200 --disable-smart-width --format png "$url" "$out" ;;
        cutycapt)
            cutycapt --url="$url" --out="$out" --out-format=png --min-width=1200 ;;
        chromium)
            NODE_PATH="$node_dir/node_modules" node "$work/shot.js" "$url" "$out" \
                "$(command -v chromium)" ;;
    esac
}

results="$work/results"
: >"$results"
count=${#tool_list[@]}
for round in $(seq "$rounds"); do
    for height in "${heights[@]}"; do
        url="http://127.0.0.1:$port/page-$height.html"
        for ((i = 0; i < count; i++)); do
            tool=${tool_list[$(((i + round) % count))]}
            out="$work/shot.png"
            rm -f "$out"
            start=$(date +%s%N)
            run_tool "$tool" "$url" "$out" >"$work/tool.log" 2>&1 || true
            end=$(date +%s%N)
            seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
            if [ ! -f "$out" ]; then
                verdict="no picture: $(tail -1 "$work/tool.log")"
            elif verdict=$("$page_tool" check "$out" "$height" | paste -sd ';'); then
                verdict=correct
            fi
            echo "$height $round $tool $seconds $verdict" >>"$results"
            printf '%7s round %d %-14s %7.3f s  %s\n' "$height" "$round" "$tool" "$seconds" \
                "$verdict" >&2
            verdict=
        done
    done
done

echo
echo "Whole process, PNG, 1200 px wide, $rounds rounds taking turns; median time (correct/runs)"
echo "and median of the rounds' ratios Vistrel / other where both were correct:"
awk -v tools="$tools" '
function median(list, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
        t = list[j]; list[j] = list[j - 1]; list[j - 1] = t
    }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
{
    height = $1; round = $2; tool = $3
    if (!(height in seen)) { seen[height] = 1; order[++heights] = height }
    runs[height, tool]++
    if ($5 == "correct" && NF == 5) { ok[height, tool]++; time[height, round, tool] = $4 }
    rounds = round > rounds ? round : rounds
}
END {
    count = split(tools, tool_list, ",")
    for (h = 1; h <= heights; h++) {
        height = order[h]
        line = sprintf("1200 x %-7d", height)
        for (t = 1; t <= count; t++) {
            tool = tool_list[t]; n = 0; delete list
            for (r = 1; r <= rounds; r++) if ((height, r, tool) in time) list[++n] = time[height, r, tool]
            line = line sprintf("  %s %s (%d/%d)", tool, n ? sprintf("%.3f s", median(list, n)) : "-",
                                ok[height, tool] + 0, runs[height, tool] + 0)
        }
        print line
        for (t = 1; t <= count; t++) {
            tool = tool_list[t]
            if (tool == "vistrel") continue
            n = 0; delete list
            for (r = 1; r <= rounds; r++)
                if ((height, r, tool) in time && (height, r, "vistrel") in time)
                    list[++n] = time[height, r, "vistrel"] / time[height, r, tool]
            if (n) {
                lo = hi = list[1]
                for (i = 2; i <= n; i++) { lo = list[i] < lo ? list[i] : lo; hi = list[i] > hi ? list[i] : hi }
                printf "    vistrel / %-14s %.2f  (%.2f-%.2f, %d rounds)\n", tool, median(list, n), lo, hi, n
            } else {
                printf "    vistrel / %-14s -  (no round with both correct)\n", tool
            }
        }
    }
}' "$results"
