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
#               sprite, font, text, bitmap, jpegtables, sound, soundstream, adpcm, mp3decoder, shape,
#               shapestore, shapehq, morph)
#   drawing     the graphic surface and the table of pixel routines (graphic, pixelroutines), and
#               the high-quality path's canvas (hqcanvas)
#   raster      the rasterizer, which hands spans to the fills (rasterizer)
#   fills       the gradient and bitmap fills (fills)
#   pixels      what both draw on and with: the canvas, hit map and presenter, spans and twips,
#               fill styles and geometry (canvas, hitmap, framepresenter, span, fillstyle, matrix),
#               and the high-quality path's parts (coverage, composite, stroke, paint, clipmask)
#   platform    the platform's interface headers the engine draws and waits through
#               (platform/include/)
#   base        what every layer may use (movielimits, moviebudget, message)
# The engine reaches the platform only through its interface headers: what the other folders of
# platform/ hold (screen/: the shared screen model; memory/ and sdl/: the back ends) is for the
# back ends, hosts and tests, and the interface headers include none of it. Of the engine's
# sources only the window adapter (windowbinding, flashwindow) may see a window-system header
# (pmtypes.h, pmwin.h, dive.h), directly or through other headers.
#
#   scripts/layers.sh          the graph, then "layers: no upward include" or the faults
#   scripts/layers.sh --quiet  the faults only
set -euo pipefail
cd "$(dirname "$0")/.."

quiet=0
[ "${1:-}" = "--quiet" ] && quiet=1

declare -A rank=([interface]=8 [reader]=7 [timeline]=6 [drawing]=5 [raster]=4 [fills]=3
    [pixels]=2 [platform]=1 [base]=0 [backend]=1)
declare -A layerOf=(
    [avm]=timeline [avm_core]=timeline [avm_builtins]=timeline
    [flash]=interface [flashmovie]=interface [inspect]=interface
    [flashwindow]=interface [windowbinding]=interface
    [script]=reader [bytereader]=reader [tagcode]=reader
    [program]=timeline [action]=timeline [character]=timeline [displaylist]=timeline
    [button]=timeline [sprite]=timeline [font]=timeline [text]=timeline [bitmap]=timeline
    [jpegtables]=timeline [sound]=timeline [adpcm]=timeline [mp3decoder]=timeline
    [soundstream]=timeline
    [shape]=timeline [shapestore]=timeline
    [graphic]=drawing [pixelroutines]=drawing [rasterizer]=raster [fills]=fills
    [canvas]=pixels [hitmap]=pixels [framepresenter]=pixels [span]=pixels [fillstyle]=pixels
    [matrix]=pixels
    [hqcanvas]=drawing [coverage]=pixels [composite]=pixels [stroke]=pixels [paint]=pixels
    [clipmask]=pixels [shapehq]=timeline [morph]=timeline
    [movielimits]=base [moviebudget]=base [message]=base
)
windowHeaders=" pmtypes.h pmwin.h dive.h "
windowUnits=" windowbinding flashwindow "

# The layer of a file of lib/ or platform/, or nothing when it has none.
layer() {
    local path=$1 name stem
    name=${path##*/}
    stem=${name%.*}
    case $path in
        platform/include/*) echo platform; return ;;
        platform/*) echo backend; return ;;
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
platformDirs=(platform/include platform/screen platform/memory platform/sdl)
declare -A includes  # file -> the files of lib/ and platform/ it includes
for src in "${sources[@]}"; do
    from=$(layer "$src")
    if [ -z "$from" ]; then
        fault "$src has no layer (add it to the table in scripts/layers.sh)"
        continue
    fi
    while IFS= read -r header; do
        target=""
        for dir in "${src%/*}" lib "${platformDirs[@]}"; do
            if [ -e "$dir/$header" ]; then
                target="$dir/$header"
                break
            fi
        done
        if [ -z "$target" ]; then
            fault "$src includes \"$header\", which is neither in lib/ nor in platform/"
            continue
        fi
        includes[$src]+=" $target"
        to=$(layer "$target")
        [ -z "$to" ] && continue  # reported as a source of its own
        mark=""
        if [ "$to" = backend ] && [ "$from" != backend ]; then
            mark="  BACK END"
            fault "$src includes $target, which belongs to the back ends"
        elif [ "$from" != backend ] && [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
            mark="  UPWARD"
            fault "$src ($from) includes $target ($to)"
        fi
        [ $quiet -eq 0 ] && printf '%-9s %-26s -> %-9s %s%s\n' "$from" "$src" "$to" "$target" "$mark"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src")
done

# The engine's sources that see a window-system header, through any chain of includes.
declare -A seesWindow
for src in "${sources[@]}"; do
    case $src in platform/*) [[ $windowHeaders == *" ${src##*/} "* ]] && seesWindow[$src]=1 ;; esac
done
changed=1
while [ $changed -eq 1 ]; do
    changed=0
    for src in "${sources[@]}"; do
        [ -n "${seesWindow[$src]:-}" ] && continue
        for target in ${includes[$src]:-}; do
            if [ -n "${seesWindow[$target]:-}" ]; then
                seesWindow[$src]=1
                changed=1
                break
            fi
        done
    done
done
windowSources=()
for src in "${sources[@]}"; do
    case $src in lib/*.cpp) ;; *) continue ;; esac
    [ -n "${seesWindow[$src]:-}" ] || continue
    windowSources+=("$src")
    stem=${src##*/}
    stem=${stem%.*}
    [[ $windowUnits == *" $stem "* ]] || fault "$src sees a window-system header; only the window adapter may"
done
[ $quiet -eq 0 ] && echo "window system: seen by ${#windowSources[@]} engine source(s): ${windowSources[*]}"

if [ $faults -ne 0 ]; then
    echo "layers: $faults fault(s)" >&2
    exit 1
fi
echo "layers: no upward include"
