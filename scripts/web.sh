#!/usr/bin/env bash
# Builds the web player into build-web/: the engine compiled to WebAssembly with Debian's emscripten
# (web/swfplayer.wasm) and the page script around it (web/swfplayer.js). The libraries the engine
# links (zlib, liblzma, libjpeg, libmpg123) are built for WebAssembly from Debian's source packages
# of the versions the native build uses, once, and kept in build-web/deps/.
#
#   scripts/web.sh            build (installs what it needs first)
#   scripts/web.sh --serve    build, write the demo pages and serve them on a local port
#   scripts/web.sh --test     build and run the browser tests (headless Chromium)
#
# Environment: SWF_WEB_PORT (default 8031) for --serve, SWF_WEB_DIR (default build-web) for the
# build folder.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
out=${SWF_WEB_DIR:-build-web}
mode=build
case "${1:-}" in
--serve) mode=serve ;;
--test) mode=test ;;
"" | --build) ;;
-h | --help)
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
*)
    echo "web.sh: unknown argument '$1' (try --help)" >&2
    exit 2
    ;;
esac

# The packages: the compiler and the tools that unpack Debian's sources, the browser and the
# DevTools client of the tests. The native build's own list comes first (swfdemo writes the demo
# movie, swfrender the reference pictures).
SWF_SETUP_EXTRA="emscripten binaryen node-acorn dpkg-dev chromium python3-websocket ${SWF_SETUP_EXTRA:-}" \
    scripts/setup.sh

# Debian's node modules (acorn, which emscripten's optimiser needs) are not on the search path of
# every node build.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Temporary files of emcc inside the build folder, not in /tmp.
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

deps=$out/deps
prefix=$deps/prefix
mkdir -p "$deps/src" "$prefix"

# The source of one Debian package at the version of the installed development package, unpacked
# once into deps/src/NAME-VERSION. The deb-src entries are added for apt's own sources file the
# first time they are needed.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/swfplayer-src.sources
    if apt-get source --print-uris zlib >/dev/null 2>&1; then return; fi
    if [ ! -f "$list" ]; then
        local sudo_cmd=()
        [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
        # The same mirrors and suites as the binary entries, for sources.
        local tmp
        tmp=$(mktemp)
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            [ "$f" = "$list" ] && continue
            grep -q '^Types:.*\bdeb\b' "$f" || continue
            sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
            echo >>"$tmp"
        done
        if [ -f /etc/apt/sources.list ]; then
            grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
            [ -s "$tmp.list" ] && "${sudo_cmd[@]}" cp "$tmp.list" /etc/apt/sources.list.d/swfplayer-src.list
            rm -f "$tmp.list"
        fi
        [ -s "$tmp" ] && "${sudo_cmd[@]}" cp "$tmp" "$list"
        rm -f "$tmp"
        "${sudo_cmd[@]}" apt-get update -qq
    fi
}

