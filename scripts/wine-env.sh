#!/usr/bin/env bash
# Wine lifecycle for the Windows builds: one private prefix per build folder, a headless X server
# when there is no display, and a persistent wineserver while tests run.
#
# Sourced by cmake/wine-run.sh (kor_wine_setup) and scripts/test-all.sh, or run directly:
#   bash scripts/wine-env.sh start <build-dir>   prepare prefix, display and server
#   bash scripts/wine-env.sh stop <build-dir>    wineserver -k for that prefix
#   bash scripts/wine-env.sh stop-display        stop the Xvfb started here (others may share it)

KOR_WINE_LOADER=/usr/lib/wine/wine64
# The i686 programs run in the same 64-bit prefix through WOW64, as on 64-bit Windows; the 32-bit
# loader comes with wine32:i386.
KOR_WINE_LOADER32=/usr/lib/wine/wine
KOR_XVFB_STATE="${TMPDIR:-/tmp}/kor-xvfb-$(id -u)"

# Every helper process must drop the caller's stdout/stderr (ctest waits until the test's pipes
# close) and our lock descriptor (a daemon holding it would block every later caller).
kor_detach() {
    setsid "$@" </dev/null >/dev/null 2>&1 9>&- &
}

kor_wine_exports() {
    local build_dir=$1
    export WINEPREFIX="${KOR_WINEPREFIX:-$build_dir/wineprefix}"
    export WINEARCH=win64
    export WINELOADER=$KOR_WINE_LOADER
    export WINESERVER=/usr/lib/wine/wineserver
    export WINEDEBUG=-all
    # No Mono/Gecko installers (there is no network for them, and they would pop up dialogs).
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
}

# The loader for a Windows program: the 32-bit one for i386 images, else the 64-bit one.
kor_wine_loader_for() {
    local exe=$1 offset machine
    offset=$(od -An -tu4 -j60 -N4 "$exe" 2>/dev/null | tr -d ' ')
    machine=$([[ -n $offset ]] && od -An -tx2 -j$((offset + 4)) -N2 "$exe" 2>/dev/null | tr -d ' ')
    if [[ $machine == 014c ]]; then
        echo "$KOR_WINE_LOADER32"
    else
        echo "$KOR_WINE_LOADER"
    fi
}

# Whether this host runs 32-bit x86 code: wine32 installed and a kernel that executes i386 code.
# Some virtual machines (PVM guests among them) have no 32-bit compatibility mode at all; there
# the 32-bit loader fails with "Exec format error", and no WOW64 mode of Wine can help.
kor_i686_runs() {
    [[ -x $KOR_WINE_LOADER32 ]] && "$KOR_WINE_LOADER32" --version >/dev/null 2>&1
}

