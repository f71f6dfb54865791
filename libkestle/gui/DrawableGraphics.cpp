// CGUIDrawable: the precompiled graphics of a graphics root. Every window model and text of
// the root's subtree is compiled into a few meshes (batched by material, vertex layout, sort
// key and clip); between compilations only the index buffers are refilled and the vertex
// positions re-transformed. Changes reach the root through ScheduleRebuild, RemoveGraphics,
// UpdateClippingArea, Invalidate and RequestRelayout; PreDraw applies them once a frame.

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUINumbers.h"

namespace {

constexpr int kModelKind = 257;
constexpr int kCloneMeshes = 1;
constexpr int kIndexUsage = 3;

// A removed stretch of one mesh's vertices or indices.
struct SCut {
    int mesh;
    int first;
    int count;
};

// Touching cuts of one mesh merged; sorted descending by (mesh, first) so that cutting them
// one after another never moves a cut still to come.
void MergeCuts(std::vector<SCut>& cuts) {
    // Ascending order puts touching cuts side by side, so each needs comparing only with the last
    // merged one: (mesh 0, first 10, count 5) and (0, 15, 3) become (0, 10, 8).
    std::sort(cuts.begin(), cuts.end(),
              [](const SCut& a, const SCut& b) { return a.mesh != b.mesh ? a.mesh < b.mesh : a.first < b.first; });
    std::vector<SCut> merged;
    for (const SCut& cut : cuts) {
        if (cut.count <= 0) continue;
        if (!merged.empty() && merged.back().mesh == cut.mesh && merged.back().first + merged.back().count == cut.first)
            merged.back().count += cut.count;
        else
            merged.push_back(cut);
    }
    std::reverse(merged.begin(), merged.end());
    cuts.swap(merged);
}

// How far a position of mesh moves down once the cuts are made.
int ShiftFor(const std::vector<SCut>& cuts, int mesh, int first) {
    // Both the cuts and first are positions from before any cutting. With cuts of 10 at 0 and 6 at
    // 30, a range at 40 moves down by 16 and one at 20 by 10.
    int shift = 0;
    for (const SCut& cut : cuts)
        if (cut.mesh == mesh && cut.first < first) shift += cut.count;
    return shift;
}

// The one PT_LIST group every mesh of a root has; false after the report when it is not so.
bool HasOneListGroup(const CMesh* mesh) {
    if (mesh->GetGroupCount() != 1) {
        NUK_ASSERT_RLS("Vice nez 1 grupa");
        return false;
    }
    if (mesh->GetGroup(0).type != PT_LIST) {
        NUK_ASSERT_RLS("Neni to PT_LIST");
        return false;
    }
    return true;
}

// Needed after a mesh changes size: PreDraw recognises a mesh without buffers by the id -1 and
// builds them again.
void FreeMeshBuffers(CMesh* mesh) {
    mesh->FreeVertexBuffer();
    mesh->FreeGenericAttribBuffer();
    mesh->FreeIndexBuffer();
}

// The text colour states' letters in window-model mesh names.
constexpr char kStateLetters[] = "DFAVXPUCRQST";

// Whether a mesh named letters is drawn in state: its name up to the first "_" (at most 12
// characters) holds the state's letter.
bool LettersShowState(const nuk::CStr& letters, int state) {
    // The twelve states index kStateLetters. For a mesh named "DF_x", states 0 (D) and 1 (F) show
    // it and state 2 (A) does not; the x behind the underscore is not looked at. A null or empty
    // name shows in no state.
    if (state < 0 || state > 11) return false;
    const char* name = letters.GetText();
    for (int i = 0; i < 12 && name != nullptr && name[i] != '\0' && name[i] != '_'; ++i)
        if (name[i] == kStateLetters[state]) return true;
    return false;
}

}  // namespace

// ---- Tree queries ---------------------------------------------------------------------------

CGUIDrawable* CGUIDrawable::GetGraphicsRoot() {
    // Never null: a component without a parent counts as its own root, so callers use the result
    // unchecked.
    CGUIDrawable* current = this;
    for (;;) {
        if (current->m_rootForGraphics || current->IsMainWnd()) return current;
        CGUIDrawable* parent = current->ParentDrawable();
        if (parent == nullptr) return current;
        current = parent;
    }
}

int CGUIDrawable::OwnDepth() const { return gui_numbers::SaturatingAdd(m_layer, m_zOffset); }

int CGUIDrawable::GetDepthInRoot() {
    // The root's own layer and offset are left out, just as Relayout gives the root an identity
    // matrix. Below a root, a component of depth 3 with a child of depth 2 puts the child at 5.
    if (IsMainWnd() || m_rootForGraphics) return 0;
    CGUIDrawable* parent = ParentDrawable();
    return gui_numbers::SaturatingAdd(parent != nullptr ? parent->GetDepthInRoot() : 0, OwnDepth());
}

// Unlike GetDepthInRoot, this sums through graphics roots up to the topmost component.
int CGUIDrawable::GetAbsDepth() {
    CGUIDrawable* parent = ParentDrawable();
    return gui_numbers::SaturatingAdd(parent != nullptr ? parent->GetAbsDepth() : 0, OwnDepth());
}

// Visits this component before its descendants, which RemoveGraphics relies on. The starting
// component is visited even when it is a graphics root itself; graphics roots below it are left
// out with their whole subtrees.
template <class F>
void CGUIDrawable::ForEachInRoot(F&& f) {
    f(this);
    for (CGUIHierarchyObject* child : controls) {
        CGUIDrawable* drawable = DrawableOf(child);
        if (drawable != nullptr && !drawable->m_rootForGraphics) drawable->ForEachInRoot(f);
    }
}

void CGUIDrawable::ReportIfLocked() {
    // Only reports; the caller carries on with its change whether or not the main window is
    // locked.
    auto* main = dynamic_cast<CGUIDrawable*>(GetMainWnd());
    if (main != nullptr && main->m_locked) NUK_ASSERT_RLS("GUI components are locked!");
}

// ---- Requests -------------------------------------------------------------------------------

void CGUIDrawable::RequestRelayout() {
    // Relayout recomputes only components whose m_transformDirty is set. A component's matrix
    // contains those of its ancestors, so a move has to mark the whole subtree, while the root
    // needs its flag just once.
    GetGraphicsRoot()->m_layoutDirty = true;
    m_transformDirty = true;
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) drawable->MarkTransformDirty();
}

void CGUIDrawable::MarkTransformDirty() {
    m_transformDirty = true;
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) drawable->MarkTransformDirty();
}

