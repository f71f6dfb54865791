#!/bin/sh
# A batch of L lines, each writing one spelling of one name into a folder that holds all L
# spellings already (names that differ only in letter case), each through a temporary file
# renamed into place:
#   bench/case_twins.sh PROGRAM L DIR
# L is a power of two up to 4096 (the spellings of the first log2(L) letters of "abcdefghijkl").
# Makes DIR (removed first), runs PROGRAM batchfile over it there, and prints the run's CPU and
# peak memory (/usr/bin/time) and a checksum of what the batch wrote, to compare two programs'
# outputs. With CALLGRIND=1 the run is under valgrind's callgrind instead, and its instruction
# count is printed. For instance
#   bench/case_twins.sh build/release/Morvane 4096 /tmp/twins
#   CALLGRIND=1 bench/case_twins.sh build/release/Morvane 1024 /tmp/twins
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 PROGRAM L DIR" >&2
    exit 1
fi
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
lines=$2
rm -rf "$3"
mkdir -p "$3/out"
cd "$3"
awk -f "$here/one_triangle_meshes.awk" -f /dev/stdin > tiny.txt <<'AWK'
BEGIN { printf "#!TXT#MODEL#\r\nMODEL \"tiny\"\r\nMATERIAL_LIST\r\nMATERIAL 0 \"m\"\r\nEND_OF_MATERIAL\r\n"; one_triangle_meshes(1) }
AWK
awk -v n="$lines" 'BEGIN {
    name = "abcdefghijkl"
    for (i = 0; i < n; ++i) {
        spelling = ""
        for (letter = 0; letter < 12; ++letter) {
            c = substr(name, letter + 1, 1)
            if (int(i / 2 ^ letter) % 2 == 1) c = toupper(c)
            spelling = spelling c
        }
        print spelling
    }
}' > names
(cd out && xargs touch < ../names)
sed 's|.*|tt tiny.txt out/&|' names > list.txt
if [ "${CALLGRIND:-0}" = 1 ]; then
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$program" batchfile list.txt > run.log 2> valgrind.log
    echo "$(basename "$program") L=$lines: $(grep -o 'Collected : [0-9]*' valgrind.log | cut -d' ' -f3) instructions"
else
    /usr/bin/time -f '%U %S %M' -o time.log "$program" batchfile list.txt > run.log 2>&1
    read -r user system peak < time.log
    echo "$(basename "$program") L=$lines: user $user s, system $system s, peak $peak KB"
fi
echo "outputs: $(ls out | wc -l) files, $(cat out/* | md5sum | cut -d' ' -f1) ($(cd out && ls | md5sum | cut -d' ' -f1) names)"
