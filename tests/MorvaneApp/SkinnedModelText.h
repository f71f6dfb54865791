#pragma once
// A skinned model in the text form the converter writes, shared by the converter tests and the
// library's, and the damages both make to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace converter_test {

// A skinned model as the converter writes it in text: a helper on bone "hand", an animated
// mesh blending two bones and one of a single bone (a normal link whose vertices carry no
// weights).
inline constexpr char kSkinnedModelText[] =
    "#!TXT#MODEL#\r\n"
    "MODEL \"walker\"\r\n"
    "EXPORT_VERSION 5\r\n"
    "SOURCE_FILE \"#kstsave#\"\r\n"
    "MATERIAL_LIST\r\n"
    "END_OF_MATERIAL_LIST\r\n"
    "MATERIAL_TABLE\r\n"
    "END_OF_MATERIAL_TABLE\r\n"
    "HELPER \"muzzle\"\r\n"
    "  TYPE 1\r\n"
    "  PIVOT 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\r\n"
    "  LINKINFO LINK_TYPE NORMAL\r\n"
    "    PARENT \"hand\"\r\n"
    "      PIVOT -4.371139e-08 -1 0 1 1 -4.371139e-08 0 2 0 0 1 3 0 0 0 1\r\n"
    "    END_OF_PARENT\r\n"
    "  END_OF_LINKINFO\r\n"
    "END_OF_HELPER \"muzzle\"\r\n"
    "ANIMATED_MESH \"leg\"\r\n"
    "LINKINFO\r\n"
    "  LINK_TYPE SKIN\r\n"
    "  BONES 2\r\n"
    "    BONE \"hip\"\r\n"
    "      PIVOT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
    "    END_OF_BONE\r\n"
    "    BONE \"knee\"\r\n"
    "      PIVOT 1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1\r\n"
    "    END_OF_BONE\r\n"
    "  END_OF_BONES\r\n"
    "END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\r\n"
    "WVERTS 3\r\n"
    "0 0 0 0 0 1 1 1 \"hip\"\r\n"
    "1 0 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "0 1 0 0 0 1 2 0.5 \"hip\" 0.5 \"knee\"\r\n"
    "GENERIC_ATTRIBS\r\n"
    "GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    "GROUP 0 TYPE_LIST\r\n"
    "COUNT 3\r\n"
    "0 1 2\r\n"
    "END_OF_GROUP 0\r\n"
    "END_OF_MESH \"leg\"\r\n"
    "ANIMATED_MESH \"hat\"\r\n"
    "LINKINFO\r\n"
    "  LINK_TYPE NORMAL\r\n"
    "  PARENT \"head\"\r\n"
    "    PIVOT 1 0 0 0 0 1 0 2 0 0 1 0 0 0 0 1\r\n"
    "  END_OF_PARENT\r\n"
    "END_OF_LINKINFO\r\n"
    "FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\n"
    "VERTS 3\r\n"
    "0 0 0\r\n"
    "1 0 0\r\n"
    "0 1 0\r\n"
    "GENERIC_ATTRIBS\r\n"
    "GENERIC_ATTRIBS_END\r\n"
    "PRIMITIVE_GEOMETRY_GROUPS 1\r\n"
    "GROUP 0 TYPE_FAN\r\n"
    "COUNT 3\r\n"
    "2 1 0\r\n"
    "END_OF_GROUP 0\r\n"
    "END_OF_MESH \"hat\"\r\n"
    "END_OF_MODEL\r\n";

// A damage of the skinned model: anchor's lines replaced by replacement's (both without their
// CR LF), of which line damagedLine (from 0) is the one a refusal names, at word.
struct SSkinnedDamage {
    const char* what;
    const char* anchor;       // lines of the skinned model, unique in it
    const char* replacement;  // what takes its place
    int damagedLine;
    const char* word;
};

// The skinned model with d's anchor replaced; *line receives the line number (from 1) of the
// replacement's damagedLine.
inline std::string DamagedSkinnedModel(const SSkinnedDamage& d, long long* line) {
    const auto crLf = [](const std::string& lines) {
        std::string text;
        for (const char c : lines) {
            if (c == '\n') text += '\r';
            text += c;
        }
        return text;
    };
    std::string text = kSkinnedModelText;
    const std::string anchor = crLf(std::string(d.anchor) + "\n");
    const size_t at = text.find(anchor);
    EXPECT_NE(std::string::npos, at) << d.anchor;
    EXPECT_EQ(std::string::npos, text.find(anchor, at + 1)) << d.anchor;
    if (at == std::string::npos) return text;
    *line = std::count(text.begin(), text.begin() + long(at), '\n') + 1 + d.damagedLine;
    text.replace(at, anchor.size(), crLf(std::string(d.replacement) + "\n"));
    return text;
}

// The skinned model with one material, "skin" (texture unit 0, "skin.tga"), in its list, used
// by the leg so that its binary form keeps it; and that text cut after the material's
// TEXTURE block, a file that ends inside the material. Both are empty when the model is not
// as they expect.
struct SSkinnedWithMaterial {
    std::string whole;
    std::string cutInMaterial;
};

inline SSkinnedWithMaterial SkinnedModelWithMaterial() {
    const std::string model = kSkinnedModelText;
    const std::string materialHead =
        "  MATERIAL 0 \"skin\"\r\n    TEXTURE 0\r\n      FILE_NAME \"skin.tga\"\r\n    END_OF_TEXTURE\r\n";
    const size_t list = model.find("END_OF_MATERIAL_LIST\r\n");
    EXPECT_NE(std::string::npos, list);
    if (list == std::string::npos) return {};
    std::string whole = model.substr(0, list) + materialHead + "  END_OF_MATERIAL\r\n" + model.substr(list);
    const size_t tableEnd = whole.find("END_OF_MATERIAL_TABLE\r\n");
    EXPECT_NE(std::string::npos, tableEnd);
    if (tableEnd == std::string::npos) return {};
    whole.insert(tableEnd, "MESH 0 USES 0\r\n");
    return {whole, whole.substr(0, list + materialHead.size())};
}

// The bytes of a pivot in the binary form: its id and 16 floats.
inline constexpr size_t kSkinnedPivotBytes = 2 + 16 * 4;

// Where the helper's link pivot stands in the skinned model's binary form (npos when it is
// not found): its id (6) after the helper's name, with END_OF_PARENT's id (5) after its floats.
inline size_t SkinnedHelperPivot(const std::string& binary) {
    const size_t helper = binary.find("muzzle");
    if (helper == std::string::npos) return std::string::npos;
    size_t pivot = binary.find(std::string("\x06\x00", 2), helper);
    while (pivot != std::string::npos &&
           binary.compare(pivot + kSkinnedPivotBytes, 2, std::string("\x05\x00", 2)) != 0)
        pivot = binary.find(std::string("\x06\x00", 2), pivot + 1);
    return pivot;
}

}  // namespace converter_test
