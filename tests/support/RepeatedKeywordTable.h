#pragma once
// The work-count table of both builds: every row of RepeatedKeywordRows.h read through its
// reader at two sizes eight times apart. What a reader does per place must not grow with the
// places before it. Two counters see that work: the repeat tracker's steps (GivenKeywordWork)
// and the group slots the mesh readers make (GroupSlotWork), the one piece of a block's
// bookkeeping sized by a value a keyword gives; a reader that made its groups at every count
// it reads would make the square of the places in slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/BoneHelper.h"
#include "libkestle/core/models/Helper.h"
#include "libkestle/core/models/MeshAnim.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "support/RepeatedKeywordRows.h"

namespace repeat_rows {

// The work of the readers of the calling thread so far.
inline long long ReaderWork() { return GivenKeywordWork() + GroupSlotWork(); }

// Base: a material_test::MaterialManagerTest of the build's program and material managers.
template <class Base>
class RepeatedKeywordTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        this->WriteTga("a.tga");
        const float tint[3] = {1, 1, 1};
        std::vector<SParamDesc> general(1);
        general[0].Set("tint", CProgramManager::PPS_color, CProgramManager::PPT_floatVec3, 1, tint);
        this->progMan_->AddEffect("general", false, general);
        std::vector<SParamDesc> stone(1);
        const int unit = 0;
        stone[0].Set("stoneMap", CProgramManager::PPS_value, CProgramManager::PPT_sampler2D, 1, &unit);
        this->progMan_->AddEffect("stone", false, stone);
        // The meshes' generic attribute "tint", two floats.
        SParamDesc attribute;
        attribute.Set("tint", CProgramManager::PPS_vertexAttribGeneric, CProgramManager::PPT_float, 2, nullptr);
        meshPrograms_.RegisterParam(attribute);
        SetMeshProgramManager(&meshPrograms_);
    }
    void TearDown() override {
        SetMeshProgramManager(nullptr);
        Base::TearDown();
    }

    // Reads text through reader: answers the reader's result and puts the words noted as given
    // again (either value kept) into words, a word for each place.
    int Read(EReader reader, const std::string& text, std::vector<std::string>* words) {
        // A word once a place.
        const auto takeNote = [words](const SDroppedInput& note) {
            if (note.kind == di_repeatedKeyword || note.kind == di_firstValueKept)
                words->insert(words->end(), size_t(note.repeats) + 1, note.word);
        };
        const auto take = [takeNote](const LoadStream& s) {
            for (const SDroppedInput& note : s.GetLeftOutInput()) takeNote(note);
        };
        int result = -1;
        switch (reader) {
            case EReader::mesh:
            case EReader::animatedMesh: {
                std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
                std::unique_ptr<CMesh> mesh(reader == EReader::mesh ? new CMesh : new CMeshAnim);
                result = mesh->LoadFromStream(*s);
                mesh->SetUsage(0);
                take(*s);
                break;
            }
            case EReader::basicHelper:
            case EReader::helper: {
                std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
                std::unique_ptr<CBasicHelper> helper(reader == EReader::helper ? new CHelper : new CBasicHelper);
                result = helper->LoadFromStream(*s);
                take(*s);
                break;
            }
            case EReader::skeleton: {
                this->WriteTestFile("skeleton.txt", text);
                std::unique_ptr<LoadStream> s(OpenLoadStream(this->vfs_.get(), "skeleton.txt"));
                CSkeletonManager skeletons;
                CSkeleton* skeleton = skeletons.Create(CSkeleton::ST_skeleton);
                result = skeleton->LoadFromStream(*s);
                skeletons.Release(skeleton);
                take(*s);
                break;
            }
            case EReader::model: {
                this->WriteTestFile("model.txt", text);
                CDummyMaterialManager dummy(nullptr);
                CMeshManager meshes;
                CModelManager models(this->manager_.get(), &dummy, &meshes);
                CBasicModelBase* model = models.Load("model.txt", false, false);
                if (model == nullptr) break;
                result = model->GetLoadResult();
                for (const SDroppedInput& note : model->GetLeftOutInput()) takeNote(note);
                models.ReleaseModel(model, true);
                break;
            }
            case EReader::materialList:
            case EReader::dummyList: {
                std::unique_ptr<LoadStream> s = this->OpenText(text);
                if (reader == EReader::materialList) {
                    result = this->manager_->LoadMaterialList(s.get());
                    this->manager_->DeleteAllUnusedMaterials();
                } else {
                    CDummyMaterialManager dummy(this->texMan_.get());
                    result = dummy.LoadMaterialList(s.get());
                }
                take(*s);
                break;
            }
            case EReader::texture: {
                txtLoadStream s(text.c_str());
                TexAnimDesc desc;
                result = desc.LoadFromStream(&s, 1);
                take(s);
                break;
            }
        }
        return result;
    }

    // Each row at places (or the row's own) and eight times as many: the work per place stays
    // within twice that of the small run (a scan of what came before would make it eight
    // times), and is a few steps.
    void ExpectEachRowFlat(const std::vector<SRow>& rows, int places) {
        long long work = 0;
        for (const SRow& row : rows) {
            double perPlace[2] = {0, 0};
            const int small = row.places > 0 ? row.places : places;
            for (int size : {0, 1}) {
                const int n = size == 0 ? small : 8 * small;
                std::vector<std::string> words;
                const long long before = ReaderWork();
                const int result = Read(row.reader, row.text(n), &words);
                work += ReaderWork() - before;
                perPlace[size] = double(ReaderWork() - before) / n;
                ASSERT_EQ(0, result) << row.what << " at " << n << " places" << this->Messages();
                EXPECT_EQ(row.noted(n), std::count(words.begin(), words.end(), row.word))
                    << row.what << " at " << n << " places: the places noted under " << row.word;
            }
            EXPECT_LE(perPlace[1], 2.0 * perPlace[0] + 0.5)
                << row.what << ": " << perPlace[0] << " steps a place at " << small << " places, " << perPlace[1]
                << " at eight times the places";
            EXPECT_LE(perPlace[1], 8.0) << row.what;
            // A row whose reader counts nothing would pass the bounds above whatever it did.
            if (!row.firstKept) {
                EXPECT_GE(perPlace[0], 1.0) << row.what << ": the reader counted no work";
            }
        }
        // A first value kept is compared with that value alone, which may count nothing; the
        // table as a whole must count work, or it checks nothing.
        EXPECT_GT(work, 0) << "the readers counted no work";
    }

    CProgramManager meshPrograms_;
};

}  // namespace repeat_rows