kor_xvfb_alive() {
    local pid display
    [[ -f $KOR_XVFB_STATE/pid && -f $KOR_XVFB_STATE/display ]] || return 1
    pid=$(<"$KOR_XVFB_STATE/pid")
    display=$(<"$KOR_XVFB_STATE/display")
    kill -0 "$pid" 2>/dev/null && [[ -S /tmp/.X11-unix/X${display#:} ]]
}

# Starts Xvfb on a free display, or reuses the one an earlier call started.
kor_ensure_display() {
    [[ -n ${DISPLAY:-} ]] && return 0
    mkdir -p "$KOR_XVFB_STATE"
    (
        flock 9
        if kor_xvfb_alive; then
            exit 0
        fi
        local n
        for n in $(seq 99 160); do
            [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
            kor_detach Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp
            local pid=$! i
            for i in $(seq 1 100); do
                [[ -S /tmp/.X11-unix/X$n ]] && break
                sleep 0.1
            done
            if [[ -S /tmp/.X11-unix/X$n ]] && kill -0 "$pid" 2>/dev/null; then
                echo "$pid" >"$KOR_XVFB_STATE/pid"
                echo ":$n" >"$KOR_XVFB_STATE/display"
                exit 0
            fi
        done
        echo "wine-env: could not start Xvfb" >&2
        exit 1
    ) 9>"$KOR_XVFB_STATE.lock" || return 1
    DISPLAY=$(<"$KOR_XVFB_STATE/display")
    export DISPLAY
}

kor_stop_display() {
    if kor_xvfb_alive; then
        kill "$(<"$KOR_XVFB_STATE/pid")" 2>/dev/null || true
    fi
    rm -rf "$KOR_XVFB_STATE"
}

# Creates the prefix once (Windows 10 reported to programs); later calls reuse it.
kor_ensure_prefix() {
    local ready="$WINEPREFIX/.kor-ready"
    [[ -f $ready ]] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        [[ -f $ready ]] && exit 0
        rm -rf "$WINEPREFIX"
        # Run from the prefix: Wine looks for reg.exe and friends in the current folder first.
        cd "$(dirname "$WINEPREFIX")" || exit 1
        # The wineserver that wineboot starts must not inherit the lock (fd 9).
        "$WINELOADER" wineboot.exe -i </dev/null >/dev/null 2>&1 9>&- || { echo "wine-env: wineboot failed" >&2; exit 1; }
        "$WINELOADER" reg.exe add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f \
            </dev/null >/dev/null 2>&1 9>&- || { echo "wine-env: reg add failed" >&2; exit 1; }
        "$WINESERVER" -w 9>&-
        touch "$ready"
    ) 9>"$WINEPREFIX.lock"
}

# Wine links the user's Desktop, Downloads and other shell folders to the host's home folder, so
# every prefix (and the host) would share them: the program's work folder under Downloads, the
# debug copy on the Desktop. Each prefix gets folders of its own instead.
kor_own_user_folders() {
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        [[ -L $link ]] || continue
        rm -f "$link" && mkdir -p "$link"
    done
}

# The faces the skins name (Arial, Times New Roman, Tahoma) are Windows fonts that Wine does not
# ship; without a mapping Wine falls back to whatever face is nearest. Liberation Sans and Serif
# (Debian's fonts-liberation) have the same metrics as Arial and Times New Roman. Replacements
# apply only to faces the prefix lacks, and are written once per prefix (the marker file says so).
KOR_FONT_REPLACEMENTS=(
    "Arial=Liberation Sans"
    "Times New Roman=Liberation Serif"
    "Tahoma=Liberation Sans"
    "Tahoma Bold=Liberation Sans"
)

kor_ensure_fonts() {
    local ready="$WINEPREFIX/.kor-fonts"
    [[ -f $ready ]] && return 0
    (
        flock 9
        [[ -f $ready ]] && exit 0
        local reg="$WINEPREFIX/drive_c/kor-fonts.reg" pair running=0
        kor_server_running && running=1
        {
            printf 'Windows Registry Editor Version 5.00\r\n\r\n'
            printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
            for pair in "${KOR_FONT_REPLACEMENTS[@]}"; do
                printf '"%s"="%s"\r\n' "${pair%%=*}" "${pair#*=}"
            done
        } >"$reg"
        cd "$(dirname "$WINEPREFIX")" || exit 1
        "$WINELOADER" reg.exe import 'C:\kor-fonts.reg' </dev/null >/dev/null 2>&1 9>&- ||
            { echo "wine-env: font replacements not imported" >&2; exit 1; }
        rm -f "$reg"
        # A wineserver started here for the import is waited for, so the registry reaches the disk;
        # a persistent one already running keeps the new values live and saves them when it ends.
        ((running)) || "$WINESERVER" -w 9>&-
        touch "$ready"
    ) 9>"$WINEPREFIX.lock"
}

kor_server_running() {
    local dev ino
    read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX") || return 1
    # Wine keeps its server folder in /tmp/.wine-<uid>, or in a private /tmp/wine-XXXXXX where
    # that one is not usable.
    local name sock
    name=server-$(printf '%x-%x' "$dev" "$ino")
    for sock in /tmp/.wine-"$(id -u)"/"$name"/socket /tmp/wine-*/"$name"/socket; do
        [[ -S $sock ]] && return 0
    done
    return 1
}

# A persistent wineserver keeps the prefix warm between test programs. The first program of a
# session starts services.exe and the other system processes, which inherit its stdout/stderr
# and outlive it; started from a test under ctest they would hold ctest's pipes open forever. So
# the session is opened here, detached, before any test program runs.
kor_ensure_server() {
    kor_server_running && return 0
    (
        flock 9
        kor_server_running && exit 0
        cd "$(dirname "$WINEPREFIX")" || exit 1
        # Exit status 2 means a server for this prefix runs already, which is what we want.
        "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&- || [[ $? -eq 2 ]] || exit 1
        "$WINELOADER" wineboot.exe </dev/null >/dev/null 2>&1 9>&-
        exit 0
    ) 9>"$WINEPREFIX.lock"
}

kor_wine_setup() {
    local build_dir=$1
    kor_wine_exports "$build_dir"
    kor_ensure_display || return 1
    kor_ensure_prefix || return 1
    kor_own_user_folders
    kor_ensure_fonts || return 1
    kor_ensure_server
}

# Waits up to <seconds> for the process <pid> to end; false when it still runs.
kor_wait_ended() {
    local pid=$1 _
    for _ in $(seq 1 $(($2 * 10))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

kor_wine_stop() {
    local build_dir=$1
    kor_wine_exports "$build_dir"
    if [[ -d $WINEPREFIX ]]; then
        "$WINESERVER" -k 2>/dev/null || true
        "$WINESERVER" -w 2>/dev/null || true
    fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    case "${1:-}" in
        start) kor_wine_setup "$(realpath "${2:?build dir}")"; echo "WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY" ;;
        stop) kor_wine_stop "$(realpath "${2:?build dir}")" ;;
        stop-display) kor_stop_display ;;
        *) echo "usage: $0 start|stop <build-dir> | stop-display" >&2; exit 2 ;;
    esac
fi
