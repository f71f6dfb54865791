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
# Scripts that share p.anim's frames (F frames given no length, frame i "hull.tga" of colour
# i + 1), where the first materials name some scripts once each and the rest name p.anim (or
# others in turn):
#   bench/script_logs.sh pairs N F OUT     K timed scripts "pair0.anim" to "pair<K-1>.anim"
#                                       (40 ms), the fewest whose pairs name every frame: frame i
#                                       is in the two of the i-th pair (0 1, 0 2, ..., 1 2, ...),
#                                       so each frame is in scripts no other frame is in (K = 182
#                                       for F = 16384, 257 for 32768); each named once, then
#                                       p.anim.
#   bench/script_logs.sh pairsturn N F OUT as pairs, then in turn p.anim, "t50.anim" (50 ms
#                                       frames over all of p.anim's), p.anim and "t30.anim"
#                                       (30 ms).
#   bench/script_logs.sh pairsown N F OUT  as pairs, pair<k>.anim of 20 + k ms (lengths of their
#                                       own), named in turn with p.anim (pair0, p.anim, pair1,
#                                       p.anim, ...).
#   bench/script_logs.sh covering N F OUT  p.anim and COVERS (default 5) scripts "t1.anim" to
#                                       "t<COVERS>.anim" over all of p.anim's frames, t<j> of
#                                       10 j ms, named in turn (p.anim, t1, p.anim, t2, ...).
#   bench/script_logs.sh ownsteps N F OUT  image i is also the one frame of "step<i>.anim" (40
#                                       ms); "all.anim" has a frame for each step, given no
#                                       length; all.anim named once, then p.anim.
#   bench/script_logs.sh halves N F OUT    sixteen scripts "h1.anim" to "h16.anim" (40 ms), each
#                                       over a half of p.anim's frames drawn at random (the same
#                                       each run), named in turn with p.anim (h1, p, h2, p, ...);
#                                       with HALVES=first each half named once, then p.anim.
#   bench/script_logs.sh halveslengths N F OUT  as halves, h<j> of 20 + 5 j ms.
#   bench/script_logs.sh chain N F OUT     N scripts "c<i>.anim", each of a timed frame (40 ms)
#                                       of image i and one naming "inner.anim", a script of F
#                                       frames given no length (so summed while c<i> is read),
#                                       each named once.
#   bench/script_logs.sh casechain N F OUT "sharedsubscripts.anim", of a timed frame and one
#                                       naming "inner.anim" (two frames given no length), and
#                                       "cases.anim", F frames (up to 65536) each naming it under
#                                       another of the names its letters' cases make (the file
#                                       found as names are, without regard to case); named in
#                                       turn.
# One script under many spellings of its name (the file found as names are, without regard to
# case), "spelledscripts.anim", of F timed frames (40 ms, frame i "hull.tga" of colour i + 1);
# spelling i of its name has the letters upper case where the bits of i say (up to 16,384):
#   bench/script_logs.sh spellings N F OUT  N materials, material i naming it under spelling i;
#   bench/script_logs.sh spellwrap N F OUT  one material naming "wrapper.anim", whose N frames
#                                       (given no length) name it under a spelling each.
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

