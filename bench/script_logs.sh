#!/bin/sh
# Writes the models of the log and give-back cases of frame scripts named by many materials:
#   bench/script_logs.sh KIND N F OUT   N materials (each of its own TEX_ENV_COLOR) whose one
#                                       texture names the script "many.anim" of F frames of KIND,
#                                       looping and bound to real time (written beside OUT):
#     missing        frame i names "gone<i>.tga", which is not there (a texture folder not copied
#                    beside the model);
#     unnamed        frame i names no file (and has its own TEX_ENV_COLOR);
#     nokind         frame i names "x<i>.bmp", of no kind the engine knows;
#     brokenraw      each frame embeds an image whose data is cut short;
#     warnimages, warnvideos, warnraw, warnscripts
#                    each frame's descriptor warns as it is read (MIPMAP_OFF under a filter that
#                    needs mipmaps): "hull.tga", the video "v.video" (whose stream is not there),
#                    an embedded image, or the script "warns.anim" (of one such image frame);
#     videoscripts   each frame names "vsub.anim", a script of the video "v.video";
#     failmissing, failvideoscripts
#                    as missing and videoscripts, then a word that fails the script;
#   bench/script_logs.sh turn N F OUT   N materials naming in turn "p.anim" and "q.anim", two
#                                       scripts of F frames over the same images (frame i is
#                                       "hull.tga" of colour i), 100 and 40 ms each;
#   bench/script_logs.sh turnmixed N F OUT  as turn, p.anim's frames given no length.
#   bench/script_logs.sh turnthree N F OUT  as turnmixed, with "r.anim" (100 ms each) named
#                                       third in turn.
#   bench/script_logs.sh turnown N F OUT    as turnmixed, p.anim with a frame of its own first
#                                       (an image no other script names).
#   bench/script_logs.sh turnhalf N F OUT   as turnmixed, q.anim over the first half of p.anim's
#                                       frames.
#   bench/script_logs.sh turnfifths N F OUT as turnmixed, with five scripts of 40 ms frames
#                                       "q1.anim" to "q5.anim", each over a fifth of p.anim's
#                                       frames, named in turn after it.
#   bench/script_logs.sh turnbetween N F OUT  as turnthree, with a material naming a script of one
#                                       frame of its own ("own<i>.anim", an image no other script
#                                       names, given no length) after each of the others.
# For the log's lines and bytes and the CPU time as N and F grow, e.g.
#   bench/script_logs.sh missing 1024 1024 m.txt
#   /usr/bin/time -f '%U+%S s' build/release/Morvane tt m.txt out.txt | wc -lc
# (run where shaders/configs/ and hull.tga stand, as in examples/).
set -eu
if [ $# -ne 4 ]; then
    echo "usage: $0 KIND MATERIALS FRAMES OUT" >&2
    exit 1
fi
kind=$1
dir=$(dirname "$4")
printf 'VIDEO_ANIMATION "v"\r\nOGG_FILE "none.ogv"\r\nEND_OF_VIDEO_ANIMATION\r\n' > "$dir/v.video"
printf 'TEX_ANIMATION "v"\r\n  TEX_ANIMATION_DATA\r\n    FRAME\r\n      TEXTURE\r\n        FILE_NAME "v.video"\r\n' > "$dir/vsub.anim"
printf '      END_OF_TEXTURE\r\n  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n' >> "$dir/vsub.anim"
printf 'TEX_ANIMATION "w"\r\n  TEX_ANIMATION_DATA\r\n    FRAME\r\n      TEXTURE\r\n        FILE_NAME "hull.tga"\r\n' > "$dir/warns.anim"
printf '        MIPMAP_OFF\r\n        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n      END_OF_TEXTURE\r\n' >> "$dir/warns.anim"
printf '  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n' >> "$dir/warns.anim"

# The scripts: NAME LENGTH (0: FRAME) over F frames of kind, from frame FIRST (0 when not given),
# after a frame of its own of colour OWN when given.
script() {
    awk -v f="$3" -v kind="$kind" -v len="$2" -v first="${4:-0}" -v own="${5:-0}" 'BEGIN {
        raw = "        RAW_IMAGE RAW_IMAGE\r\n        BITS_PER_PIXEL 32\r\n        COMPONENTS 4\r\n" \
              "        PACKED FALSE\r\n        COMPRESSED FALSE\r\n        BLOCK_SIZE 0\r\n" \
              "        TEX_INTERNAL_FORMAT 32856\r\n        WIDTH 2\r\n        HEIGHT 2\r\n" \
              "        ALGN_BYTE_WIDTH 8\r\n        TEX_FORMAT 32993\r\n        TEX_TYPE 5121\r\n" \
              "        MIPMAPPED FALSE\r\n        MAX_LEVEL 0\r\n        IMG_DATA 16\r\n"
        warns = "        MIPMAP_OFF\r\n        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
        base = kind; fails = sub(/^fail/, "", base)
        printf "TEX_ANIMATION \"noname\"\r\n  LOOP 1\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n"
        if (own != 0) {
            if (len != 0) printf "    T_FRAME %s\r\n", len; else printf "    FRAME\r\n"
            printf "      TEXTURE\r\n        FILE_NAME \"hull.tga\"\r\n        TEX_ENV_COLOR %d 0 0 1\r\n      END_OF_TEXTURE\r\n", own
        }
        for (i = first; i < first + f; ++i) {
            if (len != 0) printf "    T_FRAME %s\r\n", len; else printf "    FRAME\r\n"
            printf "      TEXTURE\r\n"
            if (base == "missing") printf "        FILE_NAME \"gone%d.tga\"\r\n", i
            else if (base == "unnamed") printf "        FILE_NAME \"\"\r\n        TEX_ENV_COLOR %d 0 0 1\r\n", i + 1
            else if (base == "nokind") printf "        FILE_NAME \"x%d.bmp\"\r\n", i
            else if (base == "brokenraw") printf "        FILE_NAME \"r.tga\"\r\n%sff00\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n", raw
            else if (base == "warnimages") printf "        FILE_NAME \"hull.tga\"\r\n%s", warns
            else if (base == "warnvideos") printf "        FILE_NAME \"v.video\"\r\n%s", warns
            else if (base == "warnraw") printf "        FILE_NAME \"hull.tga\"\r\n%sff000080ff00ff80ffff00800000ff80\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n%s", raw, warns
            else if (base == "warnscripts") printf "        FILE_NAME \"warns.anim\"\r\n%s", warns
            else if (base == "videoscripts") printf "        FILE_NAME \"vsub.anim\"\r\n"
            else printf "        FILE_NAME \"hull.tga\"\r\n        TEX_ENV_COLOR %d 0 0 1\r\n", i + 1
            printf "      END_OF_TEXTURE\r\n"
        }
        if (fails) printf "    BAD\r\n"
        printf "  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n"
    }' > "$dir/$1"
}
case "$kind" in
missing|unnamed|nokind|brokenraw|warnimages|warnvideos|warnraw|warnscripts|videoscripts|failmissing|failvideoscripts)
    script many.anim 0 "$3"
    names=many.anim
    ;;