// RefillIndices rewrites the index buffer of a whole mesh, so one changed component marks each
// mesh it has a range in. In the recursive case every descendant looks up its own root, which lets
// the request reach the buffers of nested graphics roots too.
void CGUIDrawable::Invalidate(bool recursive) {
    CGUIDrawable* root = GetGraphicsRoot();
    root->m_indicesDirty = true;
    // A range may name a mesh that PartialRebuild has just added and that has no buffer yet.
    // PreDraw creates that buffer with the refill flag already set, so skipping it here loses
    // nothing.
    for (const SPrecompRange& range : m_indexRanges)
        if (range.mesh >= 0 && range.mesh < int(root->m_meshBuffers.size()))
            root->m_meshBuffers[range.mesh].flags |= SMeshIndexBuffer::kRefillIndices;
    if (!recursive) return;
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) drawable->Invalidate(true);
}

void CGUIDrawable::ScheduleRebuild(bool textOnly, bool notRecursive) {
    CGUIDrawable* root = GetGraphicsRoot();
    // A pending full rebuild compiles the whole root anyway, so single requests need no record.
    if (root->m_fullRebuild) return;
    m_canvasDirty = true;
    ReportIfLocked();
    root->m_partialRebuild = true;
    if (textOnly) {
        m_textChanged = true;
        return;
    }
    m_geometryChanged = true;
    if (notRecursive) {
        // If a recursive request came earlier, the children still carry their own bits from it,
        // and PartialRebuild goes on to them when this component is compiled alone.
        m_changeNotRecursive = true;
        return;
    }
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) drawable->ScheduleRebuild(false, false);
    // Cleared last, so that a recursive request overrides an earlier one limited to this
    // component.
    m_changeNotRecursive = false;
}

void CGUIDrawable::ClearRequestBits() {
    m_geometryChanged = false;
    m_textChanged = false;
    m_changeNotRecursive = false;
}

void CGUIDrawable::RemoveGraphics(bool textOnly, bool childrenOnly, bool thisOnly) {
    CGUIDrawable* root = GetGraphicsRoot();
    if (root->m_fullRebuild) return;
    m_canvasDirty = true;
    ReportIfLocked();

    // Requests that this removal makes void.
    if (root->m_partialRebuild) {
        if (textOnly) {
            // A pending geometry request stays, since it asks for more than the text being
            // removed.
            m_textChanged = false;
        } else if (childrenOnly) {
            for (CGUIHierarchyObject* child : controls) {
                CGUIDrawable* drawable = DrawableOf(child);
                if (drawable != nullptr && !drawable->m_rootForGraphics)
                    drawable->ForEachInRoot([](CGUIDrawable* c) { c->ClearRequestBits(); });
            }
        } else if (thisOnly) {
            ForEachInRoot([](CGUIDrawable* c) { c->ClearRequestBits(); });
        } else {
            ClearRequestBits();
        }
    }
    // Set even if no request bits remain: the partial rebuild in PreDraw is also what drops the
    // meshes emptied by CutRanges and rebuilds the buffers freed there.
    root->m_partialRebuild = true;

    std::vector<CGUIDrawable*> components;
    if (textOnly || thisOnly) {
        components.push_back(this);
    } else {
        ForEachInRoot([&](CGUIDrawable* c) { components.push_back(c); });
        // ForEachInRoot visits this component first, so the first entry is the one to keep
        // compiled.
        if (childrenOnly) components.erase(components.begin());
    }
    // Runs on the root because the models, draw records and index buffers belong to it; the
    // component holds only its ranges.
    root->CutRanges(components, textOnly);

    if (textOnly || thisOnly) return;
    // Graphics roots below take their own geometry out of their own meshes.
    std::vector<CGUIDrawable*> nested;
    for (CGUIDrawable* c : components)
        for (CGUIHierarchyObject* child : c->controls) {
            CGUIDrawable* drawable = DrawableOf(child);
            if (drawable != nullptr && drawable->m_rootForGraphics) nested.push_back(drawable);
        }
    // With childrenOnly this component is no longer in the list, so the loop above has missed the
    // graphics roots directly below it.
    if (childrenOnly)
        for (CGUIHierarchyObject* child : controls) {
            CGUIDrawable* drawable = DrawableOf(child);
            if (drawable != nullptr && drawable->m_rootForGraphics) nested.push_back(drawable);
        }
    // Each of these calls resolves to the nested root itself, which in turn passes the removal on
    // to the roots below it.
    for (CGUIDrawable* drawable : nested) drawable->RemoveGraphics(false, false, false);
}

