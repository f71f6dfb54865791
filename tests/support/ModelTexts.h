#pragma once
// Small model texts that the library's tests and the converters' tests both load, written once
// so that a change to the form reaches every test that relies on it.

#include <string>
#include <vector>

namespace test_support {

// A mesh block of one triangle (position, texture coordinates, normal) named name, as it
// follows its MESH keyword, with the converter's CR LF line ends.
inline std::string TriangleMeshText(const std::string& name) {
    return "\"" + name +
           "\"\r\n"
           "FIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\n"
           "VERTS 3\r\n"
           "0 0 0 0 0 0 0 1\r\n"
           "1 0 0 1 0 0 0 1\r\n"
           "0 1 0.5 0 1 0 0 1\r\n"
           "GENERIC_ATTRIBS\r\n"
           "GENERIC_ATTRIBS_END\r\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
           "GROUP 0 TYPE_LIST\r\n"
           "COUNT 3\r\n"
           "0 1 2\r\n"
           "END_OF_GROUP 0\r\n"
           "END_OF_MESH \"" +
           name + "\"\r\n";
}

// A data-only model "sign": one triangle, mesh "board", drawn with material "board" whose
// texture unit 0 is textureFile; LF line ends.
inline std::string SignModelText(const std::string& textureFile) {
    return "#!TXT#DUMMY_MODEL#\n"
           "DUMMY_MODEL \"sign\"\n"
           "MATERIAL_LIST\n"
           "  MATERIAL 0 \"board\"\n"
           "    TEXTURE 0\n"
           "      FILE_NAME \"" +
           textureFile +
           "\"\n"
           "    END_OF_TEXTURE\n"
           "  END_OF_MATERIAL\n"
           "END_OF_MATERIAL_LIST\n"
           "MATERIAL_TABLE\n"
           "MESH 0 USES 0\n"
           "END_OF_MATERIAL_TABLE\n"
           "MESH \"board\"\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\n"
           "VERTS 3\n"
           "0 0 0\n1 0 0\n0 1 0\n"
           "GENERIC_ATTRIBS\n"
           "GENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\n"
           "GROUP 0 TYPE_LIST\n"
           "COUNT 3\n"
           "0 1 2\n"
           "END_OF_GROUP 0\n"
           "END_OF_MESH \"board\"\n"
           "END_OF_MODEL\n";
}

// A model "many" of one material a name, whose one texture names it, each of its own
// TEX_ENV_COLOR (so that none equals another), and a mesh of a triangle for each material,
// using it; LF line ends.
inline std::string MaterialsNamingTexturesText(const std::vector<std::string>& names) {
    const int count = static_cast<int>(names.size());
    std::string text = "#!TXT#MODEL#\nMODEL \"many\"\nMATERIAL_LIST\n";
    for (int i = 0; i < count; ++i)
        text += "  MATERIAL " + std::to_string(i) + " \"m" + std::to_string(i) + "\"\n    TEXTURE 0\n      FILE_NAME \"" +
                names[static_cast<size_t>(i)] + "\"\n      TEX_ENV_COLOR " + std::to_string(i + 1) +
                " 0 0 1\n    END_OF_TEXTURE\n  END_OF_MATERIAL\n";
    text += "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\n";
    for (int i = 0; i < count; ++i) text += "MESH " + std::to_string(i) + " USES " + std::to_string(i) + "\n";
    text += "END_OF_MATERIAL_TABLE\n";
    for (int i = 0; i < count; ++i)
        text += "MESH \"m" + std::to_string(i) +
                "\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\nGENERIC_ATTRIBS\n"
                "GENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT 3\n0 1 2\nEND_OF_GROUP 0\n"
                "END_OF_MESH \"m" + std::to_string(i) + "\"\n";
    return text + "END_OF_MODEL\n";
}

// The same, count materials naming script.
inline std::string MaterialsNamingOneTextureText(const std::string& script, int count) {
    return MaterialsNamingTexturesText(std::vector<std::string>(static_cast<size_t>(count), script));
}

}  // namespace test_support
