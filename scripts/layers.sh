#!/usr/bin/env bash
# Prints the include graph of the engine (lib/) and the platform stand-in (platform/), one line per
# quoted include, with the layer of each end, and fails when an include runs upward.
#
# Layers, from the top down; a file may include its own layer and any layer below it:
#   interface   the engine interface, the movie handle and the window adapter (flash, flashmovie,
#               inspect, flashwindow, windowbinding)
#   reader      the movie reader, its byte reader, its tag readers and the tag codes (script,
#               script_*, bytereader, tagcode)
#   timeline    the timeline and the characters (program, action, character, displaylist, button,
#               sprite, font, text, bitmap, jpegtables, sound, adpcm, mp3decoder, shape,
#               shapestore, shapehq, morph)
#   drawing     the graphic surface, its canvas, hit map and presenter, the rasterizer, the
#               fills and the geometry they draw with (graphic, canvas, hitmap, framepresenter,
#               rasterizer, fills, fillstyle, matrix) and the high-quality path's (coverage,
#               composite, stroke, paint, clipmask, hqcanvas)
#   platform    the platform interface headers the engine draws and waits through (platform/)
#   base        what every layer may use (movielimits, moviebudget, message)
# The engine reaches the platform only through its interface headers: the back-end headers
# (memscreen, sdlscreen, virtualscreen, region) are for hosts and tests.
#
#   scripts/layers.sh          the graph, then "layers: no upward include" or the faults
#   scripts/layers.sh --quiet  the faults only
set -euo pipefail
cd "$(dirname "$0")/.."

quiet=0
[ "${1:-}" = "--quiet" ] && quiet=1

declare -A rank=([interface]=5 [reader]=4 [timeline]=3 [drawing]=2 [platform]=1 [base]=0)
declare -A layerOf=(
    [flash]=interface [flashmovie]=interface [inspect]=interface
    [flashwindow]=interface [windowbinding]=interface
    [script]=reader [bytereader]=reader [tagcode]=reader
    [program]=timeline [action]=timeline [character]=timeline [displaylist]=timeline
    [button]=timeline [sprite]=timeline [font]=timeline [text]=timeline [bitmap]=timeline
    [jpegtables]=timeline [sound]=timeline [adpcm]=timeline [mp3decoder]=timeline
    [shape]=timeline [shapestore]=timeline
    [graphic]=drawing [rasterizer]=drawing [fills]=drawing [fillstyle]=drawing [matrix]=drawing
    [canvas]=drawing [hitmap]=drawing [framepresenter]=drawing
    [coverage]=drawing [composite]=drawing [stroke]=drawing [paint]=drawing [clipmask]=drawing
    [hqcanvas]=drawing [shapehq]=timeline [morph]=timeline
    [movielimits]=base [moviebudget]=base [message]=base
)
backends=" memscreen.h sdlscreen.h virtualscreen.h region.h "

# The layer of a file of lib/ or platform/, or nothing when it has none.
layer() {
    local path=$1 name stem
    name=${path##*/}
    stem=${name%.*}
    case $path in
        platform/*) echo platform; return ;;
    esac
    case $stem in
        script_*) echo reader; return ;;
    esac
    echo "${layerOf[$stem]:-}"
}

faults=0
fault() {
    echo "layers: $*" >&2
    faults=$((faults + 1))
}

mapfile -t sources < <(git ls-files 'lib/*.h' 'lib/*.cpp' 'platform/*.h' 'platform/*.cpp')
for src in "${sources[@]}"; do
    from=$(layer "$src")
    if [ -z "$from" ]; then
        fault "$src has no layer (add it to the table in scripts/layers.sh)"
        continue
    fi
    while IFS= read -r header; do
        if [ -e "${src%/*}/$header" ]; then
            target="${src%/*}/$header"
        elif [ -e "lib/$header" ]; then
            target="lib/$header"
        elif [ -e "platform/$header" ]; then
            target="platform/$header"
        else
            fault "$src includes \"$header\", which is neither in lib/ nor in platform/"
            continue
        fi
        to=$(layer "$target")
        [ -z "$to" ] && continue  # reported as a source of its own
        mark=""
        if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
            mark="  UPWARD"
            fault "$src ($from) includes $target ($to)"
        elif [ "${src%%/*}" = lib ] && [[ $backends == *" $header "* ]]; then
            mark="  BACK END"
            fault "$src includes the back-end header $target"
        fi
        [ $quiet -eq 0 ] && printf '%-9s %-26s -> %-9s %s%s\n' "$from" "$src" "$to" "$target" "$mark"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src")
done

if [ $faults -ne 0 ]; then
    echo "layers: $faults fault(s)" >&2
    exit 1
fi
echo "layers: no upward include"
