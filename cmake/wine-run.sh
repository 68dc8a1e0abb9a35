#!/usr/bin/env bash
# Cross-compiling emulator for the Windows builds: runs a Windows program under Wine in the build
# folder's private 64-bit prefix and passes its exit code through. x86_64 programs run under the
# 64-bit loader, i686 ones under the 32-bit loader through WOW64, as on 64-bit Windows.
# Usage: wine-run.sh <program.exe> [arguments...]
set -uo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 <program.exe> [arguments...]" >&2
    exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../scripts/wine-env.sh
source "$here/../scripts/wine-env.sh"

exe=$(realpath "$1")
shift

# The build folder is the nearest parent holding CMakeCache.txt.
build_dir=$(dirname "$exe")
while [[ $build_dir != / && ! -f $build_dir/CMakeCache.txt ]]; do
    build_dir=$(dirname "$build_dir")
done
if [[ $build_dir == / ]]; then
    build_dir=$(dirname "$exe")
fi

loader=$(kor_wine_loader_for "$exe")
if [[ $loader == "$KOR_WINE_LOADER32" ]] && ! kor_i686_runs; then
    echo "wine-run: $exe is a 32-bit program and this host cannot run 32-bit x86 code" \
        "(wine32:i386 missing, or a kernel without 32-bit compatibility mode)" >&2
    exit 125
fi
kor_wine_setup "$build_dir" || exit 125
"$loader" "$exe" "$@"