# The scripts, one a line of stdin: NAME LENGTH (0: FRAME) FRAME..., each FRAME a number i for
# frame i of kind (for the kinds of images alike "hull.tga" of colour i + 1) or the name of the
# file it names.
scripts() {
    awk -v dir="$dir" -v kind="$kind" '
    function put(text) { printf "%s", text > file }
    BEGIN {
        raw = "        RAW_IMAGE RAW_IMAGE\r\n        BITS_PER_PIXEL 32\r\n        COMPONENTS 4\r\n" \
              "        PACKED FALSE\r\n        COMPRESSED FALSE\r\n        BLOCK_SIZE 0\r\n" \
              "        TEX_INTERNAL_FORMAT 32856\r\n        WIDTH 2\r\n        HEIGHT 2\r\n" \
              "        ALGN_BYTE_WIDTH 8\r\n        TEX_FORMAT 32993\r\n        TEX_TYPE 5121\r\n" \
              "        MIPMAPPED FALSE\r\n        MAX_LEVEL 0\r\n        IMG_DATA 16\r\n"
        warns = "        MIPMAP_OFF\r\n        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
        base = kind; fails = sub(/^fail/, "", base)
    }
    {
        file = dir "/" $1
        put("TEX_ANIMATION \"noname\"\r\n  LOOP 1\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n")
        step = $2 != 0 ? "    T_FRAME " $2 "\r\n" : "    FRAME\r\n"
        for (k = 3; k <= NF; ++k) {
            i = $k
            put(step "      TEXTURE\r\n")
            if (i !~ /^[0-9]+$/) put("        FILE_NAME \"" i "\"\r\n")
            else if (base == "missing") put("        FILE_NAME \"gone" i ".tga\"\r\n")
            else if (base == "unnamed") put("        FILE_NAME \"\"\r\n        TEX_ENV_COLOR " (i + 1) " 0 0 1\r\n")
            else if (base == "nokind") put("        FILE_NAME \"x" i ".bmp\"\r\n")
            else if (base == "brokenraw") put("        FILE_NAME \"r.tga\"\r\n" raw "ff00\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n")
            else if (base == "warnimages") put("        FILE_NAME \"hull.tga\"\r\n" warns)
            else if (base == "warnvideos") put("        FILE_NAME \"v.video\"\r\n" warns)
            else if (base == "warnraw") put("        FILE_NAME \"hull.tga\"\r\n" raw "ff000080ff00ff80ffff00800000ff80\r\n        IMG_DATA_END\r\n      RAW_IMAGE_END\r\n" warns)
            else if (base == "warnscripts") put("        FILE_NAME \"warns.anim\"\r\n" warns)
            else if (base == "videoscripts") put("        FILE_NAME \"vsub.anim\"\r\n")
            else put("        FILE_NAME \"hull.tga\"\r\n        TEX_ENV_COLOR " (i + 1) " 0 0 1\r\n")
            put("      END_OF_TEXTURE\r\n")
        }
        if (fails) put("    BAD\r\n")
        put("  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n")
        close(file)
    }'
}
# One script: NAME LENGTH over F frames of kind, from frame FIRST (0 when not given), after a
# frame of its own of colour OWN when given.
script() {
    awk -v name="$1" -v len="$2" -v f="$3" -v first="${4:-0}" -v own="${5:-0}" 'BEGIN {
        printf "%s %s", name, len
        if (own != 0) printf " %d", own - 1
        for (i = first; i < first + f; ++i) printf " %d", i
        printf "\n"
    }' | scripts
}
# The first N of the names "WORD.anim" that the cases of WORD's letters make, spelling i with
# the letters upper case where the bits of i say: spelled WORD N.
spelled() {
    awk -v word="$1" -v n="$2" 'BEGIN {
        for (i = 0; i < n; ++i) {
            name = ""
            for (c = 1; c <= length(word); ++c) {
                letter = substr(word, c, 1)
                name = name (int(i / 2 ^ (c - 1)) % 2 ? toupper(letter) : letter)
            }
            printf "%s%s.anim", i != 0 ? " " : "", name
        }
    }'
}
lead=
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
pairs|pairsturn|pairsown)
    # The fewest scripts whose pairs name every frame: frame i is in the two scripts of the i-th
    # pair (0 1, 0 2, ..., 0 K-1, 1 2, ...), so no two frames stand in the same scripts.
    k=2
    while [ $((k * (k - 1) / 2)) -lt "$3" ]; do k=$((k + 1)); done
    awk -v f="$3" -v k="$k" -v own="$([ "$kind" = pairsown ] && echo 1 || echo 0)" 'BEGIN {
        for (s = 0; s < k; ++s) {
            printf "pair%d.anim %d", s, own ? 20 + s : 40
            for (a = 0; a < s; ++a) if ((i = a * k - a * (a + 1) / 2 + s - a - 1) < f) printf " %d", i
            for (b = s + 1; b < k; ++b) if ((i = s * k - s * (s + 1) / 2 + b - s - 1) < f) printf " %d", i
            printf "\n"
        }
    }' | scripts
    script p.anim 0 "$3"
    if [ "$kind" = pairsown ]; then
        names=$(seq -f 'pair%g.anim p.anim' 0 $((k - 1)))
    else
        lead=$(seq -f 'pair%g.anim' 0 $((k - 1)))
        names=p.anim
    fi
    if [ "$kind" = pairsturn ]; then
        script t50.anim 50 "$3"
        script t30.anim 30 "$3"
        names="p.anim t50.anim p.anim t30.anim"
    fi
    ;;
covering)
    script p.anim 0 "$3"
    names=
    j=1
    while [ "$j" -le "${COVERS:-5}" ]; do
        script "t$j.anim" $((10 * j)) "$3"
        names="$names p.anim t$j.anim"
        j=$((j + 1))
    done
    ;;