// Takes the geometry of the given components out of both models of this root, in four steps:
// collect and forget their ranges, cut the meshes, shift the records of the components that stay,
// and mark the touched meshes for refill. A text-only cut takes the ranges flagged always and the
// kTextRanges vertex list, and leaves the parts chosen by state letters.
void CGUIDrawable::CutRanges(const std::vector<CGUIDrawable*>& components, bool textOnly) {
    std::vector<SCut> indexCuts;
    std::vector<SCut> vertexCuts;
    for (CGUIDrawable* c : components) {
        auto& ranges = c->m_indexRanges;
        // Ranges to keep move to the front in their old order. For a full cut the predicate is
        // false throughout, so all of them go.
        auto kept = std::stable_partition(ranges.begin(), ranges.end(),
                                          [&](const SPrecompRange& r) { return textOnly && !r.always; });
        for (auto it = kept; it != ranges.end(); ++it) indexCuts.push_back({it->mesh, it->firstIndex, it->indexCount});
        ranges.erase(kept, ranges.end());
        for (int k = textOnly ? kTextRanges : 0; k <= kTextRanges; ++k) {
            for (const SVertexRange& r : c->m_vertexRanges[k]) vertexCuts.push_back({r.mesh, r.first, r.count});
            c->m_vertexRanges[k].clear();
        }
    }
    // A component that was already cut has no ranges left, so a second call, such as the one in
    // PartialRebuild after RemoveGraphics, ends here.
    if (indexCuts.empty() && vertexCuts.empty()) return;
    MergeCuts(indexCuts);
    MergeCuts(vertexCuts);

    // Both models number their meshes, vertices and indices alike, so one list of cuts serves
    // both. Cutting only one would break that pairing, on which TransformRange and FillIndices
    // depend.
    CModel* models[2] = {m_precompSourceModel, m_precompModel};
    std::vector<int> touched;
    for (CModel* model : models) {
        if (model == nullptr) continue;
        // Indices go before vertices: the ones that point at the removed vertices must be gone
        // before the rest are renumbered.
        for (const SCut& cut : indexCuts) {
            CMesh* mesh = model->GetMesh(cut.mesh);
            if (mesh == nullptr || !HasOneListGroup(mesh)) continue;
            mesh->RemoveGroupIndices(0, cut.first, cut.count);
        }
        for (const SCut& cut : vertexCuts) {
            CMesh* mesh = model->GetMesh(cut.mesh);
            if (mesh == nullptr || !HasOneListGroup(mesh)) continue;
            mesh->RemoveVertexRange(cut.first, cut.count);
            // Vertices behind the cut have moved down by its length, and the indices naming them
            // must follow. With 4 vertices cut at 8, the vertex once at 12 is now at 8.
            mesh->LowerGroupIndices(0, unsigned(cut.first + cut.count), unsigned(cut.count));
        }
    }
    for (const SCut& cut : indexCuts) touched.push_back(cut.mesh);
    for (const SCut& cut : vertexCuts) touched.push_back(cut.mesh);

    // The records of everything else drawn into these meshes follow.
    ForEachInRoot([&](CGUIDrawable* c) {
        // The records still hold positions from before the cuts, which is what ShiftFor expects,
        // so each is corrected exactly once.
        for (SPrecompRange& r : c->m_indexRanges) r.firstIndex -= ShiftFor(indexCuts, r.mesh, r.firstIndex);
        for (auto& list : c->m_vertexRanges)
            for (SVertexRange& r : list) r.first -= ShiftFor(vertexCuts, r.mesh, r.first);
    });

    std::sort(touched.begin(), touched.end());
    // A mesh usually has both index and vertex cuts, and would otherwise be handled twice.
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int index : touched) {
        for (CModel* model : models) {
            CMesh* mesh = model != nullptr ? model->GetMesh(index) : nullptr;
            if (mesh != nullptr) FreeMeshBuffers(mesh);
        }
        CMesh* source = m_precompSourceModel != nullptr ? m_precompSourceModel->GetMesh(index) : nullptr;
        // An emptied mesh is only noted here. Removing it now would renumber the meshes behind it,
        // and a following compilation may well fill it again; DropRemovedMeshes decides later.
        if (source != nullptr && source->GetVertexCount() == 0 &&
            std::find(m_removedMeshes.begin(), m_removedMeshes.end(), index) == m_removedMeshes.end())
            m_removedMeshes.push_back(index);
        // What is drawn of the mesh until the next refill must not reach past its vertices:
        // nothing, since the indices uploaded before the cut are stale.
        if (index < int(m_meshBuffers.size())) {
            m_meshBuffers[index].count = 0;
            m_meshBuffers[index].flags |= SMeshIndexBuffer::kRefillIndices;
            m_indicesDirty = true;
        }
    }
}

// Tries to move the clip without compiling: if the affected meshes hold nothing but components cut
// by this area, rewriting their draw records is enough. Otherwise the subtree is removed and
// compiled again, which sorts it into meshes with the new clip.
void CGUIDrawable::UpdateClippingArea() {
    CGUIDrawable* root = GetGraphicsRoot();
    if (root->m_fullRebuild) return;
    ReportIfLocked();
    if (!m_clippingEnabled) return;

    // The components whose clip is this component's area: its descendants down to the next
    // clipping component, without graphics roots and never-clipped subtrees.
    std::vector<CGUIDrawable*> clipped;
    std::vector<CGUIDrawable*> pending;
    for (CGUIHierarchyObject* child : controls) pending.push_back(DrawableOf(child));
    while (!pending.empty()) {
        CGUIDrawable* c = pending.back();
        pending.pop_back();
        if (c == nullptr || c->m_rootForGraphics || c->m_neverClip) continue;
        // Added before the test below, since a clipping component is itself cut by this area; only
        // its children are cut by its own. This matches GetClipRect, which starts its search at
        // the parent.
        clipped.push_back(c);
        if (c->m_clippingEnabled) continue;
        for (CGUIHierarchyObject* child : c->controls) pending.push_back(DrawableOf(child));
    }

    // Counts, for each mesh of the root, how many indices belong to the clipped components.
    std::vector<int> owned(root->m_meshDrawInfo.size(), 0);
    for (CGUIDrawable* c : clipped)
        for (const SPrecompRange& r : c->m_indexRanges)
            if (r.mesh >= 0 && r.mesh < int(owned.size())) owned[r.mesh] += r.indexCount;
    bool alone = true;
    for (size_t i = 0; i < owned.size() && alone; ++i) {
        if (owned[i] == 0) continue;
        CMesh* mesh = root->m_precompSourceModel != nullptr ? root->m_precompSourceModel->GetMesh(int(i)) : nullptr;
        // A mesh can be changed in place only if these components own all of it. With 30 of 30
        // indices owned it can; with 30 of 42, the other 12 belong to something with a different
        // clip owner, and the new rectangle would cut that too.
        alone = mesh != nullptr && owned[i] == mesh->GetTriangleCount() * 3;
    }
    if (!alone) {
        RemoveGraphics(false, false, false);
        ScheduleRebuild(false, false);
        return;
    }
    const int x = GetAbsPosX() + m_clipX;
    const int y = GetAbsPosY() + m_clipY;
    for (size_t i = 0; i < owned.size(); ++i) {
        if (owned[i] == 0) continue;
        SMeshDrawInfo& info = root->m_meshDrawInfo[i];
        // Stored as position and size, the form in which AppendBlock compares clips when it looks
        // for a mesh to extend.
        info.clipped = true;
        info.clipX = x;
        info.clipY = y;
        info.clipWidth = m_clipWidth;
        info.clipHeight = m_clipHeight;
    }
    // FillIndices leaves out culled components, and a changed area may bring some into view or
    // push others out, so the indices are refilled even though no geometry changed.
    Invalidate(true);
}

void CGUIDrawable::UpdateClippingRecursive() {
    // The component goes before its children; each clipping component updates only the part of the
    // tree that its own area cuts.
    if (m_clippingEnabled) UpdateClippingArea();
    for (CGUIHierarchyObject* child : controls)
        if (CGUIDrawable* drawable = DrawableOf(child)) drawable->UpdateClippingRecursive();
}

void CGUIDrawable::SetRootForGraphics(bool flag) {
    if (flag == m_rootForGraphics) return;
    // Must come before the flag changes: GetGraphicsRoot depends on the flag, and the geometry has
    // to leave the meshes of the root it was compiled into. ScheduleRebuild below then reaches the
    // new root.
    RemoveGraphics(false, false, false);
    m_rootForGraphics = flag;
    if (!flag) LeaveGraphicsRoot();
    ScheduleRebuild(false, false);
}

void CGUIDrawable::LeaveGraphicsRoot() {
    // Meshes of a root that is no longer one are dropped; should it become one again, it
    // builds from scratch.
    FreePrecompiled();
    m_meshDrawInfo.clear();
    m_removedMeshes.clear();
    m_fullRebuild = true;
    m_partialRebuild = false;
    m_indicesDirty = true;
    m_layoutDirty = true;
}

