#!/usr/bin/env bash
# Runs bench_window.exe N times under Wine in a build's prefix and prints, for the time from process
# creation to the first painted window and to the first idle queue, the median, best and worst.
# The first run after the prefix's wineserver starts is reported on its own (cold) and left out.
# Build it with: cmake --preset win64 -DKOR_BENCH=ON && cmake --build build/win64 --target bench_window
# Usage: bench/window_bench/run-window-bench.sh [runs (default 20)] [build folder (default build/win64)]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-20}
build=$(realpath "${2:-$root/build/win64}")
exe=$build/bench/window_bench/bench_window.exe
[[ -f $exe ]] || { echo "no $exe; build the target bench_window with KOR_BENCH=ON" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "runs must be a positive number" >&2; exit 2; }
# shellcheck source=../../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
kor_wine_setup "$build" || exit 125

# One line of the program: "window_bench: entry E ms, shown S ms, painted P ms, idle I ms".
field() { sed -n "s/.* $1 \([0-9.]*\) ms.*/\1/p" <<<"$2"; }
run_once() {
    local line
    line=$("$WINELOADER" "$exe" | tr -d '\r') || { echo "bench_window failed: $line" >&2; exit 1; }
    [[ $line == window_bench:* ]] || { echo "unexpected output: $line" >&2; exit 1; }
    printf '%s\n' "$line"
}

cold=$(run_once)
echo "cold: $(field painted "$cold") ms to painted"
painted=()
idle=()
for _ in $(seq "$runs"); do
    line=$(run_once)
    painted+=("$(field painted "$line")")
    idle+=("$(field idle "$line")")
done

summary() { # <name> <values...>
    local name=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v name="$name" '
        { v[NR] = $1 }
        END {
            median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%-8s median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n", name, median, v[1], v[NR], NR
        }'
}
summary painted "${painted[@]}"
summary idle "${idle[@]}"
