#!/bin/sh
# Writes the models of the equal-search cases of the texture-animation manager:
#   bench/texture_equals.sh env N OUT     N materials whose one texture names one image
#                                         ("hull.tga") and differ in TEX_ENV_COLOR alone;
#   bench/texture_equals.sh script F OUT  one material whose texture is the script "a.anim",
#                                         F frames each naming the script "b.anim", whose F
#                                         frames name the image "hull.tga" (both scripts are
#                                         written beside OUT);
#   bench/texture_equals.sh many N OUT    N materials whose one texture names the script
#                                         "many.anim" (each of its own TEX_ENV_COLOR), whose
#                                         N frames name the image "hull.tga" (written beside
#                                         OUT);
#   bench/texture_equals.sh manyscripts N OUT  as many, but each frame of "many.anim" names
#                                         the script "sub.anim", of two frames naming
#                                         "hull.tga" (written beside OUT);
#   bench/texture_equals.sh manyKIND N OUT  as many, each frame of "many.anim" of KIND: videos
#                                         (the video "v.video", whose stream is not there),
#                                         raw (an image of 2 x 2 embedded in each frame), deep3 or
#                                         deep4 (the script "d1.anim" of two frames naming
#                                         "d2.anim", and so on, scripts three or four deep over
#                                         "hull.tga"); manyfailingKIND: the script fails after
#                                         its frames of KIND: images (that cannot be loaded),
#                                         videos, scripts (of videos) or kinds (images of no
#                                         kind);
#   bench/texture_equals.sh KIND N OUT    N materials alike but for their names, whose one
#                                         texture equals no other: KIND anim (the script
#                                         "s.anim" of one frame), video (the video "v.video"),
#                                         raw (an image of 2 x 2 embedded in each) or nan (a
#                                         TEX_ENV_COLOR that is not a number); the script and
#                                         the video are written beside OUT.
# For the CPU time a conversion takes as N or F grows, e.g.
#   bench/texture_equals.sh env 8000 env.txt
#   /usr/bin/time -f '%U+%S s' build/release/Morvane tt env.txt out.txt
# (run where shaders/configs/ and hull.tga stand, as in examples/).
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 env|script|many|manyscripts|many{videos,raw,deep3,deep4}|manyfailing{images,videos,scripts,kinds}|anim|video|raw|nan COUNT OUT" >&2
    exit 1
fi
case "$1" in
env)
    awk -v n="$2" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$3" <<'EOF'
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"env\"\r\nMATERIAL_LIST\r\n"
    for (i = 0; i < n; ++i) {
        printf "  MATERIAL %d \"m%d\"\r\n    TEXTURE 0\r\n      FILE_NAME \"hull.tga\"\r\n", i, i
        printf "      TEX_ENV_COLOR %d 0 0 1\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n", i + 1
    }
    one_triangle_meshes(n)
}
EOF
    ;;
script)
    dir=$(dirname "$3")
    for pair in "a b.anim" "b hull.tga"; do
        set -- "$1" "$2" "$3" $pair
        awk -v f="$2" -v frame="$5" 'BEGIN {
            printf "TEX_ANIMATION \"noname\"\r\n  LOOP 1\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n"
            for (i = 0; i < f; ++i)
                printf "    T_FRAME 100\r\n      TEXTURE\r\n        FILE_NAME \"%s\"\r\n      END_OF_TEXTURE\r\n", frame
            printf "  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n"
        }' > "$dir/$4.anim"
    done
    printf '#!TXT#MODEL#\r\nMODEL "script"\r\nMATERIAL_LIST\r\n  MATERIAL 0 "s"\r\n    TEXTURE 0\r\n' > "$3"
    printf '      FILE_NAME "a.anim"\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\nEND_OF_MATERIAL_LIST\r\n' >> "$3"
    printf 'MATERIAL_TABLE\r\nMESH 0 USES 0\r\nEND_OF_MATERIAL_TABLE\r\nMESH "m"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n' >> "$3"
    printf 'VERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n' >> "$3"
    printf 'GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH "m"\r\nEND_OF_MODEL\r\n' >> "$3"
    ;;