// ---- Compilation ----------------------------------------------------------------------------

int CGUIDrawable::SortKeyFor(int materialId, int offset) {
    // Opaque blocks share the lowest key whatever their depth, so they batch together and come
    // first in the mesh order. Blended ones are ordered by depth: depth 3 gives 6, and with the
    // offset of 2 for hypertext 8, the same as plain content at depth 4.
    CMaterialManager* materials = GetOwner() != nullptr ? GetOwner()->GetMaterialManager() : nullptr;
    if (materials == nullptr || materials->IsBlended(materialId) == 0) return INT_MIN;
    // INT_MIN stays the opaque blocks' own key.
    return std::max(gui_numbers::SaturateInt(2 * int64_t{GetDepthInRoot()} + offset), INT_MIN + 1);
}

int CGUIDrawable::AppendBlock(int materialId, const int layout[vfa_Count], int sortKey, const float* vertices,
                              int vertexCount, const void* indices, int indexCount, int indexWidth,
                              int& firstVertex, int& firstIndex) {
    // Appends one block to a root mesh that matches in material, layout, sort key and clip, and
    // returns that mesh's index. firstVertex and firstIndex receive where the block starts, for
    // the caller's range records. On -1 the caller must record nothing.
    CGUIDrawable* root = GetGraphicsRoot();
    CModel* source = root->m_precompSourceModel;
    CMeshManager* meshes = GetOwner() != nullptr ? GetOwner()->GetMeshManager() : nullptr;
    if (source == nullptr || meshes == nullptr || vertexCount <= 0) return -1;
    // Meshes from AddRootMesh have two-byte indices, which can name no more than 65536 vertices. A
    // block is not split here, so one above the limit is reported and left out whole.
    if (vertexCount > kMaxMeshVertices) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1,
                         "GUI geometry of \"%s\": a block of %i vertices does not fit a GUI mesh (%i at most); "
                         "not drawn\n",
                         GetName().GetText(), vertexCount, kMaxMeshVertices);
        return -1;
    }

    SMeshDrawInfo key;
    int rect[4];
    // The clip is part of the key because one draw record, and so one clip, covers a whole mesh.
    // Without a clip the fields keep their defaults and such blocks match one another.
    if (GetClipRect(rect)) {
        key.clipped = true;
        key.clipX = rect[0];
        key.clipY = rect[1];
        key.clipWidth = rect[2] - rect[0];
        key.clipHeight = rect[3] - rect[1];
    }
    key.sortKey = sortKey;

    // The first mesh of the key with room; a new one when there is none.
    int target = -1;
    for (int i = 0; i < source->GetMeshCount() && target < 0; ++i) {
        const SMeshDrawInfo& info = root->m_meshDrawInfo[i];
        const CMesh* mesh = source->GetMesh(i);
        if (info.sortKey == key.sortKey && info.clipped == key.clipped && info.clipX == key.clipX &&
            info.clipY == key.clipY && info.clipWidth == key.clipWidth && info.clipHeight == key.clipHeight &&
            source->GetMaterialId(i) == materialId && mesh->HasVertexType(layout) &&
            mesh->GetVertexCount() + vertexCount <= kMaxMeshVertices)
            target = i;
    }
    if (target < 0) target = root->AddRootMesh(materialId, layout, key);
    if (target < 0) return -1;

    CModel* models[2] = {source, root->m_precompModel};
    CMesh* sourceMesh = source->GetMesh(target);
    // Read before appending: the current ends of the mesh are where the block will start. Both
    // models have the same counts, so the source mesh answers for both.
    firstVertex = sourceMesh->GetVertexCount();
    firstIndex = sourceMesh->GetGroup(0).numIndices;
    for (CModel* model : models) {
        // During a full rebuild the drawn model does not exist yet and only the source is filled;
        // FullRebuild duplicates it afterwards. In a partial rebuild both grow together.
        if (model == nullptr) continue;
        CMesh* mesh = model->GetMesh(target);
        if (mesh == nullptr) continue;
        if (!mesh->AppendVertices(vertices, vertexCount) ||
            !mesh->AppendGroupIndices(0, indices, indexCount, indexWidth, unsigned(firstVertex))) {
            NUK_ASSERT_RLS("GUI mesh could not take a block");
            return -1;
        }
    }
    return target;
}

// Adds an empty mesh to each existing model and one draw record, so that a single index fits the
// models and m_meshDrawInfo alike. The index buffer entry for it is added later, in PreDraw.
int CGUIDrawable::AddRootMesh(int materialId, const int layout[vfa_Count], const SMeshDrawInfo& key) {
    CMeshManager* meshes = GetOwner()->GetMeshManager();
    CModel* models[2] = {m_precompSourceModel, m_precompModel};
    for (CModel* model : models) {
        if (model == nullptr) continue;
        CMesh* mesh = meshes->CreateMesh(CMeshManager::MT_plain, nullptr, nuk::CStr("GUI"), -1);
        if (mesh == nullptr) return -1;
        mesh->SetName("GUI");
        mesh->SetVertexType(layout, 1.0f);
        mesh->ResetGroups(1);
        SGeometryGroup group;
        group.type = PT_LIST;
        group.sizeof_ind = 2;
        mesh->SetGeometryGroupNoCopy(group, 0);
        model->AddMesh(mesh, materialId);
    }
    const int index = int(m_meshDrawInfo.size());
    m_meshDrawInfo.push_back(key);
    // No order exists during a full rebuild, which sorts at its end. Later meshes are inserted
    // behind those of equal key, just where the stable sort would put them: a new key 4 among 2,
    // 4, 4, 8 goes right before the 8.
    if (m_hasMeshOrder) {
        auto at = std::upper_bound(m_meshOrder.begin(), m_meshOrder.end(), key.sortKey,
                                   [&](int sortKey, int entry) { return sortKey < m_meshDrawInfo[entry].sortKey; });
        m_meshOrder.insert(at, index);
    }
    return index;
}

void CGUIDrawable::CompileComponent(CModel* model, bool clear, bool notRecursive) {
    // Clearing forgets the records without touching the meshes. The geometry they describe must
    // already be gone, through CutRanges in a partial rebuild or FreePrecompiled in a full one, or
    // it would stay in the meshes with no owner.
    if (clear) {
        m_indexRanges.clear();
        for (int k = 0; k < kTextRanges; ++k) m_vertexRanges[k].clear();
    }
    if (m_windowModel == nullptr)
        CompileCustomGeometry(model, clear);
    else
        CompileWindowModel(model);
    CompileText(model, clear);
    if (notRecursive) return;
    for (CGUIHierarchyObject* child : controls) {
        CGUIDrawable* drawable = DrawableOf(child);
        if (drawable == nullptr) continue;
        if (drawable->m_rootForGraphics)
            drawable->m_fullRebuild = true;
        else
            drawable->CompileComponent(model, clear, false);
    }
}

