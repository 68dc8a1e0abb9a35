#!/usr/bin/env bash
# Prepares a Debian 12 machine for every build of this tree: installs the Debian packages and
# builds static pugixml, zlib and minizip for both mingw-w64 targets from Debian's source packages.
# Safe to run again: installed packages and existing libraries are left alone.
# Usage (as root): bash scripts/bootstrap.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE="$ROOT/.cache"
SRC_CACHE="$CACHE/src"
ZLIB_VERSION="1:1.2.13.dfsg-1" # the security pocket's newer zlib source is not downloadable

PACKAGES=(
    cmake g++ make pkg-config ninja-build git ca-certificates
    googletest libgtest-dev libgmock-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools
    wine wine64 wine32:i386 xvfb xauth x11-utils imagemagick fonts-liberation nginx-light
    libpugixml-dev libminizip-dev zlib1g-dev libcurl4-openssl-dev libssl-dev
    clang clang-format libclang-rt-14-dev dpkg-dev osslsigncode
    chromium python3 nsis msitools wixl
)

log() { printf '[bootstrap] %s\n' "$*"; }

as_root() {
    if [[ $(id -u) -ne 0 ]]; then
        log "needs root for: $*"
        exit 1
    fi
}

missing_packages() {
    local p
    for p in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$p"
        fi
    done
}

# Source packages need deb-src entries; Debian 12 images ship deb822 files with only "Types: deb".
deb_src_enabled() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}

enable_deb_src() {
    local f=/etc/apt/sources.list.d/debian.sources
    if [[ -f $f ]]; then
        sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$f"
    fi
    if [[ -f /etc/apt/sources.list ]] && ! deb_src_enabled; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/kor-deb-src.list
    fi
}

have_sources() {
    compgen -G "$SRC_CACHE/pugixml-*/src/pugixml.cpp" >/dev/null &&
        compgen -G "$SRC_CACHE/zlib-*/contrib/minizip/unzip.c" >/dev/null
}

# wine32:i386 (the 32-bit loader that runs the i686 build through WOW64) needs the i386 architecture.
i386_enabled() {
    dpkg --print-foreign-architectures | grep -qx i386
}

install_packages() {
    local missing need_update=0
    if ! i386_enabled; then
        as_root "dpkg --add-architecture i386"
        log "adding the i386 architecture"
        dpkg --add-architecture i386
        need_update=1
    fi
    missing=$(missing_packages)
    if ! have_sources && ! deb_src_enabled; then
        as_root "enable deb-src"
        enable_deb_src
        need_update=1
    fi
    if [[ -n $missing ]]; then
        need_update=1
    fi
    if ((need_update)) || ! have_sources; then
        as_root "apt-get update"
        log "apt-get update"
        apt-get update -qq
    fi
    if [[ -n $missing ]]; then
        log "installing: $(echo $missing)"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    fi
}

# apt-get source as root downloads unsandboxed and warns about the _apt user; that is harmless.
fetch_source() {
    local spec=$1 pattern=$2
    if compgen -G "$SRC_CACHE/$pattern" >/dev/null; then
        return
    fi
    mkdir -p "$SRC_CACHE"
    log "fetching source $spec"
    (cd "$SRC_CACHE" && apt-get source --download-only -qq "$spec" 2>&1 |
        grep -v -e 'unsandboxed as root' -e '^W: ' || true)
    local dsc
    dsc=$(ls -t "$SRC_CACHE"/${spec%%=*}_*.dsc 2>/dev/null | head -1)
    if [[ -z $dsc ]]; then
        log "download of $spec failed"
        exit 1
    fi
    (cd "$SRC_CACHE" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
}

# Builds one target's static libraries with the given cross compiler prefix.
build_thirdparty() {
    local arch=$1
    local cc="$arch-w64-mingw32-gcc-posix" cxx="$arch-w64-mingw32-g++-posix" ar="$arch-w64-mingw32-ar"
    local out="$CACHE/mingw/$arch"
    if [[ -f $out/lib/libpugixml.a && -f $out/lib/libz.a && -f $out/lib/libminizip.a &&
        -f $out/include/minizip/unzip.h ]]; then
        log "$arch: static libraries present"
        return
    fi
    local pugi zlib obj
    pugi=$(ls -d "$SRC_CACHE"/pugixml-*/ | head -1)
    zlib=$(ls -d "$SRC_CACHE"/zlib-*/ | head -1)
    obj="$CACHE/obj/$arch"
    rm -rf "$obj" "$out"
    mkdir -p "$obj/pugixml" "$obj/zlib" "$obj/minizip" "$out/lib" "$out/include/minizip"
    log "$arch: building pugixml, zlib, minizip"
    local cflags=(-O2 -g0 -DNDEBUG)

    "$cxx" "${cflags[@]}" -std=c++17 -c "$pugi/src/pugixml.cpp" -o "$obj/pugixml/pugixml.o"
    "$ar" rcs "$out/lib/libpugixml.a" "$obj/pugixml/pugixml.o"
    cp "$pugi/src/pugixml.hpp" "$pugi/src/pugiconfig.hpp" "$out/include/"

    local f pids=()
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        "$cc" "${cflags[@]}" -c "$zlib/$f.c" -o "$obj/zlib/$f.o" &
        pids+=($!)
        if ((${#pids[@]} >= 2)); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    done
    for f in "${pids[@]}"; do wait "$f"; done
    "$ar" rcs "$out/lib/libz.a" "$obj"/zlib/*.o
    cp "$zlib/zlib.h" "$zlib/zconf.h" "$out/include/"

    # Same layout as Debian's libminizip-dev: headers in include/minizip; the build adds that
    # folder to the include path too, so <minizip/unzip.h> and <unzip.h> both work.
    local mz="$zlib/contrib/minizip"
    for f in ioapi iowin32 unzip zip mztools; do
        "$cc" "${cflags[@]}" -I"$zlib" -c "$mz/$f.c" -o "$obj/minizip/$f.o"
    done
    "$ar" rcs "$out/lib/libminizip.a" "$obj"/minizip/*.o
    cp "$mz"/{crypt,ioapi,iowin32,mztools,unzip,zip}.h "$out/include/minizip/"
    rm -rf "$obj"
}

main() {
    local start=$SECONDS
    install_packages
    fetch_source pugixml 'pugixml-*/src/pugixml.cpp'
    fetch_source "zlib=$ZLIB_VERSION" 'zlib-*/contrib/minizip/unzip.c'
    build_thirdparty x86_64
    build_thirdparty i686
    # Under sudo, hand the cache back so later builds as the user can write next to it.
    if [[ -n ${SUDO_USER:-} && $(id -u) -eq 0 ]]; then
        chown -R "$SUDO_USER": "$CACHE" 2>/dev/null || true
    fi
    log "done in $((SECONDS - start)) s"
}

main "$@"
