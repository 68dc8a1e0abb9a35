#!/usr/bin/env bash
# Runs the installer on the sample disc (samples/disc): KorSetup.exe under Wine as on the sample
# K7-Z690 machine (offline profile), then the disc checker's report for every sample profile.
# With a display (DISPLAY set) the window opens there and the script goes on once it is closed.
# Without one the program runs on a private Xvfb: the script waits for the main window, saves
# a PNG screenshot of it, prints the file's name and closes the program the way a second start
# with /UNINSTALL asks it to.
# ARCH=win32 runs the same sample with the i686 build (through WOW64 in a 64-bit prefix, as the
# shipped program runs on 64-bit Windows); the default is the x86_64 build (ARCH=win64).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
ARCH=${ARCH:-win64}
case $ARCH in
win64 | win32) ;;
*) echo "run-sample: ARCH must be win64 or win32, not $ARCH" >&2; exit 2 ;;
esac
DISC="$ROOT/samples/disc"
BUILD="$ROOT/build/$ARCH"
PROFILE="$ROOT/samples/e2e-profiles/win10-x64-k7-z690-offline-no-lan-driver.ini"

# KorSetup.exe is a copy in a folder of its own, beside a KorSetup.ini naming the machine profile;
# the profile answers the program's boxes with OK.
run_korsetup() {
    local had_display=${DISPLAY:-} run="$BUILD/sample-run"
    # Called as "run_korsetup || ...", where a failing command does not end the script by itself.
    cmake --preset "$ARCH" >/dev/null || return 1
    cmake --build --preset "$ARCH" --target KorSetup windowshot || return 1
    # shellcheck source=wine-env.sh
    source "$ROOT/scripts/wine-env.sh"
    if [[ $ARCH == win32 ]] && ! kor_i686_runs; then
        echo "run-sample: this host cannot run 32-bit x86 code, so the i686 build cannot run here" >&2
        return 1
    fi
    kor_wine_setup "$BUILD" || return 1
    # The program and the screenshot tool have the build's width; winepath is the prefix's own.
    local loader
    loader=$(kor_wine_loader_for "$BUILD/apps/KorSetup/KorSetup.exe")
    trap 'kor_wine_stop "$BUILD"' EXIT
    mkdir -p "$run"
    cp "$BUILD/apps/KorSetup/KorSetup.exe" "$run/"
    { cat "$PROFILE"; printf '\r\n[Prompts]\r\nAnswers=Ok\r\n'; } >"$run/profile.ini"
    printf '[Config]\r\nProfile=profile.ini\r\nProfileRegistry=0\r\n' >"$run/KorSetup.ini"
    local ini
    ini=$("$WINELOADER" winepath.exe -w "$DISC/Setup.ini" 2>/dev/null | tr -d '\r')
    cd "$run"
    if [[ -n $had_display ]]; then
        echo "KorSetup.exe runs on the sample disc (display $DISPLAY); close its window to go on"
        "$loader" KorSetup.exe "/INIFILE=$ini" >"$run/korsetup.log" 2>&1 || true
        cd "$ROOT"
        return 0
    fi
    "$loader" KorSetup.exe "/INIFILE=$ini" >"$run/korsetup.log" 2>&1 &
    local pid=$! shot="$run/mainwindow.png" status=0
    echo "KorSetup.exe runs on the sample disc (Xvfb $DISPLAY); waiting for its main window"
    if "$loader" "$BUILD/tools/windowshot/windowshot.exe" TSetupForm \
        "$("$WINELOADER" winepath.exe -w "$shot" 2>/dev/null | tr -d '\r')" 120 >/dev/null; then
        echo "screenshot of the main window: $shot"
    else
        echo "no screenshot: the main window did not show (log: $run/korsetup.log)" >&2
        status=1
    fi
    "$loader" KorSetup.exe /UNINSTALL >/dev/null 2>&1 || true
    if ! kor_wait_ended "$pid" 30; then
        echo "KorSetup.exe did not end after the close request" >&2
        kill "$pid" 2>/dev/null || true
        status=1
    fi
    wait "$pid" 2>/dev/null || true
    cd "$ROOT"
    return $status
}

run_discheck() {
    cmake --preset native >/dev/null || return 2
    cmake --build --preset native --target discheck || return 2
    local exe profile status=0 rc
    exe=$(find build/native -name discheck -type f -perm -u+x | head -1)
    for profile in samples/profiles/*.ini; do
        echo "===== $(basename "$profile") ====="
        # 1 reports broken links, which the sample disc has on purpose; 2 is a real failure.
        "$exe" --disc "$DISC" --profile "$profile" || { rc=$?; ((rc <= 1)) || status=$rc; }
    done
    return $status
}

status=0
run_korsetup || status=$?
run_discheck || { rc=$?; ((status)) || status=$rc; }
exit $status