int CGUIDrawable::PartMaterial(CModel* part, int meshIndex, const float colour[4]) {
    CMaterialManager* materials = GetOwner() != nullptr ? GetOwner()->GetMaterialManager() : nullptr;
    const int id = part->GetMaterialId(meshIndex);
    if (materials == nullptr) return id;
    int coloured = id;
    // A white tint changes nothing, so the part's own material is used and blocks of equal
    // material can still share a mesh.
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    if (!white) {
        SMaterialDesc desc(materials->GetTextureManager());
        if (materials->GetMaterialDesc(desc, id)) {
            // The tint multiplies the material's colour channel by channel: 0.5 tinted with 0.5
            // gives 0.25.
            desc.color.Set(desc.color.x * colour[0], desc.color.y * colour[1], desc.color.z * colour[2],
                           desc.color.w * colour[3]);
            const int made = materials->AddMaterial(desc);
            // If the description cannot be read or the material cannot be made, the part is drawn
            // in its own, untinted material.
            if (made >= 0) coloured = made;
        }
    }
    // The root holds one use of every material its meshes were made with.
    if (materials->AddRefMaterial(coloured)) GetGraphicsRoot()->m_rootMaterials.push_back(coloured);
    return coloured;
}

// k chooses the vertex list, and through it the placement TransformRanges applies later. The first
// pass settles which meshes can be used and with which material; the second joins those that match
// into blocks. An unusable mesh is skipped without holding back the others.
void CGUIDrawable::CompileModelPart(CModel* /*model*/, const float colour[4], CModel* part, int k,
                                    bool isHypertext) {
    if (part == nullptr || k < 0 || k > kTextRanges) return;
    const int count = part->GetMeshCount();
    std::vector<int> materials(size_t(count > 0 ? count : 0), 0);
    std::vector<char> usable(materials.size(), 0);
    for (int i = 0; i < count; ++i) {
        const CMesh* mesh = part->GetMesh(i);
        if (mesh == nullptr) continue;
        if (mesh->GetGroupCount() != 1 || mesh->GetGroup(0).type != PT_LIST) {
            NUK_ASSERT_RLS("Musi byt typu PT_LIST");
            continue;
        }
        if (mesh->GetVertexCount() > kMaxMeshVertices) {
            CConsole::Printf(AppConsole(), MT_ERROR, 1,
                             "GUI model \"%s\": mesh \"%s\" has %i vertices, more than a GUI mesh holds (%i); "
                             "not drawn\n",
                             part->GetFileName() != nullptr ? part->GetFileName() : "", mesh->GetName().GetText(),
                             mesh->GetVertexCount(), kMaxMeshVertices);
            continue;
        }
        materials[size_t(i)] = PartMaterial(part, i, colour);
        usable[size_t(i)] = 1;
    }

    // Meshes of equal material and layout go in as one block while it fits one GUI mesh.
    std::vector<char> done(materials.size(), 0);
    for (int i = 0; i < count; ++i) {
        if (!usable[size_t(i)] || done[size_t(i)]) continue;
        const CMesh* lead = part->GetMesh(i);
        std::vector<int> block;
        int vertexTotal = 0;
        // Starting at i puts the lead mesh in first, and its size was checked above, so a block is
        // never empty. A mesh that does not fit waits for a later block while smaller ones may
        // still join: were the limit 100, sizes 60, 50 and 30 would give 60 + 30 and then 50.
        for (int j = i; j < count; ++j) {
            const CMesh* mesh = part->GetMesh(j);
            if (!usable[size_t(j)] || done[size_t(j)] || materials[size_t(j)] != materials[size_t(i)] ||
                !mesh->HasVertexType(lead->GetVertexAttribSizes()) ||
                vertexTotal + mesh->GetVertexCount() > kMaxMeshVertices)
                continue;
            block.push_back(j);
            vertexTotal += mesh->GetVertexCount();
            done[size_t(j)] = 1;
        }
        AppendPartBlock(part, block, materials[size_t(i)], k, isHypertext);
    }
}

void CGUIDrawable::AppendPartBlock(CModel* part, const std::vector<int>& block, int materialId, int k,
                                   bool isHypertext) {
    const CMesh* lead = part->GetMesh(block.front());
    // One stride serves the whole block, because CompileModelPart joins only meshes of the same
    // vertex layout.
    const int floats = lead->GetFloatsPerVertex();
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<int> indexStarts;
    for (int index : block) {
        const CMesh* mesh = part->GetMesh(index);
        // Indices are moved by the vertices already in the block: after a mesh of 4 vertices,
        // index 1 of the next one becomes 5.
        const unsigned base = unsigned(vertices.size() / size_t(floats));
        vertices.insert(vertices.end(), mesh->GetVertices(), mesh->GetVertices() + size_t(mesh->GetVertexCount()) * floats);
        const SGeometryGroup& group = mesh->GetGroup(0);
        indexStarts.push_back(int(indices.size()));
        for (int n = 0; n < group.numIndices; ++n) {
            // Part models may use two- or four-byte indices; both are widened to four here, the
            // width AppendBlock is told below.
            const unsigned value = group.sizeof_ind == 4 ? static_cast<const uint32_t*>(group.indices)[n]
                                                         : static_cast<const uint16_t*>(group.indices)[n];
            indices.push_back(base + value);
        }
    }
    const int vertexCount = int(vertices.size() / size_t(floats));
    // An index past its own mesh's vertices would reach another component's geometry.
    for (uint32_t value : indices)
        if (value >= uint32_t(vertexCount)) {
            NUK_ASSERT_RLS("GUI model mesh index out of range");
            return;
        }
    int firstVertex = 0;
    int firstIndex = 0;
    const int sortKey = SortKeyFor(materialId, isHypertext ? 2 : 0);
    const int target = AppendBlock(materialId, lead->GetVertexAttribSizes(), sortKey, vertices.data(), vertexCount,
                                   indices.data(), int(indices.size()), 4, firstVertex, firstIndex);
    if (target < 0) return;
    // One vertex range covers the block, since all of it is placed by the same matrix. Index
    // ranges are kept per mesh instead, because each mesh has its own state letters and
    // FillIndices picks them one by one.
    m_vertexRanges[k].push_back({target, firstVertex, vertexCount});
    for (size_t n = 0; n < block.size(); ++n) {
        const CMesh* mesh = part->GetMesh(block[n]);
        SPrecompRange range;
        // Hypertext is drawn in any text colour state and needs no letters; other parts are shown
        // only in the states their mesh name lists.
        range.always = isHypertext;
        if (!isHypertext) range.letters = mesh->GetName();
        range.indexCount = mesh->GetTriangleCount() * 3;
        range.firstIndex = firstIndex + indexStarts[n];
        range.mesh = target;
        m_indexRanges.push_back(range);
    }
}

