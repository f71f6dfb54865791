#!/bin/sh
# Both converters under one of the process's memory limits. For each limit given, Morvane and
# Morvane-legacy convert a large model made here (text to text and text to binary) under
# `prlimit --KIND`. Every run must end 0 with the output of a run without a limit, or 3 with an
# error line that names memory (or the stack) and nothing written (the output there before
# kept, no temporary file left); never by a signal. Prints the table condensed into ranges of
# limits with the same outcome, and ends 1 when a run breaks that.
#   bench/limit_table.sh PROGRAMS KIND [LIMIT...]
# PROGRAMS is the folder holding both converters; KIND is as (address space), data or stack;
# each LIMIT is a number of KB or MB (64K, 250M). Without limits: for as, 100 MB to 1.5 GB in
# 10 MB steps; for data, 16 MB to 128 MB in 8 MB steps, then up to 1 GB; for stack, 64 KB to
# 8 MB. THREADS lists the settings of LP_NUM_THREADS to run each limit with ("unset" for none;
# by default the caller's environment alone); JOBS runs that many rows side by side (default
# 1). For instance
#   bench/limit_table.sh build/release as
#   THREADS="unset 0 4" JOBS=4 bench/limit_table.sh build/release data 48M 56M 64M
set -eu

# One row, run by the table below in the table's folder: ROW KIND LIMIT THREADS CONVERTER MODE.
if [ "${1:-}" = "--row" ]; then
    kind=$2 limit=$3 threads=$4 converter=$5 mode=$6
    case $threads in
        keep) ;;
        unset) unset LP_NUM_THREADS ;;
        *) LP_NUM_THREADS=$threads; export LP_NUM_THREADS ;;
    esac
    case $limit in
        *K) bytes=$((${limit%K} * 1024)) ;;
        *M) bytes=$((${limit%M} * 1048576)) ;;
    esac
    work="row.$limit.$threads.$converter.$mode"
    mkdir "$work"
    # The shell's own note of a run ended by a signal goes with the row, not to the terminal.
    exec 2> "$work/shell.log"
    out="$work/out"
    printf 'an earlier output\n' > "$out"
    set +e
    (cd "$converter" && prlimit --$kind=$bytes "./$converter" "$mode" big.txt "../$out") > "$work/log" 2>&1
    code=$?
    set -e
    # The first line that says what failed: the converter's errors begin "Unable to".
    line=$(grep -a -m 1 'Unable to' "$work/log" | tr -d '\r' | sed 's/[0-9][0-9]*/N/g' || true)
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
    if [ "$threads" = keep ]; then threads=${LP_NUM_THREADS-unset}; fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$converter" "$mode" "$threads" "$bytes" "$limit" "$outcome" > "$work/outcome"
    exit 0
fi

if [ $# -lt 2 ]; then
    echo "usage: $0 PROGRAMS as|data|stack [LIMIT...]" >&2
    exit 2
fi
programs=$(cd "$1" && pwd)
kind=$2
shift 2
if [ $# -eq 0 ]; then
    case $kind in
        as) set -- $(seq -f '%gM' 100 10 1500) ;;
        data) set -- $(seq -f '%gM' 16 8 128) 160M 192M 256M 384M 512M 768M 1024M ;;
        stack) set -- 64K 96K 128K 192K 256K 384K 512K 1024K 2048K 4096K 8192K ;;
        *) echo "$0: KIND is as, data or stack" >&2; exit 2 ;;
    esac
fi
for limit in "$@"; do
    case $limit in
        *[!0-9KM]* | [KM]* | *[KM]?* | *[0-9]) echo "$0: a limit is a number of KB or MB (64K, 250M): $limit" >&2; exit 2 ;;
    esac
done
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

for threads in ${THREADS:-keep}; do
    for converter in Morvane Morvane-legacy; do
        for mode in tt tb; do
            for limit in "$@"; do echo "$kind $limit $threads $converter $mode"; done
        done
    done
done | xargs -P "${JOBS:-1}" -n 5 "$script" --row

# Condensed: consecutive limits of one converter, mode and thread setting with the same
# outcome.
echo "prlimit --$kind"
cat row.*/outcome | sort -t "$(printf '\t')" -k1,1 -k2,2r -k3,3 -k4,4n | awk -F '\t' '
    function flush() {
        if (from == "") return
        printf "  %s: %s\n", from == to ? from : from "-" to, what
    }
    $1 != converter || $2 != mode || $3 != threads {
        flush(); from = ""
        converter = $1; mode = $2; threads = $3
        printf "%s %s, LP_NUM_THREADS %s\n", converter, mode, threads == "unset" ? "not set" : threads
    }
    from != "" && $6 == what { to = $5; next }
    { flush(); from = $5; to = $5; what = $6 }
    END { flush() }'
if grep -q 'BROKEN' row.*/outcome; then
    echo "$(grep -l 'BROKEN' row.*/outcome | wc -l) of $(ls row.*/outcome | wc -l) runs broke the promise"
    exit 1
fi
echo "all $(ls row.*/outcome | wc -l) runs kept the promise"