ownsteps)
    # Frame i is also the one frame of "step<i>.anim", timed; "all.anim" names every step.
    script p.anim 0 "$3"
    awk -v f="$3" 'BEGIN {
        for (i = 0; i < f; ++i) printf "step%d.anim 40 %d\n", i, i
        printf "all.anim 0"
        for (i = 0; i < f; ++i) printf " step%d.anim", i
        printf "\n"
    }' | scripts
    lead=all.anim
    names=p.anim
    ;;
halves|halveslengths)
    # Sixteen scripts, each over a half of p.anim's frames drawn at random, in p.anim's order (the
    # same halves on every run and every awk: a minimal standard generator, not awk's rand).
    script p.anim 0 "$3"
    awk -v f="$3" -v kind="$kind" 'BEGIN {
        seed = 7
        for (h = 1; h <= 16; ++h) {
            for (i = 0; i < f; ++i) { pick[i] = 0; order[i] = i }
            for (i = 0; i < f / 2; ++i) {
                seed = seed * 16807 % 2147483647
                j = i + seed % (f - i)
                t = order[i]; order[i] = order[j]; order[j] = t
                pick[order[i]] = 1
            }
            printf "h%d.anim %d", h, kind == "halves" ? 40 : 20 + 5 * h
            for (i = 0; i < f; ++i) if (pick[i]) printf " %d", i
            printf "\n"
        }
    }' | scripts
    case ${HALVES:-turn} in
        turn) names=$(seq -f 'h%g.anim p.anim' 1 16) ;;
        first) lead=$(seq -f 'h%g.anim' 1 16); names=p.anim ;;
        *) echo "$0: HALVES is turn or first" >&2; exit 1 ;;
    esac
    ;;
chain|casechain)
    # Each of the scripts that chain: a timed frame of an image of its own, then "inner.anim",
    # a script of frames given no length (bound, so its length is summed as it is read): over
    # F images for chain, two for casechain.
    if [ "$kind" = chain ]; then
        script inner.anim 0 "$3"
        awk -v n="$2" 'BEGIN { for (i = 0; i < n; ++i) printf "c%d.anim 40 %d inner.anim\n", i, i }' | scripts
        lead=$(seq -f 'c%g.anim' 0 $(($2 - 1)))
        names=inner.anim
    else
        # One such script, "sharedsubscripts.anim", named by the frames of "cases.anim" under
        # the first F of the names its letters' cases make (up to 65,536).
        script inner.anim 0 2
        echo "sharedsubscripts.anim 40 0 inner.anim" | scripts
        echo "cases.anim 0 $(spelled sharedsubscripts "$3")" | scripts
        names="sharedsubscripts.anim cases.anim"
    fi
    ;;
spellings|spellwrap)
    script spelledscripts.anim 40 "$3"
    spelled=$(spelled spelledscripts "$2")
    if [ "$kind" = spellings ]; then
        names=$spelled
    else
        echo "wrapper.anim 0 $spelled" | scripts
        names=wrapper.anim
        materials=1
    fi
    ;;
*)
    echo "$0: unknown kind $kind" >&2
    exit 1
    ;;
esac
# The names go through a file: thousands of spellings are more than one argument holds.
printf '%s\n' "$names" > "$4.names"
awk -v n="${materials:-$2}" -v namesfile="$4.names" -v lead="$lead" -f "$(dirname "$0")/one_triangle_meshes.awk" -f /dev/stdin > "$4" <<'EOF'
BEGIN {
    names = ""
    while ((getline line < namesfile) > 0) names = names " " line
    close(namesfile)
    count = split(names, name, " ")
    leads = split(lead, first, " ")
    printf "#!TXT#MODEL#\r\nMODEL \"many\"\r\nMATERIAL_LIST\r\n"
    for (i = 0; i < n; ++i) {
        file = i < leads ? first[i + 1] : name[(i - leads) % count + 1]
        # A script of its own: own<i>.anim.
        if (file == "own") file = "own" i ".anim"
        printf "  MATERIAL %d \"m%d\"\r\n    TEXTURE 0\r\n      FILE_NAME \"%s\"\r\n", i, i, file
        printf "      TEX_ENV_COLOR %d 0 0 1\r\n    END_OF_TEXTURE\r\n  END_OF_MATERIAL\r\n", i + 1
    }
    one_triangle_meshes(n)
}
EOF
rm -f "$4.names"