// ---- Rebuilds -------------------------------------------------------------------------------

void CGUIDrawable::FreePrecompiled() {
    CDesktopWnd* owner = GetOwner();
    CVertexArrayManager* memory = owner != nullptr ? owner->GetVertexArrayManager() : nullptr;
    m_meshOrder.clear();
    m_hasMeshOrder = false;
    for (SMeshIndexBuffer& buffer : m_meshBuffers)
        if (buffer.memId != -1 && memory != nullptr) memory->FreeMem(buffer.memId);
    m_meshBuffers.clear();
    CModelManager* models = owner != nullptr ? owner->GetModelManager() : nullptr;
    if (models != nullptr) {
        CBasicModelBase* drawn = m_precompModel;
        CBasicModelBase* source = m_precompSourceModel;
        if (drawn != nullptr) models->ReleaseModel(drawn, true);
        if (source != nullptr) models->ReleaseModel(source, true);
    }
    m_precompModel = nullptr;
    m_precompSourceModel = nullptr;
    CMaterialManager* materials = owner != nullptr ? owner->GetMaterialManager() : nullptr;
    if (materials != nullptr)
        for (int id : m_rootMaterials) materials->ReleaseMaterial(id, false);
    m_rootMaterials.clear();
}

// Lists mesh indices by ascending sort key: keys 6, INT_MIN, 4 give the order 1, 2, 0. Equal keys
// keep the order in which their meshes were made.
void CGUIDrawable::SortMeshOrder() {
    m_meshOrder.resize(m_meshDrawInfo.size());
    for (size_t i = 0; i < m_meshOrder.size(); ++i) m_meshOrder[i] = int(i);
    std::stable_sort(m_meshOrder.begin(), m_meshOrder.end(),
                     [&](int a, int b) { return m_meshDrawInfo[a].sortKey < m_meshDrawInfo[b].sortKey; });
    m_hasMeshOrder = true;
}

void CGUIDrawable::FullRebuild() {
    m_partialRebuild = false;
    // Everything this root draws is compiled, filled and placed anew. Graphics roots below
    // keep their own meshes: marking them too would make the first build of a window visit
    // every item of its lists, in view or not.
    m_indicesDirty = true;
    m_layoutDirty = true;
    ForEachInRoot([](CGUIDrawable* c) { c->m_transformDirty = true; });
    FreePrecompiled();
    // Has to be emptied together with the models, since AddRootMesh takes the size of this list as
    // the index of the next mesh.
    m_meshDrawInfo.clear();
    m_removedMeshes.clear();
    CModelManager* models = GetOwner() != nullptr ? GetOwner()->GetModelManager() : nullptr;
    if (models == nullptr) {
        // The flag is cleared here too, so the build is not tried again each frame. With the
        // buffer list empty, the remaining steps of PreDraw have nothing to fill or upload.
        m_fullRebuild = false;
        return;
    }
    m_precompSourceModel = dynamic_cast<CModel*>(models->CreateModel(kModelKind, false, true));
    if (m_precompSourceModel == nullptr) {
        m_fullRebuild = false;
        return;
    }
    CompileComponent(m_precompSourceModel, true, false);
    // Two copies are kept: the source holds vertices as compiled, and the duplicate receives their
    // transformed positions. Duplicating after compilation spares AppendBlock from filling both.
    m_precompModel = dynamic_cast<CModel*>(models->Duplicate(m_precompSourceModel, true, kCloneMeshes));
    const int count = m_precompModel != nullptr ? m_precompModel->GetMeshCount() : 0;
    // A root with nothing to draw leaves here without a mesh order; PreDraw sorts once a partial
    // rebuild follows.
    if (count == 0) {
        m_fullRebuild = false;
        return;
    }
    SortMeshOrder();
    m_meshBuffers.assign(size_t(count), SMeshIndexBuffer());
    // Only the refill is asked for. The upload flag comes from TransformRange, which runs in the
    // same frame because m_layoutDirty was set above.
    for (SMeshIndexBuffer& buffer : m_meshBuffers) buffer.flags = SMeshIndexBuffer::kRefillIndices;
    for (int i = 0; i < count; ++i) m_precompModel->GetMesh(i)->RebuildVertexArrays();
    m_fullRebuild = false;
}

void CGUIDrawable::PartialRebuild(CGUIDrawable* root) {
    bool descend = true;
    if (m_geometryChanged || m_textChanged) {
        // A geometry request includes the text, because CompileComponent compiles both, so the
        // text-only path is taken only without one.
        const bool textOnly = !m_geometryChanged;
        const bool recursive = m_geometryChanged && !m_changeNotRecursive;
        // What is still compiled of the component leaves first, so that nothing is in twice.
        std::vector<CGUIDrawable*> stale;
        // The set cut here must match what is compiled below: the subtree for a recursive change,
        // otherwise this component alone.
        if (recursive)
            ForEachInRoot([&](CGUIDrawable* c) { stale.push_back(c); });
        else
            stale.push_back(this);
        root->CutRanges(stale, textOnly);
        if (textOnly)
            CompileText(root->m_precompSourceModel, true);
        else
            CompileComponent(root->m_precompSourceModel, true, m_changeNotRecursive);
        if (textOnly) {
            root->m_layoutDirty = true;
            // New text moves no child, so this component's matrix and the meshes it draws into are
            // all that need updating.
            m_transformDirty = true;
            Invalidate(false);
        } else {
            RequestRelayout();
            Invalidate(true);
        }
        // A recursive compilation has already dealt with the descendants. Their request bits are
        // still set until PreDraw clears them, so going down would compile them a second time.
        descend = !recursive;
    }
    if (!descend) return;
    for (CGUIHierarchyObject* child : controls) {
        CGUIDrawable* drawable = DrawableOf(child);
        if (drawable != nullptr && !drawable->m_rootForGraphics) drawable->PartialRebuild(root);
    }
}

