#!/usr/bin/env bash
# KorSetup.exe under Wine against the sample mirror served by nginx: a copy of the program beside
# the sample disc's Setup.ini (switched to live support), with settings that name the online
# K7-Z690 profile and the mirror as every server. The start-up initialisation must fetch the
# board's configuration, CD resources and live-update catalogue and end with "show the window".
# Usage: e2e-online-init.sh <win64 build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
url=$(cat "$build/nginx-wine/url")
dir="$build/e2e-online"
rm -rf "$dir"
mkdir -p "$dir"
cp "$build/apps/KorSetup/KorSetup.exe" "$dir/"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cat > "$dir/KorSetup.ini" <<INI
[Config]
Profile=$(winpath "$src/samples/e2e-profiles/win10-x64-k7-z690-online.ini")

[Servers]
DownloadMirror=$url/files
ConfigServer=$url
SupportSite=$url
INI
sed 's/^SupportLive=2/SupportLive=1/' "$src/samples/disc/Setup.ini" > "$dir/Setup.ini"
out=$(bash "$src/cmake/wine-run-window.sh" "$dir/KorSetup.exe" /DEBUG 2>&1 | tr -d '\r')
fail=0
expect() {
    if ! grep -qF -- "$1" <<<"$out"; then
        echo "missing in the log: $1"
        fail=1
    fi
}
expect "UseURLDownloadToFile $url/downloadsite/setup/Browser.xml"
expect "UseURLDownloadToFile $url/downloadsite/setup/K7-Z690/Setup.ini"
expect "UseURLDownloadToFile $url/downloadsite/setup/K7-Z690/CDRes.zip"
expect "Extract CD Resource to disk"
expect "UseURLDownloadToFile $url/support/LiveUpdate.asp?Model=K7-Z690"
expect "WM_CORE_STATUS ... [4,1]"
[[ -f $dir/CDResource/Readme.txt ]] || { echo "the CD resources were not unpacked"; fail=1; }
if [[ $fail != 0 ]]; then
    printf '%s\n' "$out" | tail -80
    exit 1
fi
echo "online initialisation: configuration, CD resources and catalogue fetched, window shown"
