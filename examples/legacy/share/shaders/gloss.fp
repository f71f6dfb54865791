!!ARBfp1.0
PARAM shine = program.local[0];
TEMP base, gloss;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX gloss, fragment.texcoord[0], texture[1], 2D;
MAD result.color, gloss, shine, base;
END
