/*
 * Manages the state common to models: two owned strings, a bounding box and a usage count. The
 * file functions open a stream, record the file name and hand the body to the virtual
 * LoadFromStream or SaveToStream, so a model class replaces only the stream half. The remaining
 * virtuals do nothing or answer a neutral value. Box code relies on the maximum corner standing in
 * the first three floats and the minimum in the last three.
 */
#include "libkestle/core/models/BasicModel.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/math/Matrix.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// A heap copy of text (null for null).
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// m_box has no initialiser of its own, so it must be filled here before anything extends it.
CBasicModelBase::CBasicModelBase(CModelManager* owner) : m_owner(owner) { SetEmptyBoundingBox(); }

// The strings are duplicated because each object frees its own. The load result and the records of
// dropped and left-out input are not taken over; they start at their defaults.
CBasicModelBase::CBasicModelBase(const CBasicModelBase& other)
    : m_owner(other.m_owner),
      m_name(CopyText(other.m_name)),
      m_fileName(CopyText(other.m_fileName)),
      m_usage(other.m_usage),
      m_kind(other.m_kind) {
    std::memcpy(m_box, other.m_box, sizeof m_box);
}

CBasicModelBase::~CBasicModelBase() {
    // The check runs before the strings are freed, since the message prints the file name.
    if (m_usage != 0)
        NUK_ASSERT_RLS("ModelManager: %s is being deleted, but it's in use!", m_fileName != nullptr ? m_fileName : "");
    delete[] m_fileName;
    delete[] m_name;
}

void CBasicModelBase::SetEmptyBoundingBox() {
    for (int i = 0; i < 3; ++i) {
        // The empty box is inside out, so the first box added replaces it whole: a box from -1 to
        // 2 beats both -FLT_MAX as maximum and FLT_MAX as minimum.
        m_box[i] = -FLT_MAX;
        m_box[3 + i] = FLT_MAX;
    }
}

void CBasicModelBase::SetFileName(const char* fileName) {
    // Handing back the pointer from GetFileName changes nothing, and the caller's pointer stays
    // valid.
    if (fileName == m_fileName) return;
    char* copy = CopyText(fileName);
    delete[] m_fileName;
    m_fileName = copy;
}

void CBasicModelBase::SetName(const char* name) {
    // Copied before the old text is freed, because name may point into that text.
    char* copy = CopyText(name);
    delete[] m_name;
    m_name = copy;
}

void CBasicModelBase::GetBoundingBox(float out[6]) const { std::memcpy(out, m_box, sizeof m_box); }

// Grows the box to the union of both. Adding an empty box changes nothing, as its inverted limits
// win no comparison.
void CBasicModelBase::ExtendBoundingBox(const float box[6]) {
    for (int i = 0; i < 3; ++i) {
        if (box[i] > m_box[i]) m_box[i] = box[i];
        if (box[3 + i] < m_box[3 + i]) m_box[3 + i] = box[3 + i];
    }
}

// ---- Neutral defaults ------------------------------------------------------------------------

CBasicModelBase* CBasicModelBase::Duplicate(bool exclusive, int cloneFlag) {
    return m_owner != nullptr ? m_owner->Duplicate(this, exclusive, cloneFlag) : nullptr;
}

// Both corners move by the same offset. An empty box stays empty for offsets of ordinary size,
// which vanish in the rounding next to FLT_MAX.
void CBasicModelBase::Translate(float dx, float dy, float dz) {
    const float d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        m_box[i] += d[i];
        m_box[3 + i] += d[i];
    }
}

