#!/usr/bin/env bash
# Runs bench_korsetup.exe N times under Wine in a build's prefix: KorSetup.exe on the sample disc
# with the K7-Z690 offline profile against the bare window of bench_window.exe. Prints each run's
# lines, then over the runs the median and worst of each figure, and the load average before and
# after (the machine is shared; a busy one shows in the figures).
# Build: cmake --preset win64 -DKOR_BENCH=ON && cmake --build build/win64 --target bench_korsetup
# (a later plain "cmake --preset win64", as scripts/run-sample.sh runs, turns KOR_BENCH off again)
# Usage: bench/window_bench/run-korsetup-bench.sh [runs (default 5)] [changes per run (default 50)]
#        [build folder (default build/win64)]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-5}
changes=${2:-50}
build=$(realpath "${3:-$root/build/win64}")
bench=$build/bench/window_bench/bench_korsetup.exe
for f in "$bench" "$build/bench/window_bench/bench_window.exe" "$build/apps/KorSetup/KorSetup.exe"; do
    [[ -f $f ]] || { echo "no $f; build the target bench_korsetup with KOR_BENCH=ON" >&2; exit 2; }
done
[[ $runs =~ ^[1-9][0-9]*$ && $changes =~ ^[1-9][0-9]*$ ]] || { echo "runs and changes are positive numbers" >&2; exit 2; }
# shellcheck source=../../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
kor_wine_setup "$build" || exit 125

win() { "$WINELOADER" winepath.exe -w "$1" 2>/dev/null | tr -d '\r'; }
work=$build/korsetup-bench
mkdir -p "$work"
args=(--korsetup="$(win "$build/apps/KorSetup/KorSetup.exe")"
    --disc="$(win "$root/samples/disc/Setup.ini")"
    --profile="$(win "$root/samples/e2e-profiles/win10-x64-k7-z690-offline-no-lan-driver.ini")"
    --bare="$(win "$build/bench/window_bench/bench_window.exe")"
    --work="$(win "$work")" --changes="$changes")

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
all=$(mktemp)
trap 'rm -f "$all"' EXIT
for run in $(seq "$runs"); do
    # bench_window.exe shares the console; only the bench's own lines count.
    out=$(timeout 600 "$WINELOADER" "$bench" "${args[@]}" | tr -d '\r' | grep '^korsetup_bench:') || true
    printf '%s\n' "$out" | sed "s/^/run $run: /"
    grep -q 'hover redraw' <<<"$out" || { echo "run $run did not finish" >&2; exit 1; }
    printf '%s\n' "$out" >>"$all"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# summary <name> <sed expression picking one number per run>
summary() {
    sed -n "$2" "$all" | sort -g | awk -v name="$1" '
        { v[NR] = $1 }
        END {
            if (NR == 0) { printf "%-34s no figures\n", name; exit }
            median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%-34s median %8.2f, worst %8.2f (%d runs)\n", name, median, v[NR], NR
        }'
}
echo "over $runs runs (ms, MiB):"
summary "bare window shown" 's/.*bare window \([0-9.]*\) ms.*/\1/p'
summary "KorSetup shown" 's/.*KorSetup \([0-9.]*\) ms.*/\1/p'
summary "ratio KorSetup / bare" 's/.*ratio \([0-9.]*\)$/\1/p'
summary "KorSetup first visible" 's/.*first visible (transparent or not) \([0-9.]*\) ms.*/\1/p'
summary "tab change (median of run)" 's/.*tab change median \([0-9.]*\) ms.*/\1/p'
summary "tab change (worst of run)" 's/.*tab change median .* worst \([0-9.]*\) ms.*/\1/p'
summary "page change (median of run)" 's/.*page change median \([0-9.]*\) ms.*/\1/p'
summary "page change (worst of run)" 's/.*page change median [0-9.]* ms, worst \([0-9.]*\) ms.*/\1/p'
summary "page change painting (median)" 's/.*of it painting median \([0-9.]*\) ms.*/\1/p'
summary "hover redraw (median of run)" 's/.*hover redraw median \([0-9.]*\) ms.*/\1/p'
summary "hover redraw (worst of run)" 's/.*hover redraw median [0-9.]* ms, worst \([0-9.]*\) ms.*/\1/p'
summary "one item slot repaint (median)" 's/.*one item slot repainted median \([0-9.]*\) ms.*/\1/p'
summary "KorSetup working set, all tabs" 's/.*KorSetup after every tab: working set \([0-9.]*\) MiB.*/\1/p'
summary "bare window working set" 's/.*bare window: working set \([0-9.]*\) MiB.*/\1/p'
