#pragma once
// MODEL files of one quad mesh for the window models of GUI tests.

#include <string>

namespace gui_model_test {

// A MODEL file of one quad mesh of width x height units at the origin, its triangles wound
// as GUI models are (the side hit tests count).
inline std::string QuadModelText(int width, int height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "MODEL \"m\" MATERIAL_LIST MATERIAL 0 \"a\" END_OF_MATERIAL END_OF_MATERIAL_LIST "
           "MATERIAL_TABLE MESH 0 USES 0 END_OF_MATERIAL_TABLE "
           "MESH \"n\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 4 0 0 0 " + w + " 0 0 " + w + " " + h + " 0 0 " + h +
           " 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 6 0 2 1 0 3 2 END_OF_GROUP 0 END_OF_MESH \"n\" "
           "END_OF_MODEL";
}

// A 4 x 4 quad model whose material has the texture image with no filter or mipmap setting
// of its own: it takes the texture manager's defaults.
inline std::string TexturedModelText(const std::string& image) {
    std::string text = QuadModelText(4, 4);
    const std::string material = "MATERIAL 0 \"a\" END_OF_MATERIAL";
    text.replace(text.find(material), material.size(),
                 "MATERIAL 0 \"t\" TEXTURE 0 FILE_NAME \"" + image + "\" END_OF_TEXTURE END_OF_MATERIAL");
    return text;
}

}  // namespace gui_model_test