turn|turnmixed|turnthree|turnbetween)
    [ "$kind" = turn ] && script p.anim 100 "$3" || script p.anim 0 "$3"
    script q.anim 40 "$3"
    names="p.anim q.anim"
    if [ "$kind" != turn ] && [ "$kind" != turnmixed ]; then
        script r.anim 100 "$3"
        names="$names r.anim"
    fi
    if [ "$kind" = turnbetween ]; then
        # Colours past the shared frames': each material's own image.
        i=1
        while [ "$i" -lt "$2" ]; do
            script "own$i.anim" 0 0 0 $(($3 + 1 + i))
            i=$((i + 2))
        done
        names="p.anim own q.anim own r.anim own"
    fi
    ;;
turnown)
    script p.anim 0 "$3" 0 $(($3 + 1))
    script q.anim 40 "$3"
    names="p.anim q.anim"
    ;;
turnhalf)
    script p.anim 0 "$3"
    script q.anim 40 $(($3 / 2))
    names="p.anim q.anim"
    ;;
turnfifths)
    script p.anim 0 "$3"
    names=p.anim
    for part in 1 2 3 4 5; do
        script "q$part.anim" 40 $(($3 / 5)) $(($3 * (part - 1) / 5))
        names="$names q$part.anim"
    done
    ;;
*)
    echo "$0: unknown kind $kind" >&2
    exit 1
    ;;
esac
awk -v n="$2" -v names="$names" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$4" <<'EOF'
BEGIN {
    count = split(names, name, " ")
    printf "#!TXT#MODEL#\r\nMODEL \"many\"\r\nMATERIAL_LIST\r\n"
    for (i = 0; i < n; ++i) {
        file = name[i % count + 1]
        # A script of its own: own<i>.anim.
        if (file == "own") file = "own" i ".anim"
        printf "  MATERIAL %d \"m%d\"\r\n    TEXTURE 0\r\n      FILE_NAME \"%s\"\r\n", i, i, file
        printf "      TEX_ENV_COLOR %d 0 0 1\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n", i + 1
    }
    one_triangle_meshes(n)
}
EOF
