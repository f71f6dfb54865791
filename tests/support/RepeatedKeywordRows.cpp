// The texts of the work-count table's rows (RepeatedKeywordRows.h), built in one source that
// both builds' test binaries link: the table's many text-building functions are compiled once.

#include "support/RepeatedKeywordRows.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace repeat_rows {

namespace {

// The places noted when every other place from the first gives another value than the last
// one's, and the places between give the last one's (of an even number of places).
int EveryOther(int places) { return places / 2; }

std::string N(long long v) { return std::to_string(v); }

// ---- Meshes ---------------------------------------------------------------------------------

// A layout per i: a normal or none and the four other sets of 0 to 4 floats, all distinct for
// i below 6,250.
std::string Layout(int i) {
    // Position, first texture set, normal, colour, texture sets 1 to 3.
    int rest = i / 2;
    std::string sizes[5];
    for (std::string& size : sizes) {
        size = N(rest % 5);
        rest /= 5;
    }
    return "FIXED_VERTEX_ATTRIBS 7 3 " + sizes[0] + (i % 2 != 0 ? " 0 " : " 3 ") + sizes[1] + " " + sizes[2] + " " +
           sizes[3] + " " + sizes[4] + "\r\n";
}

// A mesh block of one triangle: before comes ahead of its layout, generic the section's body
// (its attributes and data), groups the lines before its PRIMITIVE_GEOMETRY_GROUPS 1, or with
// ownGroups the whole group part.
std::string MeshBlock(const std::string& before, const std::string& generic = "",
                             const std::string& ownGroups = "") {
    return "\"m\"\r\n" + before + "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n" +
           "GENERIC_ATTRIBS\r\n" + generic + "GENERIC_ATTRIBS_END\r\n" +
           (ownGroups.empty() ? "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n"
                              : ownGroups) +
           "END_OF_MESH \"m\"\r\n";
}

// One generic attribute whose body is body, of the parameter "tint" (a generic attribute of
// two floats the test registers), with its per-vertex data.
std::string TintAttribute(const std::string& body, bool withSize) {
    return "GENERIC_ATTRIB\r\n" + body + "GENERIC_ATTRIB_END\r\n" +
           (withSize ? "GEN_ATTR_VERT_DATA 2 6\r\n1 2 3 4 5 6\r\n" : "GEN_ATTR_VERT_DATA 1 12\r\n1 2 0 0 3 4 0 0 5 6 0 0\r\n");
}

// The lines of a keyword given places times, line(i) for each i, the last one last.
std::string Lines(int places, const std::function<std::string(int)>& line, const std::string& last) {
    std::string text;
    for (int i = 0; i + 1 < places; ++i) text += line(i);
    return text + last;
}

std::string SkinLink(const std::string& bone) {
    return "LINKINFO\r\n  LINK_TYPE SKIN\r\n  BONES 1\r\n    BONE \"" + bone +
           "\"\r\n      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n    END_OF_BONE\r\n  END_OF_BONES\r\nEND_OF_LINKINFO\r\n";
}

std::string NormalLink(const std::string& parent) {
    return "LINKINFO LINK_TYPE NORMAL PARENT \"" + parent +
           "\" PIVOT 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 END_OF_PARENT END_OF_LINKINFO\r\n";
}

std::string Pivot(int i) { return "PIVOT 1 0 0 0 0 1 0 0 0 0 1 " + N(i) + " 0 0 0 1\r\n"; }

// ---- Materials and textures -------------------------------------------------------------------

// A material list of one material "m" whose body is body.
std::string Material(const std::string& body) {
    return "MATERIAL 0 \"m\"\n" + body + "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
}

// A PARAMETER block of the effect "general"'s "tint" (three floats of colour), lines replacing
// its own lines where given.
std::string TintParameter(const std::string& name, const std::string& semantic, const std::string& type,
                                 const std::string& size) {
    return "      PARAMETER\n" + name + semantic + type + size + "        DATA 0 1 0\n      END_OF_PARAMETER\n";
}

std::string GeneralSection(const std::string& body) {
    return Material("  PROGRAM\n    EFFECT \"general\"\n    ENABLED\n" + body + "  END_OF_PROGRAM\n");
}

std::string TintSection(const std::string& parameter) {
    return GeneralSection("    PARAMETERS_BEGIN\n" + parameter + "    END_OF_PARAMETERS\n");
}

// The effect "stone"'s sampler "stoneMap" (unit 0) read from a descriptor of "a.tga" with an
// embedded image of one pixel, i's four bytes.
std::string StoneData(int i) {
    char pixels[16];
    std::snprintf(pixels, sizeof pixels, "%08x", unsigned(i));
    return "        DATA -1 FILE_NAME \"a.tga\" RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE "
           "COMPRESSED FALSE BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT "
           "6408 TEX_TYPE 5121 MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 4 " +
           std::string(pixels) + " IMG_DATA_END RAW_IMAGE_END END_OF_TEXTURE\n";
}

std::string StoneParameter(const std::string& datas) {
    return "      PARAMETER\n        NAME \"stoneMap\"\n        SEMANTIC VALUE\n        TYPE SAMPLER_2D\n"
           "        SIZE 1\n" +
           datas + "      END_OF_PARAMETER\n";
}

std::string StoneSection(const std::string& parameters) {
    return Material("  PROGRAM\n    EFFECT \"stone\"\n    ENABLED\n    PARAMETERS_BEGIN\n" + parameters +
                    "    END_OF_PARAMETERS\n  END_OF_PROGRAM\n");
}

}  // namespace

