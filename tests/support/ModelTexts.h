#pragma once
// Small model texts that the library's tests and the converters' tests both load, written once
// so that a change to the form reaches every test that relies on it.

#include <string>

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

}  // namespace test_support
