#!/usr/bin/env bash
# Runs KorSetup.exe under Wine like wine-run.sh, for runs that open the main window: once the core
# worker has reported the end of its start-up (or the program has ended by itself), the running
# program is asked to close the way a second start with "/UNINSTALL" asks it, and its log is
# printed. A message box still open then ends with the window.
# Usage: wine-run-window.sh <KorSetup.exe> [arguments...]
set -uo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 <KorSetup.exe> [arguments...]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../scripts/wine-env.sh
source "$here/../scripts/wine-env.sh"
exe=$(realpath "$1")
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

bash "$here/wine-run.sh" "$exe" "$@" >"$log" 2>&1 &
run=$!
# The start-up ends with a WM_CORE_STATUS 4 (window shown or restart) or a WM_CORE_EVENT.
for _ in $(seq 1 2400); do
    kill -0 "$run" 2>/dev/null || break
    if grep -qaE 'WM_CORE_(STATUS \.\.\. \[4,|EVENT \.\.\. \[)' "$log"; then
        sleep 3
        break
    fi
    sleep 0.1
done
if kill -0 "$run" 2>/dev/null; then
    bash "$here/wine-run.sh" "$exe" /UNINSTALL >/dev/null 2>&1
    kor_wait_ended "$run" 60 || true
fi
if kill -0 "$run" 2>/dev/null; then
    echo "wine-run-window: the program did not end after the close request" >&2
    kill "$run" 2>/dev/null
    wait "$run"
    cat "$log"
    exit 1
fi
wait "$run"
rc=$?
cat "$log"
exit $rc
