// Fuzz target: the skeleton reader (SKELETON files with their BONE blocks and ANIMATION
// tracks) over a file in either stream form, through the skeleton manager.
//
// Invariants checked beyond crashes: a skeleton that loads holds at most 128 bones, every
// bone named with a name of at most 1,023 characters and a parent found among the bones;
// every track answers a frame for times inside and outside [0, 1]; it writes out in both
// forms, both load back with the same bone count, and the binary form read back writes the
// very same bytes again.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/models/Animation.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/Bone.h"
#include "libkestle/core/models/SkeletonManager.h"
#include "libkestle/core/streams/Loader.h"

namespace {

using fuzz::FileSystem;
using fuzz::WorkPath;

CSkeletonManager& Manager() {
    static CSkeletonManager* manager = new CSkeletonManager();
    return *manager;
}

// Loads file through the manager; null when it is no skeleton or does not load.
CSkeleton* Load(const std::string& file) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(&FileSystem(), file.c_str()));
    if (!in) return nullptr;
    CSkeleton* skeleton = Manager().Load(*in);
    if (skeleton != nullptr && skeleton->LoadFromStream(*in) != 0) Manager().Release(skeleton);
    return skeleton;
}

void Check(CSkeleton& skeleton) {
    const int count = skeleton.GetBoneCount();
    FUZZ_CHECK(count >= 0 && count <= kMaxSkeletonBones, "at most 128 bones");
    for (int i = 0; i < count; ++i) {
        CBasicBone* bone = skeleton.GetBone(i);
        FUZZ_CHECK(bone != nullptr && bone->GetName() != nullptr, "every bone is named");
        FUZZ_CHECK(std::strlen(bone->GetName()) <= size_t(kMaxSkeletalNameLength), "names fit the format");
        if (bone->GetParent() != nullptr) FUZZ_CHECK(skeleton.FindBone(bone->GetParentName()) == bone->GetParent(), "parents are bones");
        for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 5.0f, NAN}) FUZZ_CHECK(bone->GetMatrix(t) != nullptr, "a matrix at any time");
        bone->GetLocalMatrix(0.5f);
    }
}

std::string Save(CSkeleton& skeleton, bool binary, const std::string& file) {
    FUZZ_CHECK(skeleton.SaveToFile(file.c_str(), binary) == 0, "the skeleton reaches its file");
    return fuzz::ReadWholeFile(file);
}

void RoundTrip(CSkeleton& skeleton) {
    Save(skeleton, false, WorkPath("text"));
    CSkeleton* fromText = Load(WorkPath("text"));
    FUZZ_CHECK(fromText != nullptr && fromText->GetBoneCount() == skeleton.GetBoneCount(), "the text form loads back whole");
    Manager().Release(fromText);
    const std::string first = Save(skeleton, true, WorkPath("binary"));
    CSkeleton* fromBinary = Load(WorkPath("binary"));
    FUZZ_CHECK(fromBinary != nullptr && fromBinary->GetBoneCount() == skeleton.GetBoneCount(), "the binary form loads back whole");
    FUZZ_CHECK(Save(*fromBinary, true, WorkPath("again")) == first, "the binary form read back writes the same bytes");
    Manager().Release(fromBinary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FileSystem();
    const std::string input = WorkPath("input");
    fuzz::WriteWholeFile(input, data, size);
    CSkeleton* skeleton = Load(input);
    if (skeleton != nullptr) {
        Check(*skeleton);
        RoundTrip(*skeleton);
        Manager().Release(skeleton);
    }
    FUZZ_CHECK(Manager().GetSkeletonCount() == 0, "every skeleton released is gone");
    fuzz::ClearWork();
    return 0;
}

// Seeds: skeletons built in code and written by the skeleton writer in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    FileSystem();
    CSkeleton* skeleton = Manager().Create(CSkeleton::ST_skeleton);
    const char* names[] = {"root", "spine", "arm"};
    for (int i = 0; i < 3; ++i) {
        skeleton->AddBone(nuk::CStr(names[i]));
        CBone* bone = static_cast<CBone*>(skeleton->GetBone(i));
        CMat4 m;
        m.SetTranslation(float(i), 1, 2);
        bone->SetMatrix(m, 0);
        if (i > 0) bone->SetParentName(names[i - 1]);
        if (i == 2) {
            CAnimation* track = new CAnimation;
            for (int f = 0; f < 3; ++f) {
                m.SetRotation(0.5f * float(f), CVec3(0, 0, 1));
                track->AddFrame(m);
            }
            bone->SetAnimation(track);
        }
    }
    skeleton->LinkBones();
    for (bool binary : {false, true})
        sink.Add(binary ? "rig-binary" : "rig-text", Save(*skeleton, binary, WorkPath("seed")));
    Manager().Release(skeleton);
    fuzz::ClearWork();
}
