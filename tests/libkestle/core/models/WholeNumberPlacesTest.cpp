// Every place of a model where a whole number stands refuses a number that an int cannot hold
// at that number, before its reader judges what the number means: the model keeps the number,
// as written, at its line as the input lost, and the readers report nothing of their own (what
// they would say comes from a value the file does not hold, or from the end the stream answers
// after the number). Numbers above the range, below it, and beyond it with low 32 bits that an
// int would take for a good value.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/LoadedModelSupport.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/streams/DroppedInput.h"

namespace {

const char kIdentity[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// A model that uses every whole-number place the converter's models hold. Each place is
// "{name=value}": the value the model is whole with.
std::string ModelTemplate() {
    return std::string("#!TXT#MODEL#\n"
                       "MODEL \"m\"\n"
                       "EXPORT_VERSION {version=5}\n"
                       "SOURCE_FILE \"#kstsave#\"\n"
                       "MATERIAL_LIST\n"
                       "  MATERIAL {material=0} \"plain\"\n"
                       "    REQUIRED_TEXCOORDS {texcoords=1} {texcoordsFlag=0}\n"
                       "    ALPHATEST {alphatest=0}\n"
                       "  END_OF_MATERIAL\n"
                       "END_OF_MATERIAL_LIST\n"
                       "MATERIAL_TABLE\n"
                       "MESH {tableMesh=0} USES {tableUses=0}\n"
                       "MESH 1 USES 0\n"
                       "END_OF_MATERIAL_TABLE\n"
                       "BASIC_HELPER \"h\"\n"
                       "  TYPE {helperType=0}\n"
                       "  PIVOT ") +
           kIdentity +
           "\n"
           "END_OF_HELPER \"h\"\n"
           "MESH \"a\"\n"
           "FIXED_VERTEX_ATTRIBS {attribCount=7} {positionSize=3} {texSize=0} 0 0 0 0 {lastSize=0}\n"
           "VERTS {verts=3}\n"
           "0 0 0\n1 0 0\n0 1 0\n"
           "GENERIC_ATTRIBS\n"
           "GENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS {groups=1}\n"
           "GROUP {group=0} TYPE_LIST\n"
           "COUNT {count=3}\n"
           "0 1 {index=2}\n"
           "END_OF_GROUP {endOfGroup=0}\n"
           "END_OF_MESH \"a\"\n"
           "ANIMATED_MESH \"s\"\n"
           "LINKINFO\n"
           "  LINK_TYPE SKIN\n"
           "  BONES {bones=1}\n"
           "    BONE \"b\"\n"
           "      PIVOT " +
           kIdentity +
           "\n"
           "    END_OF_BONE\n"
           "  END_OF_BONES\n"
           "END_OF_LINKINFO\n"
           "FIXED_VERTEX_ATTRIBS 7 3 0 3 0 0 0 0\n"
           "WVERTS {wverts=3}\n"
           "0 0 0 0 0 1 0\n"
           "1 0 0 0 0 1 {vertexBones=1} 1 \"b\"\n"
           "0 1 0 0 0 1 0\n"
           "GENERIC_ATTRIBS\n"
           "GENERIC_ATTRIBS_END\n"
           "PRIMITIVE_GEOMETRY_GROUPS 1\n"
           "GROUP 0 TYPE_LIST\n"
           "COUNT 3\n"
           "{firstIndex=0} 1 2\n"
           "END_OF_GROUP 0\n"
           "END_OF_MESH \"s\"\n"
           "END_OF_MODEL\n";
}

// Places that stand in texts of their own: their readers need more than the model above.
// Each holds "@" where the number stands; nothing after the number is read.
const std::pair<const char*, const char*> kOwnTexts[] = {
    {"TEXTURE unit",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\n  MATERIAL 0 \"t\"\n    TEXTURE @\n      FILE_NAME \"a.tga\"\n"},
    {"DUMMY_MODEL table mesh",
     "#!TXT#DUMMY_MODEL#\nDUMMY_MODEL \"d\"\nMATERIAL_LIST\n  MATERIAL 0 \"x\"\n  END_OF_MATERIAL\n"
     "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH @ USES 0\n"},
    {"DUMMY_MODEL table material",
     "#!TXT#DUMMY_MODEL#\nDUMMY_MODEL \"d\"\nMATERIAL_LIST\n  MATERIAL 0 \"x\"\n  END_OF_MATERIAL\n"
     "END_OF_MATERIAL_LIST\nMATERIAL_TABLE\nMESH 0 USES @\n"},
    {"GEN_ATTR_VERT_DATA slots",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 1\n0 0 0\nGENERIC_ATTRIBS\nGEN_ATTR_VERT_DATA @ 4\n"},
    {"GEN_ATTR_VERT_DATA floats",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 1\n0 0 0\nGENERIC_ATTRIBS\nGEN_ATTR_VERT_DATA 4 @\n"},
    {"GEN_ATTR_STATE_DATA",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 1\n0 0 0\nGENERIC_ATTRIBS\nGEN_ATTR_STATE_DATA @\n"},
    {"generic SIZE",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 1\n0 0 0\nGENERIC_ATTRIBS\nGENERIC_ATTRIB\n"
     "NAME \"tangent\"\nSEMANTIC TANGENT\nSIZE @\n"},
    {"VERTEX_TYPE",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nVERTEX_TYPE @\n"},
    {"MATERIAL_REF",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "MESH \"g\"\nMATERIAL_REF @\n"},
    {"LINKINFO of a helper, BONES",
     "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
     "HELPER \"h\"\n  TYPE 1\n  LINKINFO LINK_TYPE SKIN\n  BONES @\n"},
};

// The template with every place at its value but name, which holds number; *line receives
// the line of number.
std::string WithNumberAt(const std::string& name, const std::string& number, long long* line) {
    std::string text = ModelTemplate();
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
        const size_t equals = text.find('=', at);
        const size_t end = text.find('}', at);
        const std::string place = text.substr(at + 1, equals - at - 1);
        const std::string value = place == name ? number : text.substr(equals + 1, end - equals - 1);
        if (place == name && line != nullptr) *line = 1 + std::count(text.begin(), text.begin() + long(at), '\n');
        text.replace(at, end + 1 - at, value);
    }
    return text;
}

std::vector<std::string> TemplatePlaces() {
    std::vector<std::string> names;
    const std::string text = ModelTemplate();
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
        names.push_back(text.substr(at + 1, text.find('=', at) - at - 1));
    return names;
}

class WholeNumberPlacesTest : public models_test::MaterialModelTest {
protected:
    // Loads text as in.txt: the model's load result, and in *dropped what it lost.
    int Load(const std::string& text, SDroppedInput* dropped) {
        WriteTestFile("in.txt", text);
        return models_test::LoadDropped(models_, "in.txt", dropped);
    }

    // Loads text, whose number stands at line: the number is the input lost, as written, at
    // its line, and nothing else was reported.
    void ExpectRefused(const std::string& what, const std::string& text, const std::string& number, long long line) {
        console_.messages.clear();
        capture_.Clear();
        SDroppedInput dropped;
        Load(text, &dropped);
        const std::string context = what + " " + number;
        EXPECT_TRUE(dropped.dropped) << context;
        EXPECT_EQ(di_outOfRange, dropped.kind) << context;
        EXPECT_EQ(number, dropped.word) << context;
        EXPECT_TRUE(dropped.text) << context;
        EXPECT_EQ(line, LineOfText(g_vfs, "in.txt", dropped.offset)) << context;
        std::string reports;
        for (const config_test::SMessage& m : console_.messages)
            if (m.type == MT_ERROR || m.type == MT_WARNING || m.type == MT_LOAD_ERROR) reports += m.text;
        for (const std::string& rls : capture_.Texts(nuk::LOG_LEVEL_RLS_ASSERT)) reports += rls;
        EXPECT_EQ("", reports) << context;
    }

    CMaterialManager materials_{nullptr, nullptr};
    CDummyMaterialManager dummyMaterials_{nullptr};
    CMeshManager meshes_;
    CModelManager models_{&materials_, &dummyMaterials_, &meshes_};
};

const char* const kNumbers[] = {"2147483648", "-2147483649", "4294967301", "-4294967299", "+4294967296",
                                "99999999999999999999", "4294967296.0"};

TEST_F(WholeNumberPlacesTest, TheTemplateIsWholeAtItsValues) {
    SDroppedInput dropped;
    EXPECT_EQ(0, Load(WithNumberAt("", "", nullptr), &dropped));
    EXPECT_FALSE(dropped.dropped) << dropped.word;
}

TEST_F(WholeNumberPlacesTest, EveryPlaceOfTheModelRefusesANumberBeyondAnIntAtIt) {
    for (const std::string& place : TemplatePlaces()) {
        for (const char* number : kNumbers) {
            long long line = 0;
            const std::string text = WithNumberAt(place, number, &line);
            ExpectRefused(place, text, number, line);
        }
    }
}

TEST_F(WholeNumberPlacesTest, PlacesInTheirOwnTextsRefuseANumberBeyondAnIntAtIt) {
    for (const auto& [what, withMark] : kOwnTexts) {
        for (const char* number : kNumbers) {
            std::string text = withMark;
            const size_t at = text.find('@');
            const long long line = 1 + std::count(text.begin(), text.begin() + long(at), '\n');
            text.replace(at, 1, number);
            ExpectRefused(what, text, number, line);
        }
    }
}

// A number beyond an int in an array of numbers is refused wherever the array holds it:
// the indices of a large group, read in pieces, and the last of them.
TEST_F(WholeNumberPlacesTest, LargeGroupsRefuseANumberBeyondAnIntWhereverItStands) {
    const int count = 3 * 65536;
    for (const int at : {7, count / 2 + 3, count - 1}) {
        for (const char* number : {"-2147483649", "4294967297"}) {
            std::string text =
                "#!TXT#MODEL#\nMODEL \"m\"\nMATERIAL_LIST\nEND_OF_MATERIAL_LIST\nMATERIAL_TABLE\nEND_OF_MATERIAL_TABLE\n"
                "MESH \"g\"\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\nVERTS 3\n0 0 0\n1 0 0\n0 1 0\nGENERIC_ATTRIBS\n"
                "GENERIC_ATTRIBS_END\nPRIMITIVE_GEOMETRY_GROUPS 1\nGROUP 0 TYPE_LIST\nCOUNT " +
                std::to_string(count) + "\n";
            long long line = 0;
            for (int i = 0; i < count; ++i) {
                if (i == at) line = 1 + std::count(text.begin(), text.end(), '\n');
                text += i == at ? std::string(number) : std::to_string(i % 3);
                text += i % 10 == 9 ? "\n" : " ";
            }
            text += "\nEND_OF_GROUP 0\nEND_OF_MESH \"g\"\nEND_OF_MODEL\n";
            ExpectRefused("index " + std::to_string(at), text, number, line);
        }
    }
}

}  // namespace