std::vector<SRow> ModelRows(bool withSize) {
    std::vector<SRow> rows = {
        {"a model's TIMESTAMP", EReader::model, "TIMESTAMP",
         [](int places) {
             return "#!TXT#MODEL#\r\nMODEL \"m\"\r\n" +
                    Lines(places, [](int i) { return "TIMESTAMP \"t" + N(i) + "\"\r\n"; }, "TIMESTAMP \"now\"\r\n") +
                    "MATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\nEND_OF_MODEL\r\n";
         }},
        {"a mesh's FIXED_VERTEX_ATTRIBS", EReader::mesh, "FIXED_VERTEX_ATTRIBS",
         [](int places) { return MeshBlock(Lines(places - 1, [](int i) { return Layout(i + 1); }, Layout(places))); },
         0,
         // The first layout is the last one's (a value that comes back is noted where another stood).
         [](int places) { return places - 2; }},
        {"a mesh's VERTEX_TYPE between layouts", EReader::mesh, "VERTEX_TYPE",
         [](int places) {
             return MeshBlock(Lines(places - 1, [](int i) { return i % 2 == 0 ? "VERTEX_TYPE 3\r\n" : Layout(i + 1); },
                                    Layout(places)));
         },
         // Every other place before the last two, which are layouts.
         0, [](int places) { return places / 2 - 1; }},
        // The counts N + 1 down to 2, then the two groups of the last one.
        {"a mesh's PRIMITIVE_GEOMETRY_GROUPS before its groups", EReader::mesh, "PRIMITIVE_GEOMETRY_GROUPS",
         [](int places) {
             return MeshBlock("", "",
                              Lines(places, [places](int i) { return "PRIMITIVE_GEOMETRY_GROUPS " + N(places + 1 - i) + "\r\n"; },
                                    "PRIMITIVE_GEOMETRY_GROUPS 2\r\n") +
                                  "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n"
                                  "GROUP 1 TYPE_FAN\r\nCOUNT 3\r\n2 1 0\r\nEND_OF_GROUP 1\r\n");
         }},
        {"an animated mesh's LINKINFO", EReader::animatedMesh, "LINKINFO",
         [](int places) {
             return "\"a\"\r\n" + Lines(places, [](int i) { return SkinLink("b" + N(i)); }, SkinLink("a")) +
                    "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nWVERTS 3\r\n0 0 0 1 1 \"a\"\r\n1 0 0 1 1 \"a\"\r\n"
                    "0 1 0 1 1 \"a\"\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
                    "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"a\"\r\n";
         }},
        {"a basic helper's PIVOT", EReader::basicHelper, "PIVOT",
         [](int places) { return "\"h\"\r\nTYPE 0\r\n" + Lines(places, Pivot, Pivot(-1)) + "END_OF_HELPER \"h\"\r\n"; }},
        {"a helper's PIVOT", EReader::helper, "PIVOT",
         [](int places) {
             return "\"h\"\r\nTYPE 1\r\n" + Lines(places, Pivot, Pivot(-1)) + NormalLink("p") + "END_OF_HELPER \"h\"\r\n";
         }},
        {"a helper's LINKINFO", EReader::helper, "LINKINFO",
         [](int places) {
             return "\"h\"\r\nTYPE 1\r\n" + Pivot(0) +
                    Lines(places, [](int i) { return NormalLink("p" + N(i)); }, NormalLink("p")) + "END_OF_HELPER \"h\"\r\n";
         }},
    };
    const auto bone = [](const std::string& body) {
        return "#!TXT#SKELETON#\r\nSKELETON \"#KST Save\"\r\nSOURCE_FILE \"#KST Save\"\r\nBONE \"b\"\r\n" + body +
               "END_OF_BONE \"b\"\r\nEND_OF_SKELETON\r\n";
    };
    rows.push_back({"a bone's PARENT", EReader::skeleton, "PARENT", [bone](int places) {
                        return bone(Pivot(0) + Lines(places, [](int i) { return "PARENT \"p" + N(i) + "\"\r\n"; },
                                                     "PARENT \"p\"\r\n"));
                    }});
    rows.push_back({"a bone's PIVOT", EReader::skeleton, "PIVOT",
                    [bone](int places) { return bone(Lines(places, Pivot, Pivot(-1))); }});
    rows.push_back({"a bone's ANIMATION", EReader::skeleton, "ANIMATION", [bone](int places) {
                        const auto track = [](int i) {
                            return "ANIMATION 1\r\n1 0 0 " + N(i) + " 0 1 0 0 0 0 1 0 0 0 0 1\r\nEND_OF_ANIMATION\r\n";
                        };
                        return bone(Pivot(0) + Lines(places, track, track(-1)));
                    }});
    // A generic attribute's keywords, each given again inside its GENERIC_ATTRIB.
    const std::string size = withSize ? "SIZE 2\r\n" : "";
    rows.push_back({"a generic attribute's NAME", EReader::mesh, "NAME", [=](int places) {
                        return MeshBlock("", TintAttribute(Lines(places, [](int i) { return "NAME \"n" + N(i) + "\"\r\n"; },
                                                                 "NAME \"tint\"\r\n") +
                                                               "SEMANTIC GENERIC\r\nFULL_VERT_DATA\r\n" + size,
                                                           withSize));
                    }});
    rows.push_back({"a generic attribute's SEMANTIC", EReader::mesh, "SEMANTIC", [=](int places) {
                        return MeshBlock(
                            "", TintAttribute("NAME \"tint\"\r\n" +
                                                  Lines(places,
                                                        [](int i) {
                                                            return i % 2 == 0 ? "SEMANTIC TANGENT\r\n" : "SEMANTIC BINORMAL\r\n";
                                                        },
                                                        "SEMANTIC GENERIC\r\n") +
                                                  "FULL_VERT_DATA\r\n" + size,
                                              withSize));
                    }});
    rows.push_back({"a generic attribute's STATE_ONLY or FULL_VERT_DATA", EReader::mesh, "STATE_ONLY", [=](int places) {
                        return MeshBlock(
                            "", TintAttribute("NAME \"tint\"\r\nSEMANTIC GENERIC\r\n" +
                                                  Lines(places,
                                                        [](int i) { return i % 2 == 0 ? "STATE_ONLY\r\n" : "FULL_VERT_DATA\r\n"; },
                                                        "FULL_VERT_DATA\r\n") +
                                                  size,
                                              withSize));
                    }, 0, EveryOther});
    if (withSize)
        rows.push_back({"a generic attribute's SIZE", EReader::mesh, "SIZE", [=](int places) {
                            return MeshBlock("", TintAttribute("NAME \"tint\"\r\nSEMANTIC GENERIC\r\nFULL_VERT_DATA\r\n" +
                                                                   Lines(places, [](int i) { return "SIZE " + N(i + 3) + "\r\n"; },
                                                                         "SIZE 2\r\n"),
                                                               true));
                        }});
    return rows;
}

