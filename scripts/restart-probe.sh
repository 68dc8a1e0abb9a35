#!/usr/bin/env bash
# What the program's restart does under Wine, seen from outside. In a throwaway prefix of its own
# (never one that tests use) it starts a witness process (fakesetup.exe sleeping), then
# restartprobe.exe, which asks the power facility for the real restart. It then reports whether
# the prefix's processes ended, whether the prefix's wineserver went away, and that the host was
# untouched (boot time unchanged, uptime still rising). The prefix is removed afterwards.
# Usage: restart-probe.sh <win64 build dir> [seconds to watch, default 15]
set -uo pipefail

build_dir=$(realpath "${1:?win64 build dir}")
watch=${2:-15}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe=$build_dir/tests/restartprobe.exe
witness_exe=$build_dir/tests/fakesetup.exe
[[ -f $probe && -f $witness_exe ]] || { echo "restart-probe: build restartprobe and fakesetup first" >&2; exit 2; }

# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kor-restart-probe.XXXXXX")
export KOR_WINEPREFIX=$prefix/prefix
kor_wine_setup "$build_dir" || { echo "restart-probe: prefix not made" >&2; exit 1; }
# The restart call's own "fixme" line is the evidence of what Wine did with it.
export WINEDEBUG=-all,fixme+advapi

cleanup() {
    # Only this probe's own prefix is ever stopped.
    WINEPREFIX=$KOR_WINEPREFIX "$WINESERVER" -k 2>/dev/null
    WINEPREFIX=$KOR_WINEPREFIX "$WINESERVER" -w 2>/dev/null
    rm -rf "$prefix"
}
trap cleanup EXIT

# Processes whose environment names this prefix: the prefix's Windows processes and its wineserver.
prefix_pids() {
    local p
    for p in /proc/[0-9]*; do
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$KOR_WINEPREFIX" && echo "${p#/proc/}"
    done
}
describe() {
    local pid
    for pid in "$@"; do
        printf '  %s %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-80)"
    done
}
server_pid() {
    local pid
    for pid in $(prefix_pids); do
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && echo "$pid"
    done
}

boot_before=$(awk '/^btime/ {print $2}' /proc/stat)
up_before=$(cut -d' ' -f1 /proc/uptime)

cd "$(dirname "$probe")" || exit 1
"$WINELOADER" "$witness_exe" /id=witness /sleep=600000 </dev/null >/dev/null 2>&1 &
witness=$!
sleep 3
before=$(prefix_pids)
server=$(server_pid)
echo "before the restart: wineserver $server; processes of the prefix:"
describe $before

log=$prefix/probe.log
"$WINELOADER" "$probe" system "$watch" </dev/null >"$log" 2>&1 &
run=$!
kor_wait_ended "$run" $((watch + 20))
probe_code=$(wait "$run" 2>/dev/null; echo $?)
sleep 2

echo "probe output:"
sed 's/^/  /' "$log"
echo "probe exit code: $probe_code (0: it ran to its end, not ended by the restart)"
alive=()
for pid in $before; do
    [[ -d /proc/$pid ]] && alive+=("$pid")
done
echo "processes of the prefix still running: ${#alive[@]} of $(wc -w <<<"$before")"
describe "${alive[@]}"
if [[ -n $server && -d /proc/$server ]]; then echo "wineserver $server: still running"; else echo "wineserver: gone"; fi
kill -0 "$witness" 2>/dev/null && echo "witness: still running" || echo "witness: ended"
boot_after=$(awk '/^btime/ {print $2}' /proc/stat)
up_after=$(cut -d' ' -f1 /proc/uptime)
echo "host boot time: $boot_before -> $boot_after; uptime: $up_before -> $up_after s"
if [[ $boot_before == "$boot_after" ]] && awk -v a="$up_before" -v b="$up_after" 'BEGIN { exit !(b > a) }'; then
    echo "host: untouched"
else
    echo "host: CHANGED"
fi
