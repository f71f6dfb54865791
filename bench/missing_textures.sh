#!/bin/sh
# Writes into the folder DIR a text model whose materials name N textures whose files are
# missing, four to a material (a model holds at most 9,999 materials), each material with a
# one-triangle mesh of its own, and M other files beside it:
#   bench/missing_textures.sh N M DIR
# For what a converter costs when it looks for missing files in a folder of many, e.g.
#   bench/missing_textures.sh 4000 16000 /tmp/many && cp -r examples/shaders /tmp/many
#   cd /tmp/many && /usr/bin/time -f '%U %S' .../build/release/Morvane tt model.txt out.txt
# Each texture is named in another case than its file would be ("Missing_<i>.TGA" beside
# files "other_<j>.dat"), so every lookup is one without regard to case.
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 N M DIR" >&2
    exit 1
fi
mkdir -p "$3"
awk -v textures="$1" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$3/model.txt" <<'EOF'
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"missing\"\r\nMATERIAL_LIST\r\n"
    n = int((textures + 3) / 4)
    for (i = 0; i < n; ++i) {
        printf "MATERIAL %d \"m%d\"\r\n", i, i
        for (unit = 0; unit < 4 && 4 * i + unit < textures; ++unit)
            printf "TEXTURE %d\r\nFILE_NAME \"Missing_%d.TGA\"\r\nEND_OF_TEXTURE\r\n", unit, 4 * i + unit
        printf "END_OF_MATERIAL\r\n"
    }
    one_triangle_meshes(n)
}
EOF
cd "$3" && seq 0 $(($2 - 1)) | sed 's/.*/other_&.dat/' | xargs touch