std::vector<SRow> MaterialRows() {
    static const char* const kBlendModes[] = {"BM_DEFAULT", "BM_SCREEN", "BM_MULTIPLY", "BM_CUSTOM"};
    static const char* const kFuncs[] = {"LESS", "GEQUAL", "EQUAL", "NOTEQUAL", "GREATER", "ALWAYS"};
    static const char* const kSemantics[] = {"VALUE", "TIME"};
    static const char* const kTypes[] = {"INT_VEC2", "FLOAT", "FLOAT_VEC2"};
    const std::string name = "        NAME \"tint\"\n", semantic = "        SEMANTIC COLOR\n",
                      type = "        TYPE FLOAT_VEC3\n", size = "        SIZE 1\n";
    std::vector<SRow> rows = {
        {"a material's BLENDMODE", EReader::materialList, "BLENDMODE",
         [](int places) {
             return Material(
                 Lines(places, [](int i) { return "  BLENDMODE " + std::string(kBlendModes[i % 4]) + "\n"; }, "  BLENDMODE BM_NONE\n"));
         }},
        {"a material's ALPHATEST", EReader::materialList, "ALPHATEST",
         [](int places) { return Material(Lines(places, [](int i) { return "  ALPHATEST " + N(i + 2) + "\n"; }, "  ALPHATEST 1\n")); }},
        {"a material's ALPHAFUNC", EReader::materialList, "ALPHAFUNC",
         [](int places) {
             return Material("  ALPHATEST 1\n" +
                             Lines(places, [](int i) { return "  ALPHAFUNC " + std::string(kFuncs[i % 6]) + "\n"; },
                                   "  ALPHAFUNC LEQUAL\n"));
         }},
        {"a material's ALPHAREF", EReader::materialList, "ALPHAREF",
         [](int places) {
             return Material("  ALPHATEST 1\n" +
                             Lines(places, [](int i) { return "  ALPHAREF " + N(i) + ".5\n"; }, "  ALPHAREF 0.25\n"));
         }},
        {"a material's LIGHTMAP", EReader::materialList, "LIGHTMAP",
         [](int places) { return Material(Lines(places, [](int i) { return "  LIGHTMAP " + N(i + 2) + "\n"; }, "  LIGHTMAP 1\n")); }},
        {"a material's REQUIRED_TEXCOORDS", EReader::materialList, "REQUIRED_TEXCOORDS",
         [](int places) {
             return Material(
                 Lines(places, [](int i) { return "  REQUIRED_TEXCOORDS 1 " + N(i + 1) + "\n"; }, "  REQUIRED_TEXCOORDS 1 0\n"));
         }},
        {"a material's blend block", EReader::materialList, "BLEND_PARAMS_BEGIN",
         [](int places) {
             return Material("  BLENDMODE BM_CUSTOM\n" +
                             Lines(places,
                                   [](int i) { return "  BLEND_PARAMS_BEGIN BLENDCOLOR " + N(i) + " 0 0 1 BLEND_PARAMS_END\n"; },
                                   "  BLEND_PARAMS_BEGIN BLENDCOLOR 0.5 0 0 1 BLEND_PARAMS_END\n"));
         }},
        // The effect section of a material: a parameter's settings, each given again.
        {"a parameter's NAME", EReader::materialList, "NAME",
         [=](int places) {
             return TintSection(TintParameter(
                 Lines(places, [](int i) { return "        NAME \"n" + N(i) + "\"\n"; }, name), semantic, type, size));
         }},
        {"a parameter's SEMANTIC", EReader::materialList, "SEMANTIC",
         [=](int places) {
             return TintSection(TintParameter(
                 name, Lines(places, [](int i) { return "        SEMANTIC " + std::string(kSemantics[i % 2]) + "\n"; }, semantic),
                 type, size));
         }},
        {"a parameter's TYPE", EReader::materialList, "TYPE",
         [=](int places) {
             return TintSection(TintParameter(
                 name, semantic, Lines(places, [](int i) { return "        TYPE " + std::string(kTypes[i % 3]) + "\n"; }, type),
                 size));
         }},
        {"a parameter's SIZE", EReader::materialList, "SIZE",
         [=](int places) {
             return TintSection(TintParameter(name, semantic, type,
                                              Lines(places, [](int i) { return "        SIZE " + N(i + 2) + "\n"; }, size)));
         }},
        // DATA given again: its own value again loses nothing; another value is refused at
        // its place (a loss, no note of a value given again) and the effect's value stays,
        // while the block reads on.
        {"a parameter's DATA given again with its value", EReader::materialList, "DATA",
         [=](int places) {
             return TintSection("      PARAMETER\n" + name + semantic + type + size +
                                Lines(places, [](int) { return "        DATA 0 1 0\n"; }, "        DATA 0 1 0\n") +
                                "      END_OF_PARAMETER\n");
         },
         0, [](int) { return 0; }},
        {"a parameter's DATA given again with other values", EReader::materialList, "DATA",
         [=](int places) {
             return TintSection("      PARAMETER\n" + name + semantic + type + size +
                                Lines(places, [](int i) { return "        DATA " + N(i % 2) + " 1 0\n"; },
                                      "        DATA 0 1 0\n") +
                                "      END_OF_PARAMETER\n");
         },
         0, [](int) { return 0; }},
        {"an effect ENABLED and DISABLED in turn", EReader::materialList, "general",
         [](int places) {
             return GeneralSection(Lines(places,
                                         [](int i) {
                                             return i % 2 == 0 ? "    EFFECT \"general\"\n    DISABLED\n"
                                                               : "    EFFECT \"general\"\n    ENABLED\n";
                                         },
                                         "    EFFECT \"general\"\n    DISABLED\n"));
         },
         0,
         // The DISABLED before the first ENABLED goes as given again with the last value kept,
         // each one after it (the last line too) with the first kept, under the effect's name.
         [](int places) { return places / 2 + 1; }, true},
        // A sampler's texture descriptor that differs only in its embedded image: as DATA
        // given again in its PARAMETER block, and as the parameter given again.
        {"a sampler's DATA given again", EReader::materialList, "DATA",
         [](int places) {
             return StoneSection(StoneParameter(Lines(places, StoneData, StoneData(-1))));
         },
         // An embedded image is dearer to read than a number.
         100},
        {"a sampler parameter given again", EReader::materialList, "stoneMap",
         [](int places) {
             return StoneSection(
                 Lines(places, [](int i) { return StoneParameter(StoneData(i)); }, StoneParameter(StoneData(-1))));
         },
         100, [](int places) { return places - 1; }, true},
        // A data-only material's texture file, and its whole TEXTURE block.
        {"a data-only material's FILE_NAME", EReader::dummyList, "FILE_NAME",
         [](int places) {
             return "MATERIAL 0 \"m\"\n  TEXTURE 0\n" +
                    Lines(places, [](int i) { return "    FILE_NAME \"t" + N(i) + ".tga\"\n"; }, "    FILE_NAME \"a.tga\"\n") +
                    "  END_OF_TEXTURE\nEND_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
         }},
        {"a data-only material's TEXTURE block", EReader::dummyList, "TEXTURE",
         [](int places) {
             return "MATERIAL 0 \"m\"\n" +
                    Lines(places, [](int i) { return "  TEXTURE 0 FILE_NAME \"t" + N(i) + ".tga\" END_OF_TEXTURE\n"; },
                          "  TEXTURE 0 FILE_NAME \"a.tga\" END_OF_TEXTURE\n") +
                    "END_OF_MATERIAL\nEND_OF_MATERIAL_LIST\n";
         }},
    };
    // Each keyword of one blend block given again inside it.
    static const char* const kFactors[] = {"ZERO",          "ONE",           "SRC_COLOR",          "ONE_MINUS_SRC_COLOR",
                                           "DST_COLOR",     "ONE_MINUS_DST_COLOR", "SRC_ALPHA",    "ONE_MINUS_SRC_ALPHA",
                                           "DST_ALPHA",     "ONE_MINUS_DST_ALPHA", "CONSTANT_COLOR"};
    static const char* const kEquations[] = {"FUNC_ADD", "FUNC_SUBTRACT", "FUNC_REVERSE_SUBTRACT", "MIN"};
    const auto blend = [](const char* word, std::function<std::string(int)> value, const std::string& last) {
        const std::string key = std::string("    ") + word + " ";
        return SRow{std::string("a blend block's ") + word, EReader::materialList, word, [=](int places) {
                        return Material("  BLENDMODE BM_CUSTOM\n  BLEND_PARAMS_BEGIN\n" +
                                        Lines(places, [&](int i) { return key + value(i) + "\n"; }, key + last + "\n") +
                                        "  BLEND_PARAMS_END\n");
                    }};
    };
    rows.push_back(blend("BLENDEQUATION", [](int i) { return std::string(kEquations[i % 4]); }, "MAX"));
    // A factor of the destination takes any word but SRC_ALPHA_SATURATE.
    for (const char* word : {"SRCRGB", "DSTRGB", "SRCALPHA", "DSTALPHA"})
        rows.push_back(blend(word, [](int i) { return std::string(kFactors[i % 11]); }, "ONE_MINUS_CONSTANT_ALPHA"));
    rows.push_back(blend("BLENDCOLOR", [](int i) { return N(i) + " 0 0 1"; }, "0.5 0 0 1"));
    // An effect and a sampler parameter given again in later PROGRAM sections of the material.
    rows.push_back({"an effect ENABLED and DISABLED in PROGRAM sections in turn", EReader::materialList, "general",
                    [](int places) {
                        std::string body = Lines(places,
                                                 [](int i) {
                                                     return i % 2 == 0 ? "  PROGRAM\n    EFFECT \"general\"\n    DISABLED\n  END_OF_PROGRAM\n"
                                                                       : "  PROGRAM\n    EFFECT \"general\"\n    ENABLED\n  END_OF_PROGRAM\n";
                                                 },
                                                 "  PROGRAM\n    EFFECT \"general\"\n    DISABLED\n  END_OF_PROGRAM\n");
                        return Material(body);
                    },
                    0,
                    // As in one section: the DISABLED before the first ENABLED, and each one
                    // after it, the last too.
                    [](int places) { return places / 2 + 1; }, true});
    rows.push_back({"a sampler parameter given again in later PROGRAM sections", EReader::materialList, "stoneMap",
                    [](int places) {
                        const auto section = [](int i) {
                            return "  PROGRAM\n    EFFECT \"stone\"\n    ENABLED\n    PARAMETERS_BEGIN\n" +
                                   StoneParameter(StoneData(i)) + "    END_OF_PARAMETERS\n  END_OF_PROGRAM\n";
                        };
                        return Material(Lines(places, section, section(-1)));
                    },
                    100, [](int places) { return places - 1; }, true});
    // A texture descriptor's keywords.
    const auto texture = [](const std::string& what, const char* word, std::function<std::string(int)> line, std::string last,
                            std::function<int(int)> noted = [](int places) { return places - 1; }) {
        return SRow{what, EReader::texture, word,
                    [line, last](int places) {
                        return "  FILE_NAME \"a.tga\"\r\n" + Lines(places, line, last) + "END_OF_TEXTURE\r\n";
                    },
                    0, noted};
    };
    static const char* const kFilters[] = {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST", "LINEAR_MIPMAP_NEAREST",
                                           "NEAREST_MIPMAP_LINEAR"};
    static const char* const kModes[] = {"REPLACE", "DECAL", "BLEND", "ADD"};
    static const char* const kFormats[] = {"RGB", "RGBA", "LUMINANCE", "ALPHA"};
    rows.push_back({"a texture's FILE_NAME", EReader::texture, "FILE_NAME", [](int places) {
                        return Lines(places, [](int i) { return "  FILE_NAME \"t" + N(i) + ".tga\"\r\n"; },
                                     "  FILE_NAME \"a.tga\"\r\n") +
                               "END_OF_TEXTURE\r\n";
                    }});
    rows.push_back(texture("a texture's U_WRAP and U_CLAMP", "U_WRAP",
                           [](int i) { return i % 2 == 0 ? "  U_WRAP\r\n" : "  U_CLAMP\r\n"; }, "  U_CLAMP\r\n", EveryOther));
    rows.push_back(texture("a texture's MIN_FILTER", "MIN_FILTER",
                           [](int i) { return "  MIN_FILTER " + std::string(kFilters[i % 5]) + "\r\n"; },
                           "  MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"));
    rows.push_back(texture("a texture's MAG_FILTER", "MAG_FILTER",
                           [](int i) { return "  MAG_FILTER " + std::string(i % 2 == 0 ? "LINEAR" : "NEAREST") + "\r\n"; },
                           "  MAG_FILTER NEAREST\r\n", EveryOther));
    rows.push_back(texture("a texture's ANISO_LEVEL", "ANISO_LEVEL",
                           [](int i) { return "  ANISO_LEVEL " + N(i + 2) + "\r\n"; }, "  ANISO_LEVEL 1\r\n"));
    rows.push_back(texture("a texture's TEX_ENV_COLOR", "TEX_ENV_COLOR",
                           [](int i) { return "  TEX_ENV_COLOR " + N(i) + " 0 0 1\r\n"; }, "  TEX_ENV_COLOR 0.5 0 0 1\r\n"));
    rows.push_back(texture("a texture's MODE", "MODE",
                           [](int i) { return "  MODE " + std::string(kModes[i % 4]) + "\r\n"; }, "  MODE MODULATE\r\n"));
    rows.push_back(texture("a texture's MIPMAP_ON and MIPMAP_OFF", "MIPMAP_OFF",
                           [](int i) { return i % 2 == 0 ? "  MIPMAP_OFF\r\n" : "  MIPMAP_ON\r\n"; }, "  MIPMAP_ON\r\n", EveryOther));
    rows.push_back(texture("a texture's TEX_GEN_S_KOEFS", "TEX_GEN_S_KOEFS",
                           [](int i) { return "  TEX_GEN_S EYE_LINEAR\r\n  TEX_GEN_S_KOEFS " + N(i) + " 0 0 1\r\n"; },
                           "  TEX_GEN_S EYE_LINEAR\r\n  TEX_GEN_S_KOEFS 0.5 0 0 1\r\n"));
    rows.push_back(texture("a texture's TEXFORMAT", "TEXFORMAT",
                           [](int i) { return "  TEXFORMAT " + std::string(kFormats[i % 4]) + "\r\n"; }, "  TEXFORMAT DEFAULT\r\n"));
    rows.push_back(texture("a texture's MUTABLE and IMMUTABLE", "MUTABLE",
                           [](int i) { return i % 2 == 0 ? "  MUTABLE\r\n" : "  IMMUTABLE\r\n"; }, "  IMMUTABLE\r\n", EveryOther));
    // The combine block is a part of its MODE's value.
    rows.push_back(texture("a texture's combine block", "MODE",
                           [](int i) { return "  MODE COMBINE COMBINE_PARAMS_BEGIN SCALE_RGB " + N(i % 2 + 1) +
                                              " SCALE_ALPHA " + N(i % 3 + 1) + " COMBINE_PARAMS_END\r\n"; },
                           "  MODE COMBINE COMBINE_PARAMS_BEGIN SCALE_RGB 4 SCALE_ALPHA 4 COMBINE_PARAMS_END\r\n"));
    // The wraps of the other two coordinates, as U's.
    for (const char* coordinate : {"V", "W"}) {
        const std::string wrap = std::string("  ") + coordinate + "_WRAP\r\n", clamp = std::string("  ") + coordinate + "_CLAMP\r\n";
        rows.push_back(texture(coordinate[0] == 'V' ? "a texture's V_WRAP and V_CLAMP" : "a texture's W_WRAP and W_CLAMP",
                               coordinate[0] == 'V' ? "V_WRAP" : "W_WRAP",
                               [wrap, clamp](int i) { return i % 2 == 0 ? wrap : clamp; }, clamp, EveryOther));
    }
    // Each coordinate's generation mode, and the planes of the three coordinates after S.
    static const char* const kTexGens[] = {"OBJECT_LINEAR", "EYE_LINEAR", "SPHERE_MAP", "REFLECTION_MAP"};
    static const char* const kTexGenWords[] = {"TEX_GEN_S", "TEX_GEN_T", "TEX_GEN_R", "TEX_GEN_Q"};
    static const char* const kTexGenWhat[] = {"a texture's TEX_GEN_S", "a texture's TEX_GEN_T", "a texture's TEX_GEN_R",
                                              "a texture's TEX_GEN_Q"};
    static const char* const kKoefsWords[] = {"TEX_GEN_S_KOEFS", "TEX_GEN_T_KOEFS", "TEX_GEN_R_KOEFS", "TEX_GEN_Q_KOEFS"};
    static const char* const kKoefsWhat[] = {"", "a texture's TEX_GEN_T_KOEFS", "a texture's TEX_GEN_R_KOEFS",
                                             "a texture's TEX_GEN_Q_KOEFS"};
    for (int c = 0; c < 4; ++c) {
        const std::string mode = std::string("  ") + kTexGenWords[c] + " ";
        rows.push_back(texture(kTexGenWhat[c], kTexGenWords[c],
                               [mode](int i) { return mode + kTexGens[i % 4] + "\r\n"; }, mode + "NORMAL_MAP\r\n"));
        if (c == 0) continue;  // S's planes have their row above
        const std::string koefs = std::string("  ") + kKoefsWords[c] + " ", linear = mode + "EYE_LINEAR\r\n";
        rows.push_back(texture(kKoefsWhat[c], kKoefsWords[c],
                               [linear, koefs](int i) { return linear + koefs + N(i) + " 0 0 1\r\n"; },
                               linear + koefs + "0.5 0 0 1\r\n"));
    }
    // An embedded image given again, which the image read last replaces whole; and the
    // mutability words before an image, which sets the mutability itself.
    const auto image = [](int i) {
        char pixels[16];
        std::snprintf(pixels, sizeof pixels, "%08x", unsigned(i));
        return "  RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE COMPRESSED FALSE BLOCK_SIZE 0 "
               "TEX_INTERNAL_FORMAT 32856 WIDTH 1 HEIGHT 1 ALGN_BYTE_WIDTH 4 TEX_FORMAT 6408 TEX_TYPE 5121 MIPMAPPED "
               "FALSE MAX_LEVEL 0 IMG_DATA 4 " +
               std::string(pixels) + " IMG_DATA_END RAW_IMAGE_END\r\n";
    };
    {
        SRow row = texture("a texture's RAW_IMAGE", "RAW_IMAGE", image, image(-1));
        row.places = 100;  // an embedded image is dearer to read than a word
        rows.push_back(row);
    }
    rows.push_back(texture("a texture's MUTABLE and IMMUTABLE before its RAW_IMAGE", "MUTABLE",
                           [](int i) { return i % 2 == 0 ? "  MUTABLE\r\n" : "  IMMUTABLE\r\n"; }, image(-1), EveryOther));
    // Each keyword of a combine block given again inside one block (the block's values are
    // noted at their own keywords, the MODE given once keeps its place).
    const auto combine = [texture](const std::string& what, const char* word, std::function<std::string(int)> value,
                                   const std::string& last, std::function<int(int)> noted = [](int places) {
                                       return places - 1;
                                   }) {
        const std::string key = std::string(" ") + word + " ";
        SRow row = texture(what, word, [key, value](int i) { return key + value(i) + "\r\n"; }, key + last + "\r\n", noted);
        const auto lines = row.text;
        row.text = [lines](int places) {
            std::string text = lines(places);
            // Wrapped in the block of one MODE COMBINE, after the descriptor's FILE_NAME.
            const size_t start = text.find("\r\n") + 2, end = text.rfind("END_OF_TEXTURE");
            return text.substr(0, start) + "  MODE COMBINE COMBINE_PARAMS_BEGIN\r\n" + text.substr(start, end - start) +
                   "  COMBINE_PARAMS_END\r\n" + text.substr(end);
        };
        return row;
    };
    static const char* const kCombineModes[] = {"REPLACE", "MODULATE", "ADD", "ADD_SIGNED"};
    static const char* const kSources[] = {"TEXTURE", "CONSTANT", "PRIMARY_COLOR"};
    static const char* const kOperands[] = {"SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA"};
    const auto mode = [](int i) { return std::string(kCombineModes[i % 4]); };
    rows.push_back(combine("a combine block's COMBINE_RGB", "COMBINE_RGB", mode, "SUBTRACT"));
    rows.push_back(combine("a combine block's COMBINE_ALPHA", "COMBINE_ALPHA", mode, "INTERPOLATE"));
    // A source is one of four words or any of 32 units.
    const auto source = [](int i) { return i % 4 < 3 ? std::string(kSources[i % 4]) : "TEXTURE_N " + N(i / 4 % 32); };
    for (const char* word : {"SRC0_RGB", "SRC1_RGB", "SRC2_RGB", "SRC0_ALPHA", "SRC1_ALPHA", "SRC2_ALPHA"})
        rows.push_back(combine(std::string("a combine block's ") + word, word, source, "PREVIOUS"));
    for (const char* word : {"OP0_RGB", "OP1_RGB", "OP2_RGB"})
        rows.push_back(combine(std::string("a combine block's ") + word, word,
                               [](int i) { return std::string(kOperands[i % 3]); }, "ONE_MINUS_SRC_ALPHA"));
    // An alpha operand takes the two alpha words only.
    for (const char* word : {"OP0_ALPHA", "OP1_ALPHA", "OP2_ALPHA"})
        rows.push_back(combine(std::string("a combine block's ") + word, word,
                               [](int i) { return std::string(i % 2 == 0 ? "SRC_ALPHA" : "ONE_MINUS_SRC_ALPHA"); },
                               "ONE_MINUS_SRC_ALPHA", EveryOther));
    for (const char* word : {"SCALE_RGB", "SCALE_ALPHA"})
        rows.push_back(combine(std::string("a combine block's ") + word, word,
                               [](int i) { return N(i % 2 + 1); }, "4"));
    // Each keyword of an embedded image's block given again inside it: its header, its table
    // of levels given again, an entry's keywords. The last value is the one-pixel image's.
    struct SImageLine {
        const char* word;
        const char* value;
    };
    static const SImageLine kImage[] = {
        {"BITS_PER_PIXEL", "32"}, {"COMPONENTS", "4"},     {"PACKED", "FALSE"},      {"COMPRESSED", "FALSE"},
        {"BLOCK_SIZE", "0"},      {"TEX_INTERNAL_FORMAT", "32856"}, {"WIDTH", "1"}, {"HEIGHT", "1"},
        {"ALGN_BYTE_WIDTH", "4"}, {"TEX_FORMAT", "6408"},  {"TEX_TYPE", "5121"},     {"MIPMAPPED", "TRUE"},
        {"MAX_LEVEL", "0"},       {"MIPMAPS", ""},         {"MM_WIDTH", "1"},        {"MM_HEIGHT", "1"},
        {"MM_OFFSET", "0"},       {"MM_ALGN_BYTE_WIDTH", "4"},
    };
    const auto imageLine = [](const SImageLine& l) { return std::string(l.word) + (*l.value != 0 ? " " : "") + l.value; };
    for (const SImageLine& given : kImage) {
        const std::string word = given.word;
        const bool flag = word == "PACKED" || word == "COMPRESSED" || word == "MIPMAPPED";
        // The other values of a flag, every other place; a table of one entry of another pitch.
        const auto other = [word, flag](int i) {
            if (word == "MIPMAPS")
                return std::string("MIPMAPS MM_LEVEL 0 MM_ALGN_BYTE_WIDTH ") + N(i + 8) + " MM_LEVEL_END 0 MIPMAPS_END";
            if (flag) return word + (i % 2 == 0 ? (word == "MIPMAPPED" ? " FALSE" : " TRUE") : (word == "MIPMAPPED" ? " TRUE" : " FALSE"));
            return word + " " + N(i + 100);
        };
        SRow row{"an embedded image's " + word, EReader::texture, given.word, [other, given, imageLine](int places) {
                     std::string text = "  RAW_IMAGE RAW_IMAGE\r\n";
                     for (const SImageLine& l : kImage) {
                         std::string line = imageLine(l);
                         if (l.word == std::string("MIPMAPS")) line = "MIPMAPS MM_LEVEL 0";
                         else if (l.word == std::string("MM_ALGN_BYTE_WIDTH")) line += " MM_LEVEL_END 0 MIPMAPS_END";
                         const std::string last = "    " + line + "\r\n";
                         if (l.word != given.word) {
                             text += last;
                             continue;
                         }
                         // The table given again comes whole before the last one.
                         text += Lines(places, [other](int i) { return "    " + other(i) + "\r\n"; }, last);
                     }
                     return "  FILE_NAME \"a.tga\"\r\n" + text + "    IMG_DATA 4 0a0b0c0d IMG_DATA_END\r\n  RAW_IMAGE_END\r\nEND_OF_TEXTURE\r\n";
                 }};
        if (flag) row.noted = EveryOther;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace repeat_rows
