#!/usr/bin/env bash
# Shows which folder of src/ includes which, and fails when a folder includes one above it.
# The folders from the bottom up; each may include only itself and those before it, so the
# graph between them can hold no loop.
set -euo pipefail
cd "$(dirname "$0")/../src"
levels=(base system encoders controls browsing imagewriter capture mainwindow toolkit engine app client)

level_of() {
    local i
    for i in "${!levels[@]}"; do
        if [[ ${levels[$i]} == "$1" ]]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
declare -A edges
while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/^[^:]*:[0-9]+:#include "([^"]+)".*/\1/' <<<"$line")
    [[ $target == */* ]] || continue
    from=${file%%/*}
    to=${target%%/*}
    from_level=$(level_of "$from")
    to_level=$(level_of "$to")
    if ((from_level < 0)); then
        echo "unknown folder: $file" >&2
        status=1
        continue
    fi
    ((to_level < 0)) && continue  # not one of ours (a generated header)
    [[ $from == "$to" ]] && continue
    edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
    if ((to_level > from_level)); then
        echo "upward include: $file includes $target" >&2
        status=1
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' .  | sed 's|^\./||')

for edge in "${!edges[@]}"; do echo "$edge (${edges[$edge]})"; done | sort
exit "$status"
