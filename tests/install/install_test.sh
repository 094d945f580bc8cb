#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and builds tiny C hosts against it: flash.h
# compiled alone as C99 and as C++, a host built with pkg-config, and one built through the CMake
# package with the shared and with the static library. Each host must run and print "ok".
#   install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
cc=${CC:-cc}
cxx=${CXX:-c++}

# The header on its own.
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -x c "$prefix/include/flash.h"
"$cxx" -std=c++11 -pedantic -Wall -Wextra -Werror -fsyntax-only -x c++ "$prefix/include/flash.h"

# pkg-config, the shared library.
libdir=$(dirname "$(find "$prefix" -name swfengine.pc)")
export PKG_CONFIG_PATH=$libdir
flags=$(pkg-config --cflags --libs swfengine)
case "$flags" in *-ffp-contract*) echo "pkg-config passes the engine's own flags: $flags" >&2; exit 1 ;; esac
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Werror "$here/host.c" -o "$work/host_pc" $flags -Wl,-rpath,"$(dirname "$libdir")"
out=$("$work/host_pc")
[ "$out" = ok ] || { echo "host_pc: $out" >&2; exit 1; }

# The CMake package, both libraries.
cmake -S "$here" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    > "$work/host-configure.log"
cmake --build "$work/host" > "$work/host-build.log"
for host in host_shared host_static; do
    out=$("$work/host/$host")
    [ "$out" = ok ] || { echo "$host: $out" >&2; exit 1; }
done
# The CMake targets carry no engine-only compile flag either.
if grep -q "ffp-contract" "$prefix"/lib*/cmake/swfengine/*.cmake; then
    echo "the CMake package passes -ffp-contract" >&2
    exit 1
fi
echo "installed tree: headers, libraries, pkg-config and CMake package work"