many|manyscripts|manyvideos|manyraw|manydeep3|manydeep4|manyfailingimages|manyfailingvideos|manyfailingscripts|manyfailingkinds)
    dir=$(dirname "$3")
    frame=hull.tga
    raw=""
    failing=""
    printf 'VIDEO_ANIMATION "v"\r\nOGG_FILE "v.ogv"\r\nEND_OF_VIDEO_ANIMATION\r\n' > "$dir/v.video"
    # d1.anim .. d3.anim: two frames each naming the next, the last naming the image.
    for level in 1 2 3; do
        next="d$((level + 1)).anim"
        [ "$1" = manydeep3 ] && [ $level = 2 ] && next=hull.tga
        [ $level = 3 ] && next=hull.tga
        printf 'TEX_ANIMATION "d"\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n' > "$dir/d$level.anim"
        for t in 20 30; do
            printf '    T_FRAME %s\r\n      TEXTURE\r\n        FILE_NAME "%s"\r\n      END_OF_TEXTURE\r\n' $t "$next" >> "$dir/d$level.anim"
        done
        printf '  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n' >> "$dir/d$level.anim"
    done
    printf 'TEX_ANIMATION "v"\r\n  TEX_ANIMATION_DATA\r\n    FRAME\r\n      TEXTURE\r\n        FILE_NAME "v.video"\r\n' > "$dir/vsub.anim"
    printf '      END_OF_TEXTURE\r\n  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n' >> "$dir/vsub.anim"
    case "$1" in
    manyvideos | manyfailingvideos) frame=v.video ;;
    manyraw) raw=1 ;;
    manydeep3 | manydeep4) frame=d1.anim ;;
    manyfailingimages) frame=gone.tga ;;
    manyfailingscripts) frame=vsub.anim ;;
    manyfailingkinds) frame=x.bmp ;;
    esac
    case "$1" in manyfailing*) failing=1 ;; esac
    if [ "$1" = manyscripts ]; then
        frame=sub.anim
        printf 'TEX_ANIMATION "noname"\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n' > "$(dirname "$3")/sub.anim"
        for t in 20 30; do
            printf '    T_FRAME %s\r\n      TEXTURE\r\n        FILE_NAME "hull.tga"\r\n      END_OF_TEXTURE\r\n' $t >> "$(dirname "$3")/sub.anim"
        done
        printf '  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n' >> "$(dirname "$3")/sub.anim"
    fi
    awk -v f="$2" -v frame="$frame" -v raw="$raw" -v failing="$failing" 'BEGIN {
        printf "TEX_ANIMATION \"noname\"\r\n  LOOP 1\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n"
        for (i = 0; i < f; ++i) {
            printf "    T_FRAME 100\r\n      TEXTURE\r\n        FILE_NAME \"%s\"\r\n", frame
            if (raw != "") {
                printf "        RAW_IMAGE RAW_IMAGE\r\n        BITS_PER_PIXEL 32\r\n        COMPONENTS 4\r\n"
                printf "        PACKED FALSE\r\n        COMPRESSED FALSE\r\n        BLOCK_SIZE 0\r\n"
                printf "        TEX_INTERNAL_FORMAT 32856\r\n        WIDTH 2\r\n        HEIGHT 2\r\n"
                printf "        ALGN_BYTE_WIDTH 8\r\n        TEX_FORMAT 32993\r\n        TEX_TYPE 5121\r\n"
                printf "        MIPMAPPED FALSE\r\n        MAX_LEVEL 0\r\n        IMG_DATA 16\r\n"
                printf "ff000080ff00ff80ffff00800000ff80\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n"
            }
            printf "      END_OF_TEXTURE\r\n"
        }
        if (failing != "") printf "    BAD\r\n"
        printf "  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n"
    }' > "$dir/many.anim"
    awk -v n="$2" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$3" <<'EOF'
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"many\"\r\nMATERIAL_LIST\r\n"
    for (i = 0; i < n; ++i) {
        printf "  MATERIAL %d \"m%d\"\r\n    TEXTURE 0\r\n      FILE_NAME \"many.anim\"\r\n", i, i
        printf "      TEX_ENV_COLOR %d 0 0 1\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n", i + 1
    }
    one_triangle_meshes(n)
}
EOF
    ;;
anim | video | raw | nan)
    dir=$(dirname "$3")
    printf 'TEX_ANIMATION "s"\r\n  TEX_ANIMATION_DATA\r\n    T_FRAME 100\r\n      TEXTURE\r\n' > "$dir/s.anim"
    printf '        FILE_NAME "hull.tga"\r\n      END_OF_TEXTURE\r\n  END_OF_TEX_ANIMATION_DATA\r\n' >> "$dir/s.anim"
    printf 'END_OF_TEX_ANIMATION\r\n' >> "$dir/s.anim"
    printf 'VIDEO_ANIMATION "v"\r\nOGG_FILE "v.ogv"\r\nEND_OF_VIDEO_ANIMATION\r\n' > "$dir/v.video"
    awk -v n="$2" -v kind="$1" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$3" <<'EOF'
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"%s\"\r\nMATERIAL_LIST\r\n", kind
    name = kind == "anim" ? "s.anim" : kind == "video" ? "v.video" : "hull.tga"
    for (i = 0; i < n; ++i) {
        printf "  MATERIAL %d \"m%d\"\r\n    TEXTURE 0\r\n      FILE_NAME \"%s\"\r\n", i, i, name
        if (kind == "nan") printf "      TEX_ENV_COLOR nan 0 0 1\r\n"
        if (kind == "raw") {
            printf "      RAW_IMAGE RAW_IMAGE\r\n        BITS_PER_PIXEL 32\r\n        COMPONENTS 4\r\n"
            printf "        PACKED FALSE\r\n        COMPRESSED FALSE\r\n        BLOCK_SIZE 0\r\n"
            printf "        TEX_INTERNAL_FORMAT 32856\r\n        WIDTH 2\r\n        HEIGHT 2\r\n"
            printf "        ALGN_BYTE_WIDTH 8\r\n        TEX_FORMAT 32993\r\n        TEX_TYPE 5121\r\n"
            printf "        MIPMAPPED FALSE\r\n        MAX_LEVEL 0\r\n        IMG_DATA 16\r\n"
            printf "ff000080ff00ff80ffff00800000ff80\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n"
        }
        printf "    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n"
    }
    one_triangle_meshes(n)
}
EOF
    ;;
*)
    echo "usage: $0 env|script|many|manyscripts|many{videos,raw,deep3,deep4}|manyfailing{images,videos,scripts,kinds}|anim|video|raw|nan COUNT OUT" >&2
    exit 1
    ;;
esac
