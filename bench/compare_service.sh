#!/usr/bin/env bash
# Warm captures against cold ones, taking turns in each round, on a private session bus:
#   - one one-screen page: `vistrel --capture` handed to a running `vistrel --service`, a cold
#     `vistrel --capture --local`, and wkhtmltoimage where it is installed;
#   - 20 pages of 1200 x 16,000 px at --jobs 4: through the warm service, and cold --local.
# Prints each run's wall time, then the medians and their ratios.
#
#   xvfb-run -a -s "-screen 0 1920x1200x24" bench/compare_service.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

build_dir=$(realpath "${1:-build}")
rounds=${2:-7}
vistrel="$build_dir/src/vistrel"
[[ -x $vistrel ]] || { echo "missing $vistrel: build first" >&2; exit 2; }
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME" "$work/pages" "$work/out"
bus_pid=
service_pid=
cleanup() {
    [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null || true
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

printf '<!doctype html><html><head><title>One screen</title></head><body style="margin:0;font:16px sans-serif"><h1>One screen</h1><p>%s</p></body></html>' \
    "$(printf 'Some words of text. %.0s' {1..60})" > "$work/pages/one.html"
tall=()
for ((i = 0; i < 20; ++i)); do
    {
        printf '<!doctype html><html><head><title>Page %02d</title><style>body{margin:0;height:16000px;font:16px sans-serif}</style></head><body>' "$i"
        for ((j = 0; j < 400; ++j)); do printf '<p>Line %d of page %d, some words to lay out.</p>' "$j" "$i"; done
        printf '</body></html>'
    } > "$work/pages/tall$i.html"
    tall+=("$work/pages/tall$i.html")
done

read -r address bus_pid < <(dbus-daemon --session --print-address=1 --print-pid=1 --fork | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address
VISTREL_TEST_SERVICE_IDLE_SECONDS=3600 "$vistrel" --service 2>/dev/null &
service_pid=$!
sleep 3
# Warm the service up once.
"$vistrel" --capture -o "$work/out/w" "$work/pages/one.html" >/dev/null

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; end=$(date +%s.%N); echo "$end - $start" | bc; }
declare -A times
run() { local name=$1; shift; rm -rf "$work/out"; mkdir -p "$work/out"; times[$name]+="$(seconds "$@") "; }

have_wk=0
command -v wkhtmltoimage >/dev/null && have_wk=1
for ((r = 0; r < rounds; ++r)); do
    run warm_one "$vistrel" --capture -o "$work/out/a.png" "$work/pages/one.html"
    run cold_one "$vistrel" --capture --local -o "$work/out/b.png" "$work/pages/one.html"
    (( have_wk )) && run wk_one wkhtmltoimage -q --width 1200 "$work/pages/one.html" "$work/out/c.png"
    if (( r < 3 )); then
        run warm_batch "$vistrel" --capture -j 4 -o "$work/out/w" "${tall[@]}"
        run cold_batch "$vistrel" --capture --local -j 4 -o "$work/out/c" "${tall[@]}"
    fi
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
for name in "${!times[@]}"; do echo "$name: ${times[$name]}"; done | sort
declare -A med
for name in "${!times[@]}"; do med[$name]=$(median <<<"${times[$name]}"); echo "median $name ${med[$name]} s"; done | sort
for name in "${!times[@]}"; do med[$name]=$(median <<<"${times[$name]}"); done
echo "warm / cold one screen: $(echo "scale=3; ${med[warm_one]} / ${med[cold_one]}" | bc)"
(( have_wk )) && echo "warm / wkhtmltoimage one screen: $(echo "scale=3; ${med[warm_one]} / ${med[wk_one]}" | bc)"
(( have_wk )) && echo "cold / wkhtmltoimage one screen: $(echo "scale=3; ${med[cold_one]} / ${med[wk_one]}" | bc)"
echo "warm / cold batch of 20 x 16,000 px at --jobs 4: $(echo "scale=3; ${med[warm_batch]} / ${med[cold_batch]}" | bc)"