void CGUIDrawable::DropRemovedMeshes() {
    CModel* source = m_precompSourceModel;
    std::vector<int> drop;
    for (int index : m_removedMeshes) {
        const CMesh* mesh = source != nullptr ? source->GetMesh(index) : nullptr;
        // Checked again because a block compiled since the cut may have gone into the emptied
        // mesh.
        if (mesh != nullptr && mesh->GetVertexCount() == 0) drop.push_back(index);
    }
    m_removedMeshes.clear();
    // Highest index first, so a removal never changes the number of a mesh still waiting to be
    // dropped.
    std::sort(drop.rbegin(), drop.rend());
    drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
    CVertexArrayManager* memory = GetOwner() != nullptr ? GetOwner()->GetVertexArrayManager() : nullptr;
    for (int index : drop) {
        // A mesh index is kept in the components' ranges, both models, the buffers, the draw
        // records and the order, and all have to be renumbered together. Dropping mesh 2 turns
        // mesh 5 into 4 in each of them.
        ForEachInRoot([&](CGUIDrawable* c) {
            auto gone = [&](int mesh) { return mesh == index; };
            c->m_indexRanges.erase(std::remove_if(c->m_indexRanges.begin(), c->m_indexRanges.end(),
                                                  [&](const SPrecompRange& r) { return gone(r.mesh); }),
                                   c->m_indexRanges.end());
            for (SPrecompRange& r : c->m_indexRanges)
                if (r.mesh > index) --r.mesh;
            for (auto& list : c->m_vertexRanges) {
                list.erase(std::remove_if(list.begin(), list.end(), [&](const SVertexRange& r) { return gone(r.mesh); }),
                           list.end());
                for (SVertexRange& r : list)
                    if (r.mesh > index) --r.mesh;
            }
        });
        if (m_precompSourceModel != nullptr) m_precompSourceModel->RemoveMesh(index);
        if (m_precompModel != nullptr) m_precompModel->RemoveMesh(index);
        // This list may be shorter than the models, because meshes added in the current rebuild
        // get their buffers only after this call.
        if (index < int(m_meshBuffers.size())) {
            if (m_meshBuffers[index].memId != -1 && memory != nullptr) memory->FreeMem(m_meshBuffers[index].memId);
            m_meshBuffers.erase(m_meshBuffers.begin() + index);
        }
        if (index < int(m_meshDrawInfo.size())) m_meshDrawInfo.erase(m_meshDrawInfo.begin() + index);
        // The dropped entry leaves before the others are lowered; in the opposite order, mesh
        // index + 1 would take its number and be removed as well.
        m_meshOrder.erase(std::remove(m_meshOrder.begin(), m_meshOrder.end(), index), m_meshOrder.end());
        for (int& entry : m_meshOrder)
            if (entry > index) --entry;
    }
}

// Works in three steps over the flagged buffers: reset and size them, let the component tree
// append its visible indices, then hand the result to the vertex array manager. Buffers without
// the flag keep their contents.
void CGUIDrawable::RefillIndices() {
    CVertexArrayManager* memory = GetOwner() != nullptr ? GetOwner()->GetVertexArrayManager() : nullptr;
    for (size_t i = 0; i < m_meshBuffers.size(); ++i) {
        SMeshIndexBuffer& buffer = m_meshBuffers[i];
        if ((buffer.flags & SMeshIndexBuffer::kRefillIndices) == 0) continue;
        buffer.count = 0;
        const CMesh* mesh = m_precompModel != nullptr ? m_precompModel->GetMesh(int(i)) : nullptr;
        // Room for the whole mesh, as if everything were visible: 100 triangles of two-byte
        // indices take 600 bytes. FillIndices may use less, and count tells how much of it is
        // drawn.
        const size_t bytes = mesh != nullptr ? size_t(mesh->GetTriangleCount()) * 3 * size_t(buffer.width) : 0;
        if (buffer.data.size() != bytes) buffer.data.resize(bytes);
    }
    FillIndices(this);
    for (SMeshIndexBuffer& buffer : m_meshBuffers) {
        if ((buffer.flags & SMeshIndexBuffer::kRefillIndices) == 0) continue;
        // Cleared only now, because FillIndices uses the flag to tell which buffers it may append
        // to.
        buffer.flags &= ~unsigned(SMeshIndexBuffer::kRefillIndices);
        if (memory == nullptr) continue;
        const int bytes = buffer.count * buffer.width;
        // Nothing of the mesh is visible, so its index memory is given back; -1 marks that none is
        // held.
        if (bytes == 0) {
            if (buffer.memId != -1) memory->FreeMem(buffer.memId);
            buffer.memId = -1;
            continue;
        }
        // Client-memory modes keep the pointer: it is handed again with every refill.
        buffer.memId = memory->ReallocIndexMem(buffer.memId, bytes, buffer.data.data(), kIndexUsage);
    }
}

void CGUIDrawable::FillIndices(CGUIDrawable* root) {
    // Leaves out the whole subtree, not only this component. The tree is walked parent first, so
    // within a mesh the triangles of a parent are drawn before those of its children.
    if (IsHidden() || IsCulled()) return;
    for (const SPrecompRange& range : m_indexRanges) {
        if (range.mesh < 0 || range.mesh >= int(root->m_meshBuffers.size())) continue;
        SMeshIndexBuffer& buffer = root->m_meshBuffers[range.mesh];
        if ((buffer.flags & SMeshIndexBuffer::kRefillIndices) == 0) continue;
        if (!range.always && !LettersShowState(range.letters, m_textColorState)) continue;
        const CMesh* mesh = root->m_precompModel->GetMesh(range.mesh);
        if (mesh == nullptr || mesh->GetGroupCount() != 1) continue;
        const SGeometryGroup& group = mesh->GetGroup(0);
        const size_t at = size_t(buffer.count) * size_t(buffer.width);
        const size_t bytes = size_t(range.indexCount) * size_t(group.sizeof_ind);
        // A range that does not fit the mesh, or an index width unlike the buffer's, is skipped
        // without raising count, so the indices written stay contiguous.
        if (range.firstIndex < 0 || range.firstIndex + range.indexCount > group.numIndices ||
            group.sizeof_ind != buffer.width || at + bytes > buffer.data.size())
            continue;
        std::memcpy(buffer.data.data() + at,
                    static_cast<const char*>(group.indices) + size_t(range.firstIndex) * size_t(group.sizeof_ind), bytes);
        buffer.count += range.indexCount;
    }
    // A disabled component has already added its own indices; only its children are left out,
    // unless it is set to keep them.
    if (IsDisabled() && !m_keepChildrenWhenDisabled) return;
    for (CGUIHierarchyObject* child : controls) {
        CGUIDrawable* drawable = DrawableOf(child);
        if (drawable != nullptr && !drawable->m_rootForGraphics) drawable->FillIndices(root);
    }
}

