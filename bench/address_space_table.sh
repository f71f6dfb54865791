#!/bin/sh
# Both converters under address-space limits. For each limit from FIRST to LAST MB in STEP MB,
# Morvane and Morvane-legacy convert a large model made here (text to text and text to binary)
# under `prlimit --as`. Every run must end 0 with the output of a run without a limit, or 3
# with an error line that names memory and nothing written (the output there before kept, no
# temporary file left); never by a signal. Prints the table condensed into ranges of limits
# with the same outcome, and ends 1 when a run breaks that.
#   bench/address_space_table.sh PROGRAMS [FIRST LAST STEP]
# PROGRAMS is the folder holding both converters; the limits default to 100 MB to 1.5 GB in
# 10 MB steps. The environment is the caller's (LP_NUM_THREADS included); JOBS runs that many
# rows side by side (default 1). For instance
#   bench/address_space_table.sh build/release
#   LP_NUM_THREADS=0 JOBS=4 bench/address_space_table.sh /path/to/other/build 200 300 2
set -eu

# One row, run by the table below in the table's folder: ROW LIMIT CONVERTER MODE.
if [ "${1:-}" = "--row" ]; then
    limit=$2 converter=$3 mode=$4
    work="row.$limit.$converter.$mode"
    mkdir "$work"
    # The shell's own note of a run ended by a signal goes with the row, not to the terminal.
    exec 2> "$work/shell.log"
    out="$work/out"
    printf 'an earlier output\n' > "$out"
    set +e
    (cd "$converter" && prlimit --as=$((limit * 1048576)) "./$converter" "$mode" big.txt "../$out") \
        > "$work/log" 2>&1
    code=$?
    set -e
    # The first line that says what failed: the converter's errors begin "Unable to".
    line=$(grep -m 1 'Unable to' "$work/log" | tr -d '\r' | sed 's/[0-9][0-9]*/N/g' || true)
    left=$(ls "$work" | grep -c '\.tmp$' || true)
    if [ "$code" -eq 0 ]; then
        if cmp -s "$out" "$converter.$mode.ref"; then outcome="0"; else outcome="BROKEN: 0, another output"; fi
    elif [ "$code" -eq 3 ]; then
        if [ -z "$line" ]; then outcome="BROKEN: 3 without an error line"
        elif ! grep -q 'an earlier output' "$out" || [ "$left" -ne 0 ]; then outcome="BROKEN: 3, written: $line"
        elif ! echo "$line" | grep -q 'out of memory'; then outcome="BROKEN: 3, memory not named: $line"
        else outcome="3, $line"; fi
    elif [ "$code" -gt 128 ]; then
        outcome="BROKEN: signal $((code - 128))${line:+, after: $line}"
    else
        outcome="BROKEN: exit $code${line:+, $line}"
    fi
    printf '%s\t%s\t%s\t%s\n' "$converter" "$mode" "$limit" "$outcome" > "$work/outcome"
    exit 0
fi

if [ $# -ne 1 ] && [ $# -ne 4 ]; then
    echo "usage: $0 PROGRAMS [FIRST LAST STEP]" >&2
    exit 2
fi
programs=$(cd "$1" && pwd)
first=${2:-100} last=${3:-1500} step=${4:-10}
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
table=$(mktemp -d)
trap 'rm -rf "$table"' EXIT
cd "$table"

# A textured model of one mesh: 40,000 vertices (position, texture coordinates, normal) on a
# random cloud and 40,000 triangles over them, 4 MB of text: its arrays are read and written
# in pieces on several threads.
awk -v n=40000 -v t=40000 'BEGIN {
    srand(7)
    printf "#!TXT#MODEL#\r\nMODEL \"large\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\n"
    printf "MATERIAL_LIST\r\n  MATERIAL 0 \"skin\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n"
    printf "      FILE_NAME \"skin.tga\"\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n"
    printf "MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\n"
    printf "MESH \"cloud\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS %d\r\n", n
    for (v = 0; v < n; ++v)
        printf "%.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g\r\n", rand() * 200 - 100, rand() * 200 - 100,
               rand() * 200 - 100, rand(), rand(), rand() * 2 - 1, rand() * 2 - 1, rand() * 2 - 1
    printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\n"
    printf "COUNT %d\r\n", 3 * t
    for (i = 0; i < 3 * t; ++i) printf "%d ", int(rand() * n)
    printf "\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"cloud\"\r\nEND_OF_MODEL\r\n"
}' > big.txt
# A 2 x 2 grey image, uncompressed true colour.
printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0\177\177\177\177\177\177\177\177\177\177\177\177' > skin.tga

# Each converter in a folder of what it needs; the outputs of runs without a limit.
mkdir Morvane Morvane-legacy
cp -r "$examples/shaders" Morvane/
cp -r "$examples/legacy/share" Morvane-legacy/
for converter in Morvane Morvane-legacy; do
    cp "$programs/$converter" big.txt skin.tga "$converter/"
    for mode in tt tb; do
        if ! (cd "$converter" && "./$converter" "$mode" big.txt "../$converter.$mode.ref") > ref.log 2>&1; then
            echo "$converter $mode fails without a limit:" >&2
            tail -5 ref.log >&2
            exit 2
        fi
    done
done

for converter in Morvane Morvane-legacy; do
    for mode in tt tb; do
        limit=$first
        while [ "$limit" -le "$last" ]; do
            echo "$limit $converter $mode"
            limit=$((limit + step))
        done
    done
done | xargs -P "${JOBS:-1}" -n 3 "$script" --row

# Condensed: consecutive limits of one converter and mode with the same outcome.
cat row.*/outcome | sort -t "$(printf '\t')" -k1,1 -k2,2r -k3,3n | awk -F '\t' '
    function flush() {
        if (from == "") return
        printf "  %s MB: %s\n", from == to ? from : from "-" to, what
    }
    $1 != converter || $2 != mode {
        flush(); from = ""
        converter = $1; mode = $2
        printf "%s %s\n", converter, mode
    }
    from != "" && $4 == what { to = $3; next }
    { flush(); from = $3; to = $3; what = $4 }
    END { flush() }'
echo "LP_NUM_THREADS: ${LP_NUM_THREADS-(not set)}"
if grep -q 'BROKEN' row.*/outcome; then
    echo "$(grep -l 'BROKEN' row.*/outcome | wc -l) of $(ls row.*/outcome | wc -l) runs broke the promise"
    exit 1
fi
echo "all $(ls row.*/outcome | wc -l) runs kept the promise"
