#!/bin/sh
# Writes a text model of one animated mesh of V weighted vertices followed by L LINKINFOs given
# again, their two bones in turn in the other order, to OUT:
#   bench/linkinfo_given_again.sh V L OUT
# For the time a converter takes over links given again after the vertices, e.g.
#   bench/linkinfo_given_again.sh 16000 16000 links.txt
#   /usr/bin/time -f '%M KB %U+%S s' build/release/Morvane tt links.txt out.txt
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 V L OUT" >&2
    exit 1
fi
awk -v v="$1" -v l="$2" '
function link(first, second) {
    printf "LINKINFO\r\nLINK_TYPE SKIN\r\nBONES 2\r\n"
    printf "BONE \"%s\"\r\nPIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\nEND_OF_BONE\r\n", first
    printf "BONE \"%s\"\r\nPIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\nEND_OF_BONE\r\n", second
    printf "END_OF_BONES\r\nEND_OF_LINKINFO\r\n"
}
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"links\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n"
    printf "ANIMATED_MESH \"m\"\r\n"
    link("hip", "knee")
    printf "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\nWVERTS %d\r\n", v
    for (i = 0; i < v; ++i) printf "%d 0 0 0 0 1 2 0.%d \"hip\" 0.5 \"knee\"\r\n", i % 10, 1 + i % 5
    for (i = 0; i < l; ++i) if (i % 2 == 0) link("knee", "hip"); else link("hip", "knee")
    printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    printf "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"m\"\r\nEND_OF_MODEL\r\n"
}' > "$3"
