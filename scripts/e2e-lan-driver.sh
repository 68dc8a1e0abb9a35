#!/usr/bin/env bash
# KorSetup.exe under Wine on the offline K7-Z690 profile, whose LAN adapter has no driver, from a
# disc copy that carries LANDRIVER.ZIP (made here around fakesetup.exe). The start-up must unpack
# the archive into the work folder, run the LAN driver's installer from there silently, and then
# start the program again with /SECOND. The second instance is started for real: once the
# installer has run the archive is taken away, so the second start ends on its own ("no LAN
# driver"); whatever still runs at the end is ended by its process id and fails the test.
# Usage: e2e-lan-driver.sh <win64 build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
dir="$build/e2e-lan-driver"
rm -rf "$dir"
mkdir -p "$dir/report" "$dir/zip/LAN"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# shellcheck source=wine-env.sh
source "$src/scripts/wine-env.sh"
kor_wine_exports "$build"
# The work folder of a KorSetup.exe in this prefix (the user's Downloads folder + "KorSetup").
for downloads in "$WINEPREFIX"/drive_c/users/*/[Dd]ownloads; do
    [[ -d $downloads ]] && rm -rf "$downloads/KorSetup" "$downloads/KorSetup_"
done

cp "$build/apps/KorSetup/KorSetup.exe" "$dir/"
cp "$build/tests/fakesetup.exe" "$dir/zip/LAN/"
(cd "$dir/zip" && zip -qr "$dir/LANDRIVER.ZIP" LAN)
# The profile answers the program's message boxes with OK, so the second instance's "LAN Driver
# is NOT ready" box ends it instead of waiting for a person.
{ cat "$src/samples/e2e-profiles/win10-x64-k7-z690-offline-no-lan-driver.ini"; printf '\n[Prompts]\nAnswers=Ok,Ok,Ok,Ok\n'; } >"$dir/profile.ini"
cat >"$dir/KorSetup.ini" <<INI
[Config]
Profile=$(winpath "$dir/profile.ini")
INI
# The sample disc switched to live support, its LAN driver item run from the unpacked archive.
report=$(winpath "$dir/report")
lan_cmd="SilentCmd=LAN\\fakesetup.exe%%/id=lan /report=\"$report\"" awk '
    /^\[/ { lan = ($0 == "[Item_3]") }
    lan && /^(SilentCmd|ZipFile)=/ { if ($0 ~ /^SilentCmd=/) print ENVIRON["lan_cmd"]; next }
    { sub(/^SupportLive=2/, "SupportLive=1"); print }
' "$src/samples/disc/Setup.ini" >"$dir/Setup.ini"
grep -q '^SupportLive=1' "$dir/Setup.ini" || { echo "the sample Setup.ini no longer has SupportLive=2"; exit 1; }

# Processes of this disc copy's program started with /SECOND (Wine shows them by their Windows
# path): "<pid>" per line. Other builds' KorSetup.exe are not ours to look at.
second_instances() {
    local pid cmd want
    want="$(winpath "$dir/KorSetup.exe") /SECOND"
    for pid in $(pgrep -f 'KorSetup\.exe' || true); do
        cmd=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
        [[ $cmd == "$want"* ]] && echo "$pid"
    done
    return 0
}

fail=0
bash "$src/cmake/wine-run.sh" "$dir/KorSetup.exe" /DEBUG >"$dir/first.log" 2>&1 &
first=$!
# The installer's report ends with "end=" once it has run; the archive is then no longer needed.
for _ in $(seq 1 1200); do
    grep -q '^end=' "$dir/report/lan.txt" 2>/dev/null && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
rm -f "$dir/LANDRIVER.ZIP"
waited=0
while kill -0 "$first" 2>/dev/null && ((waited < 600)); do
    sleep 0.1
    waited=$((waited + 1))
done
if kill -0 "$first" 2>/dev/null; then
    echo "the first instance did not end"
    kill "$first" 2>/dev/null || true
    fail=1
fi
out=$(tr -d '\r' <"$dir/first.log")

expect() {
    if ! grep -qF -- "$1" <<<"$out"; then
        echo "missing in the log: $1"
        fail=1
    fi
}
expect "CheckNetworkConnection ... [0]"
expect "Extract LAN Driver"
expect "WM_CORE_STATUS ... [1,0]"
expect "Download verified"
expect "LANDRIVER.ZIP"
expect "WM_CORE_STATUS ... [1,1]"
expect "WM_CORE_STATUS ... [4,0]"
expect "KorSetup.exe /SECOND"
grep -q '^end=' "$dir/report/lan.txt" 2>/dev/null || { echo "the LAN driver's installer did not run"; fail=1; }

# The second instance: started with /SECOND, it ends by itself without the archive.
seen=""
for _ in $(seq 1 50); do
    seen=$(second_instances)
    [[ -n $seen ]] && break
    sleep 0.1
done
if [[ -z $seen ]]; then
    echo "no second instance with /SECOND was seen"
    fail=1
fi
for _ in $(seq 1 600); do
    [[ -z $(second_instances) ]] && break
    sleep 0.1
done
left=$(second_instances)
if [[ -n $left ]]; then
    echo "a second instance still runs; ended: $left"
    for pid in $left; do kill "$pid" 2>/dev/null || true; done
    fail=1
fi
if [[ $fail != 0 ]]; then
    printf '%s\n' "$out" | tail -80
    exit 1
fi
echo "LAN driver unpacked and installed from the disc; the program started again with /SECOND and ended"
