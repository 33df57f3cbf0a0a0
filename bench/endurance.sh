#!/usr/bin/env bash
# Runs `vistrel --capture` over and over, several loops at once, each run bounded, to find runs
# that never end. A run that outlives its bound gets every thread's stack (and those of the
# engine's helper processes) dumped before it is ended. Prints one summary line at the end.
#
#   bench/endurance.sh [-n RUNS] [-p LOOPS] [-b SECONDS] [-x PROGRAM] [-o LOG_DIR]
#
# Run it under a display (xvfb-run -a bench/endurance.sh ...); load the machine beside it
# (stress-ng --cpu N, or other work) to make the conditions of a busy server.
set -euo pipefail
runs=1000 loops=4 bound=30
program=$(dirname "$0")/../build/src/vistrel
log_dir=$(mktemp -d /tmp/vistrel-endurance.XXXXXX)
while getopts n:p:b:x:o: flag; do
    case $flag in
    n) runs=$OPTARG ;;
    p) loops=$OPTARG ;;
    b) bound=$OPTARG ;;
    x) program=$OPTARG ;;
    o) log_dir=$OPTARG ;;
    *) exit 2 ;;
    esac
done
mkdir -p "$log_dir"
page=$log_dir/page.html
# A 16,000 px page with text and blocks, enough to make the engine draw in tiles.
{
    echo '<!doctype html><title>endurance</title><style>body{margin:0;font:16px sans-serif}'
    echo '.b{height:400px;border-bottom:4px solid #246}</style>'
    for i in $(seq 0 39); do
        echo "<div class=b style=\"background:hsl($((i * 9)),60%,80%)\">block $i</div>"
    done
} >"$page"

one_loop() {
    local loop=$1 count=$2 i out pid waited
    for ((i = 0; i < count; i++)); do
        out=$log_dir/out-$loop
        rm -rf "$out"
        mkdir -p "$out"
        "$program" --capture -o "$out" "file://$page" >"$log_dir/run-$loop.out" 2>"$log_dir/run-$loop.err" &
        pid=$!
        waited=0
        while kill -0 "$pid" 2>/dev/null && ((waited < bound * 10)); do
            sleep 0.1
            waited=$((waited + 1))
        done
        if kill -0 "$pid" 2>/dev/null; then
            local dump=$log_dir/hung-$loop-$i.txt
            {
                echo "run $i of loop $loop outlived ${bound}s"
                for p in $pid $(pgrep -P "$pid" || true); do
                    echo "=== process $p: $(tr '\0' ' ' </proc/"$p"/cmdline 2>/dev/null)"
                    gdb -batch -ex 'thread apply all bt' -p "$p" 2>&1 || true
                done
                echo "=== standard error"
                cat "$log_dir/run-$loop.err"
            } >"$dump"
            kill -KILL "$pid" 2>/dev/null || true
            echo hung >>"$log_dir/results-$loop"
        else
            wait "$pid" && echo ok >>"$log_dir/results-$loop" || echo "failed $?" >>"$log_dir/results-$loop"
        fi
    done
}

per_loop=$(((runs + loops - 1) / loops))
start=$SECONDS
for ((l = 0; l < loops; l++)); do one_loop "$l" "$per_loop" & done
wait
ok=$(cat "$log_dir"/results-* | grep -c '^ok' || true)
hung=$(cat "$log_dir"/results-* | grep -c '^hung' || true)
failed=$(cat "$log_dir"/results-* | grep -c '^failed' || true)
echo "runs $((per_loop * loops)) in $((SECONDS - start)) s, $loops at once, bound ${bound}s: ok $ok, failed $failed, hung $hung (stacks in $log_dir/hung-*)"
