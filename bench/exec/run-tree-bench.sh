#!/usr/bin/env bash
# Runs bench_exec_tree under Wine in the win64 build's prefix and tells it the host id of that
# prefix's wineserver, whose CPU time counts with the watcher's.
# Usage: bench/exec/run-tree-bench.sh [bench options...]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/win64
# shellcheck source=../../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
kor_wine_setup "$build" || exit 125

# The server of a prefix works in a folder named after the prefix's device and inode.
read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX")
name=server-$(printf '%x-%x' "$dev" "$ino")
server=
for pid in $(pgrep -x wineserver64) $(pgrep -x wineserver); do
    if [[ $(readlink "/proc/$pid/cwd") == */"$name" ]]; then
        server=$pid
        break
    fi
done
extra=()
[[ -n $server ]] && extra=("--wineserver=$server")

"$WINELOADER" "$build/tests/bench_exec_tree.exe" "$@" "${extra[@]}"
