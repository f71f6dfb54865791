#!/bin/sh
# Writes a text model of N one-triangle meshes, each announcing COUNT primitive groups over the
# one group it gives (COUNT 1 is the true count), to OUT:
#   bench/announced_groups.sh N COUNT OUT
# For the memory and time a converter takes over counts it is not given, e.g.
#   bench/announced_groups.sh 4000 2000000000 huge.txt
#   /usr/bin/time -f '%M KB %U+%S s' build/release/Morvane tt huge.txt out.txt
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 N COUNT OUT" >&2
    exit 1
fi
awk -v n="$1" -v count="$2" 'BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"groups\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n"
    for (i = 0; i < n; ++i) {
        printf "MESH \"m%d\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n", i
        printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS %s\r\n", count
        printf "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"m%d\"\r\n", i
    }
    printf "END_OF_MODEL\r\n"
}' > "$3"
