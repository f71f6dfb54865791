#pragma once
// Test helper: a stand-in for the full material manager, so that the model classes can be
// tested on their own and the tests see what the real manager does not show: how often a
// list was read and which materials were asked to play. Its list is
// "MATERIAL <position> <name> END_OF_MATERIAL ..." up to END_OF_MATERIAL_LIST (ids mode, ids
// 1 to 3); material ids are 1, 2, ... by first use of a name, 0 the empty material, which the
// list writer leaves out as the full manager does. (Data-only models are tested with the real
// CDummyMaterialManager.)

#include <map>
#include <string>
#include <vector>

#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace models_test {

class TestMaterialManager : public IMaterialManager {
public:
    int LoadMaterialList(LoadStream* ls) override {
        static const char* const kWords[] = {"MATERIAL", "END_OF_MATERIAL_LIST", "END_OF_MATERIAL"};
        static const int kIds[] = {1, 2, 3};
        ls->SetKeywordIds(kWords, kIds, nullptr, 3);
        loaded.Clear();
        ++loads;
        for (;;) {
            const int key = ls->GetKey();
            if (key == 2) return 0;
            if (key != 1) return -1;
            ls->GetInt();
            const char* text = ls->GetString();
            if (text == nullptr) return -1;
            const std::string name = text;  // the stream's buffer holds the next token soon
            if (ls->GetKey() != 3) return -1;
            const int id = IdOf(name);
            loaded.Insert(loaded.end(), 1, id);
        }
    }
    int SaveMaterialList(SaveStream* ss, nuk::CVector<int>& matIds) override {
        static const char* const kWords[] = {"MATERIAL", "END_OF_MATERIAL_LIST", "END_OF_MATERIAL"};
        static const int kIds[] = {1, 2, 3};
        ss->SetKeywordIds(kWords, kIds, nullptr, 3);
        std::vector<int> written;
        for (int& id : matIds) {
            if (id == 0) {
                id = -1;
                continue;
            }
            int position = -1;
            for (size_t i = 0; i < written.size(); ++i)
                if (written[i] == id) position = int(i);
            if (position < 0) {
                position = int(written.size());
                written.push_back(id);
            }
            id = position;
        }
        for (size_t i = 0; i < written.size(); ++i) {
            ss->WriteKey(1);
            ss->WriteInt(int(i));
            ss->WriteString(names[written[i]].c_str());
            ss->WriteKeyLine(3);
        }
        ss->WriteKeyLine(2);
        return 0;
    }
    void* GetMaterial(int id) override { return names.count(id) ? &names[id] : nullptr; }
    bool ReleaseMaterial(int id, bool) override {
        --usage[id];
        return true;
    }
    bool AddRefMaterial(int id) override {
        ++usage[id];
        return true;
    }
    nuk::CVector<int>* GetLoadedIds() override { return &loaded; }
    bool DeleteUnusedMaterials() override {
        loaded.Clear();
        return false;
    }
    CTextureManager* GetTextureManager() override { return nullptr; }
    int PrepareMaterial(int, int, unsigned*, int*, CGenericAttribList*) override { return 0; }
    int UnPrepareMaterial(int, int) override { return 0; }
    void PlayTexAnims(int id) override { played.push_back(id); }
    void StopTexAnims(int) override {}
    void PauseTexAnims(int) override {}
    bool IsTexAnimPlaying(int) override { return false; }
    bool SetTexAnimTime(int, int, float) override { return false; }
    bool SetTexAnimLength(int, int, float) override { return false; }
    bool SetTexAnimLoop(int, int, bool) override { return false; }
    int GetTextureCount(int) override { return 0; }
    int GetTextureId(int, int) override { return -1; }
    int GetTransparency(int) override { return 0; }
    int GetTextureUWrap(int, int) override { return 0; }
    int GetTextureUWrap2(int, int) override { return 0; }
    int IsBlended(int) override { return 0; }
    bool HasAlphaTest(int) override { return false; }
    void SetColor(int, float, float, float, float) override {}
    float* GetColorPtr(int) override { return nullptr; }
    void GetColor(int, float*) override {}
    void DeleteAllUnusedMaterials() override {}

    // The id of the material called name, made on first use.
    int IdOf(const std::string& name) {
        for (const auto& [id, n] : names)
            if (n == name) return id;
        const int id = int(names.size()) + 1;
        names[id] = name;
        return id;
    }
    // Whether every use handed out was given back.
    bool AllReleased() const {
        for (const auto& [id, count] : usage)
            if (count != 0) return false;
        return true;
    }

    std::map<int, std::string> names;
    std::map<int, int> usage;
    nuk::CVector<int> loaded;
    std::vector<int> played;
    int loads = 0;
};

}  // namespace models_test
