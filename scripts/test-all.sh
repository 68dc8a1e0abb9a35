#!/usr/bin/env bash
# Builds every configuration and runs every test: native (ctest), win64 and win32 (ctest through
# Wine; the i686 programs in a 64-bit prefix through WOW64). Runs all stages, then fails when any
# of them failed. The i686 tests need a host that runs 32-bit x86 code; where it cannot, the stage
# is reported as not run, and KOR_REQUIRE_I686=1 makes that a failure.
# KOR_WITH_FUZZ=1 also builds the libFuzzer targets (slow; not part of the default run).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# shellcheck source=wine-env.sh
source "$ROOT/scripts/wine-env.sh"

failed=()
summary=()

stage() {
    local name=$1
    shift
    local start=$SECONDS
    printf '\n===== %s =====\n' "$name"
    if "$@"; then
        summary+=("$name: ok ($((SECONDS - start)) s)")
    else
        summary+=("$name: FAILED ($((SECONDS - start)) s)")
        failed+=("$name")
    fi
}

# KOR_WERROR=1 (set by CI) makes every warning an error.
configure_and_build() {
    local werror=OFF
    [[ ${KOR_WERROR:-0} == 1 ]] && werror=ON
    cmake --preset "$1" -DKOR_WERROR=$werror && cmake --build --preset "$1" "${@:2}"
}

# The process-wide objects are released and made again on one process: under the sanitizers a
# released object reached through another shows at once. The source change races the main thread's
# catalogue fetch on the core worker.
lifecycle_asan() {
    configure_and_build native-asan --target kortest_core_Lifecycle kortest_core_Core &&
        ctest --preset native-asan -R '^core\.Lifecycle$' &&
        build/native-asan/tests/kortest_core_Core --gtest_filter='CoreSourceChange.*'
}

# The profile pool checks machines on several threads at once: its benchmark's smallest case under
# ThreadSanitizer (a few profiles on two workers, seconds) shows any state the workers share.
pool_tsan() {
    configure_and_build native-tsan --target bench_fleet_bench &&
        TSAN_OPTIONS="halt_on_error=1 exitcode=66" build/native-tsan/bench/bench_fleet_bench --case 8 2
}

# Only stop the X server at the end when this run started it; another run may share it.
own_display=0
if [[ -z ${DISPLAY:-} ]] && ! kor_xvfb_alive; then
    own_display=1
fi

finish() {
    kor_wine_stop "$ROOT/build/win64"
    kor_wine_stop "$ROOT/build/win32"
    if ((own_display)); then
        kor_stop_display
    fi
}
trap finish EXIT

stage "native build" configure_and_build native
if [[ " ${failed[*]} " != *" native build "* ]]; then
    stage "native tests" ctest --preset native -j2
fi

stage "lifecycle under ASan" lifecycle_asan
stage "profile pool under TSan" pool_tsan

stage "win64 build" configure_and_build win64
if [[ " ${failed[*]} " != *" win64 build "* ]]; then
    stage "win64 tests (Wine)" ctest --preset win64
fi

# The i686 test programs are built where they can run; elsewhere the build makes the programs users
# get, and the test stage below says it did not run.
win32_build() {
    local werror=OFF tests=ON
    [[ ${KOR_WERROR:-0} == 1 ]] && werror=ON
    kor_i686_runs || tests=OFF
    cmake --preset win32 -DKOR_WERROR=$werror -DKOR_TESTS=$tests && cmake --build --preset win32
}

stage "win32 build" win32_build
# The install-all kill points are the slowest Wine test by far; they run in the win64 build only.
if [[ " ${failed[*]} " != *" win32 build "* ]]; then
    if kor_i686_runs; then
        stage "win32 tests (Wine, WOW64)" ctest --preset win32 -E '^win32\.InstallAllKill$'
    else
        summary+=("win32 tests (Wine, WOW64): NOT RUN (this host cannot run 32-bit x86 code)")
        if [[ ${KOR_REQUIRE_I686:-0} == 1 ]]; then
            failed+=("win32 tests (Wine, WOW64)")
        fi
    fi
fi

if [[ ${KOR_WITH_FUZZ:-0} == 1 ]]; then
    stage "fuzz build" configure_and_build fuzz
fi

printf '\n===== summary =====\n'
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
    printf 'FAILED: %s\n' "${failed[*]}"
    exit 1
fi
echo "all stages passed"