# The source version to fetch for an installed development package: its own source version, or,
# when the mirror no longer has that one (a security update replaced it), the newest Debian
# revision of the same upstream version.
source_version() {
    local dev=$1 src=$2 want upstream
    want=$(dpkg-query -W -f='${source:Version}' "$dev")
    ensure_deb_src
    local have
    have=$(apt-cache showsrc "$src" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
    if grep -qxF "$want" <<<"$have"; then
        echo "$want"
        return
    fi
    upstream=${want%-*}
    local pick
    pick=$(grep -F "$upstream-" <<<"$have" | sort -V | tail -n 1 || true)
    if [ -z "$pick" ]; then
        echo "web: no source of $src $upstream on the mirror" >&2
        return 1
    fi
    echo "web: $src $want is not on the mirror; using $pick (same upstream version)" >&2
    echo "$pick"
}

# source_of DEV_PACKAGE SOURCE_PACKAGE -> prints the folder the source is unpacked in
source_of() {
    local dev=$1 src=$2 version dir
    version=$(dpkg-query -W -f='${source:Version}' "$dev")
    dir=$deps/src/$src-${version//:/_}
    if [ ! -f "$dir/.unpacked" ]; then
        local fetch
        fetch=$(source_version "$dev" "$src")
        rm -rf "$dir" "$deps/src/fetch-$src"
        mkdir -p "$deps/src/fetch-$src"
        if ! (cd "$deps/src/fetch-$src" && apt-get source -qq "$src=$fetch") >"$deps/src/$src.log" 2>&1; then
            # The mirror may lack an upstream signature (.asc) that apt-get source insists on:
            # fetch the other files, each checked against the hash the signed index gives, and
            # unpack them with dpkg-source.
            rm -rf "$deps/src/fetch-$src" && mkdir -p "$deps/src/fetch-$src"
            if ! (
                cd "$deps/src/fetch-$src" &&
                    apt-get source --print-uris -qq "$src=$fetch" | grep "^'" |
                    while read -r url file _size hash; do
                        case $file in *.asc) continue ;; esac
                        /usr/lib/apt/apt-helper download-file "${url//\'/}" "$file" "$hash"
                    done &&
                    dpkg-source --no-check -x ./*.dsc
            ) >>"$deps/src/$src.log" 2>&1; then
                cat "$deps/src/$src.log" >&2
                return 1
            fi
        fi
        local unpacked
        unpacked=$(find "$deps/src/fetch-$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        [ -n "$unpacked" ] || { echo "web: apt-get source $src=$fetch gave no folder" >&2; return 1; }
        mv "$unpacked" "$dir"
        rm -rf "$deps/src/fetch-$src"
        echo "$fetch" >"$dir/.unpacked"
    fi
    echo "$dir"
}

# Each library is built once per source version; its stamp names the version.
built() { [ -f "$prefix/.built-$1" ]; }
mark_built() { touch "$prefix/.built-$1"; }

# Runs a library's build with its output in deps/NAME.log, shown (the end of it) on failure.
logged() {
    local name=$1
    shift
    if ! ("$@") >"$deps/$name.log" 2>&1; then
        tail -n 40 "$deps/$name.log" >&2
        echo "web: building $name failed (all of it in $deps/$name.log)" >&2
        exit 1
    fi
}

make_zlib() {
    cd "$1" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" &&
        emmake make -j"$jobs" libz.a && emmake make install
}

build_zlib() {
    local s
    s=$(source_of zlib1g-dev zlib)
    local tag
    tag=zlib-$(basename "$s")
    built "$tag" && return
    echo "web: building zlib for WebAssembly ($(basename "$s"))"
    local b=$deps/build/zlib
    rm -rf "$b" && mkdir -p "$b" && cp -a "$s/." "$b/"
    logged zlib make_zlib "$b"
    mark_built "$tag"
}

# Only the raw LZMA decoder the ZWS movies need.
make_lzma() {
    cd "$1" && CFLAGS="-O2" emconfigure "$2/configure" --prefix="$prefix" \
        --host=wasm32-unknown-emscripten --disable-shared --enable-static --disable-threads \
        --disable-encoders --enable-decoders=lzma1 --enable-checks=crc32 --enable-small \
        --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
        --disable-scripts --disable-doc --disable-nls &&
        emmake make -j"$jobs" -C src/liblzma && emmake make -C src/liblzma install
}

build_lzma() {
    local s
    s=$(source_of liblzma-dev xz-utils)
    local tag
    tag=lzma-$(basename "$s")
    built "$tag" && return
    echo "web: building liblzma for WebAssembly ($(basename "$s"))"
    local b=$deps/build/xz
    rm -rf "$b" && mkdir -p "$b"
    logged lzma make_lzma "$b" "$s"
    mark_built "$tag"
}

# The 62 interface without SIMD. CMake's type-size probe misreads emscripten's output, so
# wasm32's sizes are given.
make_jpeg() {
    emcmake cmake -S "$2" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_ARITH_ENC=OFF -DSIZE_T=4 \
        -DUNSIGNED_LONG=4 &&
        cmake --build "$1" -j"$jobs" --target jpeg-static &&
        mkdir -p "$prefix/include" "$prefix/lib" &&
        cp "$1/libjpeg.a" "$prefix/lib/" &&
        cp "$1/jconfig.h" "$2/jpeglib.h" "$2/jmorecfg.h" "$2/jerror.h" "$prefix/include/"
}

build_jpeg() {
    local s
    s=$(source_of libjpeg62-turbo-dev libjpeg-turbo)
    local tag
    tag=jpeg-$(basename "$s")
    built "$tag" && return
    echo "web: building libjpeg for WebAssembly ($(basename "$s"))"
    local b=$deps/build/jpeg
    rm -rf "$b"
    logged jpeg make_jpeg "$b" "$s"
    mark_built "$tag"
}

# The decoder alone, in portable C: layer III only (what movies hold), fed from memory.
make_mpg123() {
    cd "$1" && CFLAGS="-O2" emconfigure "$2/configure" --prefix="$prefix" \
        --host=wasm32-unknown-none --disable-shared --enable-static --disable-components \
        --enable-libmpg123 --with-cpu=generic_fpu --disable-layer1 --disable-layer2 \
        --disable-id3v2 --disable-icy --disable-largefile --with-seektable=0 \
        --disable-lfs-alias --disable-modules &&
        emmake make -j"$jobs" && emmake make install
}

build_mpg123() {
    local s
    s=$(source_of libmpg123-dev mpg123)
    local tag
    tag=mpg123-$(basename "$s")
    built "$tag" && return
    echo "web: building libmpg123 for WebAssembly ($(basename "$s"))"
    local b=$deps/build/mpg123
    rm -rf "$b" && mkdir -p "$b"
    logged mpg123 make_mpg123 "$b" "$s"
    mark_built "$tag"
}

build_zlib
build_lzma
build_jpeg
build_mpg123
echo "web: libraries in $prefix"

# The engine and the page script. What an earlier build left goes first, so that a failed build
# leaves no player for the tests to find.
rm -f "$out/www/swfplayer.js" "$out/www/swfplayer.wasm"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
emcmake cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DSWF_SDL=OFF -DSWF_BUILD_TESTS=OFF -DSWF_BUILD_BENCH=OFF >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/engine" -j"$jobs"
mkdir -p "$out/www"
cp "$out/engine/web/swfplayer.js" "$out/engine/web/swfplayer.wasm" "$out/www/"
echo "web: $out/www/swfplayer.js and swfplayer.wasm"

# The demo pages: the project's pages, the demo movie and the test movies, written by the native
# build's swfdemo and swf_webmovies.
stage_pages() {
    local native=${SWF_NATIVE_DIR:-build}
    if [ ! -f "$native/build.ninja" ]; then
        mkdir -p "$native"
        cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$native/configure.log" 2>&1 ||
            { cat "$native/configure.log" >&2; exit 1; }
    fi
    cmake --build "$native" -j"$jobs" --target swfdemo swf_webmovies >/dev/null
    cp web/pages/*.html "$out/www/"
    "$native/tools/swfdemo" "$out/www/demo.swf"
    "$native/tests/swf_webmovies" "$out/www"
}

case $mode in
serve)
    stage_pages
    port=${SWF_WEB_PORT:-8031}
    echo "web: serving $out/www on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$out/www" "$port"
    ;;
test)
    native=${SWF_NATIVE_DIR:-build}
    if [ ! -f "$native/build.ninja" ]; then scripts/build.sh "$native" >/dev/null; fi
    cmake --build "$native" -j"$jobs" >/dev/null
    SWF_WEB_DIR=$out ctest --test-dir "$native" -L web --output-on-failure
    ;;
esac
