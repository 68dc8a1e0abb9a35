#!/usr/bin/env bash
# Cross-compiling emulator for the win64 build: runs a Windows program under the 64-bit Wine
# loader in the build folder's private prefix and passes its exit code through.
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

kor_wine_setup "$build_dir" || exit 125
"$WINELOADER" "$exe" "$@"
