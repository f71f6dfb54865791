// The data-only material list: a name and at most one texture file per material.

#include "NUK/Assert.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

void ReportListError(LoadStream* ls) {
    NUK_ASSERT_RLS("error in dummy material list before \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                   ls->GetFileName());
}

void ReportMaterialError(LoadStream* ls) {
    NUK_ASSERT_RLS("error in dummy material before \"%s\"\nModel: \"%s\"\n", ls->GetTokenBuffer(),
                   ls->GetFileName());
}

// The TEXTURE block after its keyword: the last FILE_NAME wins. False after a report.
bool ReadTexture(LoadStream* ls, nuk::CStr& fileName) {
    bool atEnd = false;
    ls->GetInt(nullptr, &atEnd);  // the unit, always 0
    if (atEnd) {
        ReportMaterialError(ls);
        return false;
    }
    for (;;) {
        switch (ls->GetKey()) {
        case dml_end_of_texture:
            return true;
        case dml_file_name: {
            const char* name = ls->GetString();
            if (name == nullptr) {
                ReportMaterialError(ls);
                return false;
            }
            fileName = name;
            break;
        }
        case dml_u_wrap:
        case dml_v_wrap:
            break;
        default:
            ReportMaterialError(ls);
            return false;
        }
    }
}

}  // namespace

int CDummyMaterialManager::LoadMaterialList(LoadStream* ls) {
    int useCounts[dml_count] = {};
    ls->SetKeywordIds(kDummyMaterialListWords, kDummyMaterialListIds, useCounts, dml_count);
    // The loaded ids are indexed by position in this list: a second model's list starts anew.
    m_loadedIds.Clear();
    nuk::CStr name;
    nuk::CStr textureFile;
    for (;;) {
        const int listKey = ls->GetKey();
        if (listKey == dml_end_of_material_list) return 0;
        if (listKey != dml_material) {
            ReportListError(ls);
            return -1;
        }
        bool atEnd = false;
        ls->GetInt(nullptr, &atEnd);  // the written position; materials are counted here
        const char* text = atEnd ? nullptr : ls->GetString();
        if (text == nullptr) {
            ReportListError(ls);
            return -1;
        }
        name = text;
        textureFile = "";
        for (int key = ls->GetKey(); key != dml_end_of_material; key = ls->GetKey()) {
            bool ok = true;
            switch (key) {
            case dml_texture:
                ok = ReadTexture(ls, textureFile);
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
        const int id = AddDummyMaterial(name.GetText(), textureFile.GetText());
        if (id == -1) return -1;  // the list is full, reported
        m_loadedIds.Insert(m_loadedIds.end(), 1, id);
    }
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