// The default load succeeds without reading anything, while the default save answers -1, so a
// class that can be saved must replace SaveToStream.
int CBasicModelBase::LoadFromStream(LoadStream&) { return 0; }
void CBasicModelBase::SetAnimationTime(float) {}
void CBasicModelBase::SetHelpersTime(float) {}
void CBasicModelBase::SetAuxValue(int) {}
void CBasicModelBase::AdvanceTime(int) {}
int CBasicModelBase::SetBindPose(CSkeleton*, float) { return -1; }
int CBasicModelBase::Show(void*, int, int, int) { return 0; }
int CBasicModelBase::Show(void*, int) { return 0; }
int CBasicModelBase::ShowAt(void*, const float*, int) { return 0; }
int CBasicModelBase::GetTriangleCount() { return 0; }
int CBasicModelBase::GetVertexCount() { return 0; }
float CBasicModelBase::GetSurfaceArea() { return 0.f; }
int CBasicModelBase::SaveToStream(SaveStream&) { return -1; }
int CBasicModelBase::GetAuxValue() { return 0; }
bool CBasicModelBase::HitTest(const CVec3&, const CVec3&, CVec3&, float, float, CVec3*, const CVec3*, float) {
    return false;
}
void CBasicModelBase::SetColor(float, float, float, float) {}
int CBasicModelBase::GetMeshCount() { return 0; }
CMesh* CBasicModelBase::GetMesh(int) { return nullptr; }
const CMesh* CBasicModelBase::GetMesh(int) const { return nullptr; }
CMat4& CBasicModelBase::GetTransform(CMat4& m) {
    m.SetIdentity();
    return m;
}
int CBasicModelBase::GetHelperCount() { return 0; }
CBasicHelper* CBasicModelBase::GetHelper(int) { return nullptr; }
int CBasicModelBase::FindHelperIndex(const char*) { return -1; }
int CBasicModelBase::AttachSkeleton(CSkeleton*) { return -1; }
int CBasicModelBase::DetachSkeleton() { return -1; }
int CBasicModelBase::ReleaseSkeleton() { return -1; }
CSkeleton* CBasicModelBase::GetSkeleton() { return nullptr; }
void CBasicModelBase::GetBoneNames(nuk::CVector<nuk::CStr>&) {}
void CBasicModelBase::FreeVertexBuffers() {}
void CBasicModelBase::UpdateVertexArrays() {}
void CBasicModelBase::RecomputeBoundingBox(bool) {}
IMaterialManager* CBasicModelBase::GetMaterialManager() { return nullptr; }
int CBasicModelBase::GetMaterialId(int) { return -1; }
bool CBasicModelBase::SetMaterialId(int, int) { return false; }
void* CBasicModelBase::GetMaterial(int) { return nullptr; }
int CBasicModelBase::GetTransparency(int) { return 0; }
int CBasicModelBase::IsBlended(int) { return 0; }

// ---- Files -----------------------------------------------------------------------------------

int CBasicModelBase::LoadFromFile(const char* fileName) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(g_vfs, fileName));
    if (!s) {
        NUK_ASSERT_RLS("Can't open \"%s\"\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    // Set before parsing, so the model already knows its file while the body is read; the name
    // stays even when parsing fails.
    SetFileName(fileName);
    const int result = LoadFromStream(*s);
    if (result != 0) NUK_ASSERT_RLS("Parse error in \"%s\"\n", fileName);
    return result;
}

int CBasicModelBase::SaveToFile(const char* fileName, bool binary) {
    if (fileName == nullptr) return -1;
    std::unique_ptr<SaveStream> s(CreateSaveStream(g_vfs, fileName, binary, false));
    if (!s || s->HasFailed()) return -1;
    // Reached only once the stream exists, so a file that cannot be created leaves the old name in
    // place.
    SetFileName(fileName);
    // A binary file is recognised by its header only, so the body gets one to load back.
    if (binary) s->Begin(m_kind == MK_dummyModel ? "DUMMY_MODEL" : "MODEL");
    const int result = SaveToStream(*s);
    s->EndLine();
    // A failed Close overrides the body's result, so 0 means that the body was written and the
    // file closed.
    if (s->Close() != 0) return -1;
    return result;
}

// Counts the size of this base only, plus the characters of both strings without their
// terminators; a derived class has to account for its own members.
CMemUsageList& CBasicModelBase::GetMemUsage(CMemUsageList& list) {
    int bytes = int(sizeof(CBasicModelBase));
    if (m_name != nullptr) bytes += int(std::strlen(m_name));
    if (m_fileName != nullptr) bytes += int(std::strlen(m_fileName));
    list.AddEntry(bytes, "BasicModelBase", false);
    return list;
}
