#!/bin/sh
# Writes a text model of one mesh of V vertices followed by P pairs of layouts given again
# (colour of three floats, then of four), to OUT:
#   bench/layouts_given_again.sh V P OUT
# For the time a converter takes over layouts given again after the vertices, e.g.
#   bench/layouts_given_again.sh 50000 2000 layouts.txt
#   /usr/bin/time -f '%M KB %U+%S s' build/release/Morvane tt layouts.txt out.txt
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 V P OUT" >&2
    exit 1
fi
awk -v v="$1" -v p="$2" 'BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"layouts\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n"
    printf "MESH \"m\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0\r\nVERTS %d\r\n", v
    for (i = 0; i < v; ++i) printf "%d 0 0 0.1 0.2 0.3 0.4\r\n", i % 10
    for (i = 0; i < p; ++i)
        printf "FIXED_VERTEX_ATTRIBS 7 3 0 0 3 0 0 0\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 4 0 0 0\r\n"
    printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    printf "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"m\"\r\nEND_OF_MODEL\r\n"
}' > "$3"
