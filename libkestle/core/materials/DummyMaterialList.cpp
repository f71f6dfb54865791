// The data-only material list: a name and at most one texture file per material.

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialBlockReader.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/KeywordPlaces.h"

namespace {

void ReportListError(LoadStream* ls) {
    NUK_ASSERT_RLS("error in dummy material list before \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                   ls->GetFileName());
}

void ReportMaterialError(LoadStream* ls) {
    NUK_ASSERT_RLS("error in dummy material before \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                   ls->GetFileName());
}

const char* WordOf(int key) { return kDummyMaterialListWords[key - 1]; }

const char* TextOf(const nuk::CStr& text) { return text.GetText() != nullptr ? text.GetText() : ""; }

// The TEXTURE block after its keyword, which stood at block. A material has one texture: the
// last FILE_NAME of its blocks wins. An earlier one of another name is noted as left out: in
// the same block the FILE_NAME, else the earlier block whose name the material held (blocks
// follows the blocks that gave a name). A block without a FILE_NAME holds nothing the material
// keeps. fileNamePlace receives where the FILE_NAME of fileName stood. False after a report.
bool ReadTexture(LoadStream* ls, long long block, nuk::CStr& fileName, long long& fileNamePlace, CGivenKeyword& blocks) {
    bool atEnd = false;
    const int unit = ls->GetInt(nullptr, &atEnd);  // always 0: the texture is the material's only one
    if (atEnd) {
        ReportMaterialError(ls);
        return false;
    }
    if (unit != 0) ls->NoteDroppedInput(di_unusedValue, WordOf(dml_texture), block);
    CGivenKeyword fileNames;
    for (;;) {
        const int key = ls->GetKey();
        switch (key) {
        case dml_end_of_texture:
            fileNames.Settle(ls);
            if (!fileNames.Valued()) {
                if (unit == 0) ls->NoteDroppedInput(di_unusedValue, WordOf(dml_texture), block);
            } else {
                // The block as a whole gives the name its last FILE_NAME gave.
                blocks.Given(block, WordOf(dml_texture));
                blocks.Read(ls, ValueBytes(fileName.GetText()));
            }
            return true;
        case dml_file_name: {
            fileNames.Given(ls, WordOf(dml_file_name));
            const long long place = ls->LastReadStart();
            const char* name = ls->GetString();
            if (name == nullptr) {
                ReportMaterialError(ls);
                return false;
            }
            fileName = name;
            fileNamePlace = place;
            fileNames.Read(ls, ValueBytes(name));
            break;
        }
        case dml_u_wrap:
        case dml_v_wrap:
            // A data-only material keeps no wrap of its texture.
            ls->NoteDroppedInput(di_unusedValue, WordOf(key));
            break;
        default:
            ReportMaterialError(ls);
            return false;
        }
    }
}

}  // namespace

int CDummyMaterialManager::LoadMaterialList(LoadStream* ls) {
    // A file that ends inside the list is named by the innermost block, as in a full model.
    CReadingBlock list(*ls, "MATERIAL_LIST");
    int useCounts[dml_count] = {};
    ls->SetKeywordIds(kDummyMaterialListWords, kDummyMaterialListIds, useCounts, dml_count);
    // The loaded ids are indexed by position in this list: a second model's list starts anew.
    m_loadedIds.Clear();
    m_loadedPlaces.clear();
    std::vector<nuk::CStr> textureFiles;  // as read, per position of this list
    std::unordered_map<std::string, unsigned> firstOfName;  // the first position of each name
    nuk::CStr name;
    nuk::CStr textureFile;
    for (;;) {
        const int listKey = ls->GetKey();
        if (listKey == dml_end_of_material_list) return 0;
        if (listKey != dml_material) {
            ReportListError(ls);
            return -1;
        }
        const long long place = ls->LastReadStart();
        bool atEnd = false;
        const int written = ls->GetInt(nullptr, &atEnd);  // materials are counted here
        if (!atEnd) NoteWrittenPosition(ls, written, m_loadedIds.Size(), place);
        const char* text = atEnd ? nullptr : ls->GetString();
        if (text == nullptr) {
            ReportListError(ls);
            return -1;
        }
        name = text;
        CReadingBlock materialBlock(*ls, "MATERIAL");
        materialBlock.Name(name.GetText());
        textureFile = "";
        long long fileNamePlace = -1;
        CGivenKeyword textureBlocks;  // the TEXTURE blocks that gave the material a name
        for (int key = ls->GetKey(); key != dml_end_of_material; key = ls->GetKey()) {
            bool ok = true;
            switch (key) {
            case dml_texture:
                ok = ReadTexture(ls, ls->LastReadStart(), textureFile, fileNamePlace, textureBlocks);
                break;
            case dml_ambient_color:
            case dml_diffuse_color:
            case dml_specular_color:
            case dml_self_illum_color:
            case dml_specular_level:
                ls->NoteDroppedInput(di_obsolete);
                NUK_ASSERT_RLS("obsolete format: \"%s\"\n", ls->GetFileName());
                ok = SkipObsoleteFloats(ls, key == dml_specular_level ? 1 : 3);
                if (!ok) ReportMaterialError(ls);
                break;
            default:
                ReportMaterialError(ls);
                ok = false;
                break;
            }
            if (!ok) return -1;
        }
        textureBlocks.Settle(ls);
        const bool ownTexture = NoteNameGivenAgain(ls, place, name, textureFile, textureFiles, firstOfName);
        const int id = AddDummyMaterial(name.GetText(), textureFile.GetText());
        if (id == -1) {
            // The list is full (reported): the material that finds no room is named.
            ls->NoteDroppedInput(di_lost, "MATERIAL", place);
            return -1;
        }
        // A texture the texture manager could not load leaves the material its file name
        // alone, written back as read: named at its FILE_NAME, as the full list names it. An
        // entry that is an earlier material was named there, or lost its texture (noted).
        const SDummyMaterial* material = Find(id);
        if (ownTexture && m_texMan != nullptr && material != nullptr && material->textureId == -1 &&
            !material->textureFile.IsEmpty())
            ls->NoteDroppedInput(di_textureNotLoaded, TextOf(material->textureFile), fileNamePlace);
        m_loadedIds.Insert(m_loadedIds.end(), 1, id);
        firstOfName.try_emplace(std::string(TextOf(name)), unsigned(m_loadedPlaces.size()));
        m_loadedPlaces.push_back({place, name, false});
        textureFiles.push_back(textureFile);
    }
}

bool CDummyMaterialManager::NoteNameGivenAgain(LoadStream* ls, long long place, const nuk::CStr& name,
                                               const nuk::CStr& textureFile,
                                               const std::vector<nuk::CStr>& textureFiles,
                                               const std::unordered_map<std::string, unsigned>& firstOfName) {
    const char* wanted = TextOf(name);
    const char* file = TextOf(textureFile);
    const unsigned position = unsigned(m_loadedPlaces.size());
    // The material is known by its name: an entry of a name this list gave before, or one
    // the manager holds already (from a list before, or the empty material), is that
    // material, with its texture. Its own texture goes, unless it is the same one.
    const char* kept = nullptr;
    char before[48] = "";
    ++s_namesCompared;
    const auto given = firstOfName.find(wanted);
    if (given != firstOfName.end()) {
        const unsigned earlier = given->second;
        kept = TextOf(textureFiles[earlier]);
        if (std::strcmp(kept, file) == 0) {
            ls->NoteDroppedInput(di_equalMaterial, wanted, place);
            return false;
        }
        std::snprintf(before, sizeof before, "material %u", unsigned(earlier));
    } else {
        const int held = FindByName(wanted);
        if (held == -1) return true;
        kept = TextOf(m_materials[unsigned(IndexOf(held))]->textureFile);
        if (std::strcmp(kept, file) == 0) return true;  // one material, as it was read
        std::snprintf(before, sizeof before, held == -2 ? "the empty material" : "that of a list before");
    }
    // Named in one word: the texture that goes, the entry it stood in, the material kept.
    std::string word = std::string(file[0] != 0 ? file : "no texture") + " of material " + std::to_string(position) +
                       " " + std::string(wanted).substr(0, 20) + ", as " + before;
    if (word.size() >= size_t(kDroppedWordSize)) word.resize(kDroppedWordSize - 1);
    ls->NoteDroppedInput(di_sameNameMaterial, word.c_str(), place);
    return false;
}

int CDummyMaterialManager::SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) {
    int useCounts[dml_count] = {};
    ss->SetKeywordIds(kDummyMaterialListWords, kDummyMaterialListIds, useCounts, dml_count);
    nuk::CVector<int> written;
    NumberMaterialList(matIds, false, written);
    ss->IncIndent();
    for (unsigned position = 0; position < written.Size(); ++position) {
        SDummyMaterial* material = Find(written[position]);
        if (material == nullptr) {
            // An id this manager never issued: keep the positions of the others.
            NUK_ASSERT_RLS("IsMatIdValid(matid)");
            ss->WriteKeyIntStringLine(dml_material, static_cast<int>(position), "");
            ss->WriteKeyLine(dml_end_of_material);
            continue;
        }
        ss->WriteKeyIntStringLine(dml_material, static_cast<int>(position), material->name);
        if (!material->textureFile.IsEmpty()) {
            ss->WriteKeyIntLine(dml_texture, 0);
            ss->IncIndent();
            ss->WriteKeyStringLine(dml_file_name, material->textureFile);
            ss->DecIndent();
            ss->WriteKeyLine(dml_end_of_texture);
        }
        ss->WriteKeyLine(dml_end_of_material);
    }
    ss->DecIndent();
    ss->WriteKeyLine(dml_end_of_material_list);
    return 0;
}