void CGUIDrawable::Relayout(const CMat4* parentMatrix) {
    if (m_transformDirty) {
        CMat4 own;
        own.SetIdentity();
        // The root stays at the identity, so its meshes hold positions relative to the root, and
        // moving it needs no new vertices.
        if (!IsMainWnd() && !m_rootForGraphics)
            own.SetTranslation(float(m_posX), float(m_posY), float(OwnDepth()));
        if (parentMatrix != nullptr)
            own.Multiply(*parentMatrix, m_transform);
        else
            m_transform = own;
        TransformRanges();
        m_transformDirty = false;
    }
    // Goes on below clean components too, since a text change marks only the one component deep in
    // the tree. A parent is finished before its children, whose matrices are built on its
    // m_transform.
    for (CGUIHierarchyObject* child : controls) {
        CGUIDrawable* drawable = DrawableOf(child);
        if (drawable != nullptr && !drawable->m_rootForGraphics) drawable->Relayout(&m_transform);
    }
}

// Each vertex list gets a local placement that is applied before the component's matrix: list 0 is
// the first part, 1 the repeated middle, 2 the last part, and what remains is text.
void CGUIDrawable::TransformRanges() {
    CGUIDrawable* root = GetGraphicsRoot();
    SPartPlacement placement;
    WindowModelPlacement(placement);
    for (int k = 0; k <= kTextRanges; ++k) {
        if (m_vertexRanges[k].empty()) continue;
        CMat4 local;
        local.SetIdentity();
        switch (k) {
            case 0:
                if (placement.scaleX != 1.0f || placement.scaleY != 1.0f) {
                    local.m[0] = placement.scaleX;
                    local.m[5] = placement.scaleY;
                }
                break;
            case 1:
                if (placement.axis < 0) break;
                // The middle is one piece stretched by the tile count and moved behind the first
                // part. On axis 0, a first extent of 20 and 3 tiles of 16 make it cover 20 to 68.
                local.m[placement.axis == 0 ? 0 : 5] = float(placement.tiles);
                local.m[placement.axis == 0 ? 12 : 13] = float(placement.firstExtent);
                break;
            case 2:
                if (!placement.hasMiddle) NUK_ASSERT_RLS("Model1 is NULL");
                if (placement.axis < 0) break;
                // Formed in double: tiles of long parts reach beyond any int.
                local.m[placement.axis == 0 ? 12 : 13] = static_cast<float>(
                    double(placement.firstExtent) + double(placement.tiles) * double(placement.middleExtent));
                break;
            default:
                // The z of 1 lifts the text one unit above the component's own plane.
                local.SetTranslation(float(placement.textX), float(placement.textY), 1.0f);
                break;
        }
        CMat4 matrix;
        local.Multiply(m_transform, matrix);
        for (const SVertexRange& range : m_vertexRanges[k]) TransformRange(root, range, matrix);
    }
}

// Reads the source model and writes the drawn one, so repeated moves start from the compiled
// positions and never add up.
void CGUIDrawable::TransformRange(CGUIDrawable* root, const SVertexRange& range, const CMat4& matrix) {
    const CMesh* from = root->m_precompSourceModel != nullptr ? root->m_precompSourceModel->GetMesh(range.mesh) : nullptr;
    CMesh* to = root->m_precompModel != nullptr ? root->m_precompModel->GetMesh(range.mesh) : nullptr;
    if (from == nullptr || to == nullptr || range.first < 0 || range.first + range.count > from->GetVertexCount() ||
        range.first + range.count > to->GetVertexCount())
        return;
    const int stride = from->GetFloatsPerVertex();
    const float* in = from->GetVertices() + size_t(range.first) * stride;
    float* out = to->GetVertices() + size_t(range.first) * stride;
    const float* m = matrix.m;
    // Only the first three floats, the position, are rewritten. The rest of each vertex stays as
    // AppendBlock or the duplication put it there.
    for (int v = 0; v < range.count; ++v, in += stride, out += stride) {
        const float x = in[0], y = in[1], z = in[2];
        out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
    if (range.mesh < int(root->m_meshBuffers.size()))
        root->m_meshBuffers[range.mesh].flags |= SMeshIndexBuffer::kUploadVertices;
}

void CGUIDrawable::PreDrawAll() {
    // Only graphics roots and the main window have meshes to prepare; other components are covered
    // by the root they belong to. The outer root is brought up to date before the roots inside it.
    if (IsMainWnd() || m_rootForGraphics) PreDraw();
    ForEachDrawableInView([](CGUIDrawable* drawable) { drawable->PreDrawAll(); });
}

// The order of the steps matters: rebuilding decides which meshes exist and sets the dirty flags,
// the refill then picks the visible indices, and the layout comes last and uploads the moved
// vertices.
void CGUIDrawable::PreDraw() {
    if (m_fullRebuild) {
        FullRebuild();
        // The full build has compiled the whole root, so requests still noted on its components
        // are met; left set, they would be carried out again at the next partial rebuild.
        ForEachInRoot([](CGUIDrawable* c) { c->ClearRequestBits(); });
    } else if (m_partialRebuild) {
        PartialRebuild(this);
        ForEachInRoot([](CGUIDrawable* c) { c->ClearRequestBits(); });
        DropRemovedMeshes();
        const size_t count = m_precompModel != nullptr ? size_t(m_precompModel->GetMeshCount()) : 0;
        // Gives buffers to the meshes the rebuild has added at the end. It has to follow
        // DropRemovedMeshes, because only then do the existing buffers line up with the mesh
        // indices again.
        while (m_meshBuffers.size() < count) {
            SMeshIndexBuffer buffer;
            buffer.flags = SMeshIndexBuffer::kRefillIndices | SMeshIndexBuffer::kUploadVertices;
            m_meshBuffers.push_back(buffer);
            m_indicesDirty = true;
        }
        for (size_t i = 0; i < count; ++i) {
            CMesh* mesh = m_precompModel->GetMesh(int(i));
            // Applies to meshes whose buffers CutRanges freed as well as to newly added ones.
            if (mesh->GetVertexBuffer() == -1 || mesh->GetIndexBuffer() == -1) mesh->RebuildVertexArrays();
        }
        if (!m_hasMeshOrder) SortMeshOrder();
        m_partialRebuild = false;
    }
    if (m_indicesDirty) {
        RefillIndices();
        m_indicesDirty = false;
    }
    if (m_layoutDirty) {
        Relayout(nullptr);
        m_layoutDirty = false;
        // Runs after the whole tree has been laid out, so each flagged mesh goes up once with its
        // final positions.
        for (size_t i = 0; i < m_meshBuffers.size(); ++i) {
            SMeshIndexBuffer& buffer = m_meshBuffers[i];
            if ((buffer.flags & SMeshIndexBuffer::kUploadVertices) == 0) continue;
            buffer.flags &= ~unsigned(SMeshIndexBuffer::kUploadVertices);
            if (CMesh* mesh = m_precompModel->GetMesh(int(i))) mesh->UpdateVertexArray();
        }
    }
}
