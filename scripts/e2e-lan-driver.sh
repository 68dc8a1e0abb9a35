#!/usr/bin/env bash
# KorSetup.exe under Wine on the offline K7-Z690 profile, whose LAN adapter has no driver, from a
# disc copy (it has a Drivers folder) that carries LANDRIVER.ZIP (made here around fakesetup.exe).
# The start-up must unpack the archive into the work folder, run the LAN
# driver's installer from there silently (its ledger records each start), and start the program
# again with /SECOND. The installer brings no driver, so the restarted instance must not install
# again: it opens its main window offline. The test proves each step: the installer's ledger has
# one start and its end, the second instance stays open until a start with /UNINSTALL asks it to
# close, and then ends; whatever still runs at the
# end is ended by its process id and fails the test.
# Usage: e2e-lan-driver.sh <win64 build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
dir="$build/e2e-lan-driver"
rm -rf "$dir"
mkdir -p "$dir/report" "$dir/zip/LAN" "$dir/Drivers"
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
# The profile answers the program's message boxes with OK (the restarted instance's note that it
# runs offline among them).
{ cat "$src/samples/e2e-profiles/win10-x64-k7-z690-offline-no-lan-driver.ini"; printf '\n[Prompts]\nAnswers=Ok,Ok,Ok,Ok\n'; } >"$dir/profile.ini"
cat >"$dir/KorSetup.ini" <<INI
[Config]
Profile=$(winpath "$dir/profile.ini")
INI
# The sample disc switched to live support. Its LAN driver item keeps its ZipFile, so the start-up
# runs the installer from where it unpacked the archive (the work folder's "LAN Driver" folder).
report=$(winpath "$dir/report")
ledger=$(winpath "$dir/report/ledger.txt")
lan_cmd="SilentCmd=LAN\\fakesetup.exe%%/id=lan /sleep=3000 /report=\"$report\" /ledger=\"$ledger\"" awk '
    /^\[/ { lan = ($0 == "[Item_3]") }
    lan && /^SilentCmd=/ { print ENVIRON["lan_cmd"]; next }
    { sub(/^SupportLive=2/, "SupportLive=1"); print }
' "$src/samples/disc/Setup.ini" >"$dir/Setup.ini"
grep -q '^SupportLive=1' "$dir/Setup.ini" || { echo "the sample Setup.ini no longer has SupportLive=2"; exit 1; }
awk '/^\[Item_3\]/{i=1;next} /^\[/{i=0} i && /^ZipFile=/{f=1} END{exit !f}' "$dir/Setup.ini" ||
    { echo "the sample's LAN driver item has no ZipFile any more"; exit 1; }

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

# The second instance: it waits for the first to end, finds the network still down and, the
# driver having been installed once already, opens its window offline instead of installing. It
# runs on until a start with /UNINSTALL asks its window to close; an instance that gave up (the
# guard, a start-up failure) would have ended by itself.
seen=""
for _ in $(seq 1 100); do
    seen=$(second_instances)
    [[ -n $seen ]] && break
    sleep 0.1
done
if [[ -z $seen ]]; then
    echo "no second instance with /SECOND was seen"
    fail=1
fi
sleep 30
if [[ -z $(second_instances) ]]; then
    echo "the second instance ended by itself instead of opening its window"
    fail=1
fi
# The installer ran exactly once, to its end, in the first instance.
ledger_text=$(tr -d '\r' <"$dir/report/ledger.txt" 2>/dev/null || true)
if [[ $ledger_text != $'start lan\nend lan 0' ]]; then
    echo "the LAN driver's installer did not run exactly once; its ledger:"
    printf '%s\n' "$ledger_text"
    fail=1
fi
(cd "$dir" && "$WINELOADER" KorSetup.exe /UNINSTALL >/dev/null 2>&1) || true
for _ in $(seq 1 300); do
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
echo "LAN driver unpacked and installed once from the disc; the program started again with /SECOND," \
    "stayed open offline and closed on request"
