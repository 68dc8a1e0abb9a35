#!/usr/bin/env bash
# Builds the furthest-built program and runs it on the sample disc (samples/disc):
# the headless disc checker natively when it exists, else KorSetup.exe under Wine with /DEBUG,
# whose diagnostic log goes to the standard output.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
DISC="$ROOT/samples/disc"

if [[ -f apps/discheck/CMakeLists.txt ]]; then
    cmake --preset native >/dev/null
    cmake --build --preset native --target discheck
    exe=$(find build/native -name discheck -type f -perm -u+x | head -1)
    status=0
    for profile in samples/profiles/*.ini; do
        echo "===== $(basename "$profile") ====="
        # 1 reports broken links, which the sample disc has on purpose; 2 is a real failure.
        "$exe" --disc "$DISC" --profile "$profile" || { rc=$?; ((rc <= 1)) || status=$rc; }
    done
    exit $status
fi

if [[ -f apps/KorSetup/CMakeLists.txt ]]; then
    cmake --preset win64 >/dev/null
    cmake --build --preset win64 --target KorSetup
    exe=$(find "$ROOT/build/win64" -name KorSetup.exe -type f | head -1)
    # shellcheck source=wine-env.sh
    source "$ROOT/scripts/wine-env.sh"
    kor_wine_setup "$ROOT/build/win64"
    trap 'kor_wine_stop "$ROOT/build/win64"' EXIT
    ini=$(cd "$DISC" && "$WINELOADER" winepath.exe -w "$DISC/Setup.ini" 2>/dev/null | tr -d '\r')
    echo "running KorSetup.exe /DEBUG /INIFILE=$ini"
    # The program has no window yet; the time limit guards against a message box nobody closes.
    cd "$DISC"
    timeout 120 "$WINELOADER" "$exe" /DEBUG "/INIFILE=$ini"
    exit $?
fi

echo "No runnable program is built yet. The sample disc holds:"
find "$DISC" -maxdepth 2 | sed "s|$ROOT/||"
