#pragma once
// Test helper of the GUI's graphics: the GUI harness plus small window-model-like parts made in
// code (quads and grids of vertices in a material of a chosen colour), a window that compiles
// them into its graphics root, a frame of the window manager's order (canvas updates, lock,
// PreDrawAll, then DrawGUI of every main window under the GUI projection) and pixels read back
// in GUI coordinates. The system colours are a table of distinct colours, so that every shape
// of the dummy style can be told by its pixel.

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/gui/GUIModel.h"
#include "support/GuiFilesTest.h"

namespace gui_test {

// A window whose own geometry is a list of parts compiled like a window model's first part.
class PartWnd : public CGUIWnd {
public:
    // No dummy style unless a test sets one: the parts alone are drawn.
    explicit PartWnd(CDesktopWnd* owner) : CGUIWnd(owner) { m_dummyStyle = 8; }
    ~PartWnd() override {
        CModelManager* models = GetOwner()->GetModelManager();
        for (CModel* part : parts) {
            CBasicModelBase* model = part;
            models->ReleaseModel(model, true);
        }
    }
    void CompileCustomGeometry(CModel* model, bool /*clear*/) override {
        const float white[4] = {1, 1, 1, 1};
        for (CModel* part : parts) CompileModelPart(model, white, part, 0, false);
    }
    std::vector<CModel*> parts;  // owned
};

class GraphicsTest : public GuiFilesTest {
protected:
    static constexpr uint32_t kClear = 0xFF000000u;

    // The default font (DejaVu Sans) where the desktop looks for it, and a file system for
    // the window models' files.
    void PrepareFiles() override {
        InstallFiles();
        std::filesystem::create_directories("interface/fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "interface/fonts/default.ttf");
    }
    // A MODEL file of one quad mesh named mesh, w x h units at the origin, in a white
    // two-sided material.
    void WriteQuadModel(const char* file, const char* mesh, int w, int h) {
        const std::string W = std::to_string(w), H = std::to_string(h);
        WriteTestFile(file, "MODEL \"m\" MATERIAL_LIST MATERIAL 0 \"a\" TWO_SIDED END_OF_MATERIAL END_OF_MATERIAL_LIST MATERIAL_TABLE MESH 0 USES 0 "
                                "END_OF_MATERIAL_TABLE MESH \"" + std::string(mesh) +
                                "\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 4 0 0 0 0 " + H + " 0 " + W + " " + H +
                                " 0 " + W + " 0 0 PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 6 0 1 2 0 2 3 "
                                "END_OF_GROUP 0 END_OF_MESH \"" + std::string(mesh) + "\" END_OF_MODEL");
    }

    // A depth buffer, as the GUI's own desktop has: drawing order and depth areas count.
    int DepthBits() override { return 24; }

    void SetUp() override {
        for (int i = 0; i < 31; ++i)
            sysColours_[i] = uint32_t(20 + i * 7) | uint32_t(250 - i * 6) << 8 | uint32_t(40 + i * 5) << 16;
        platform::SetSysColorTable(sysColours_);
        GuiTest::SetUp();
    }

    CModelManager& ModelManager() { return *Desktop()->GetModelManager(); }
    CMaterialManager& Materials() { return *Desktop()->GetMaterialManager(); }

    // A two-sided material of colour (r, g, b, a), blended or opaque.
    int Material(float r, float g, float b, bool blended, float a = 1.0f) {
        SMaterialDesc desc(Materials().GetTextureManager());
        desc.color.Set(r, g, b, a);
        desc.twoSided = 1;
        desc.blendMode = blended ? BM_default : BM_none;
        return Materials().AddMaterial(desc);
    }

    // A model of one mesh named name: a w x h quad at the origin (positions and texture
    // coordinates, one list group of 16-bit indices).
    CModel* QuadPart(const char* name, float w, float h, int material) {
        const float v[4][5] = {{0, 0, 0, 0, 0}, {0, h, 0, 0, 1}, {w, h, 0, 1, 1}, {w, 0, 0, 1, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        return OneMeshPart(name, &v[0][0], 4, indices, 6, 2, material);
    }

    // A model of one mesh of vertexCount vertices (quads of one unit), 32-bit indices when
    // wide.
    CModel* GridPart(const char* name, int vertexCount, int material, bool wide = false) {
        std::vector<float> v;
        std::vector<uint32_t> wideIndices;
        std::vector<uint16_t> narrowIndices;
        for (int q = 0; q < vertexCount / 4; ++q) {
            const float x = float(q % 20), y = float(q / 20 % 20);
            const float corners[4][5] = {{x, y, 0, 0, 0}, {x, y + 1, 0, 0, 1}, {x + 1, y + 1, 0, 1, 1}, {x + 1, y, 0, 1, 0}};
            v.insert(v.end(), &corners[0][0], &corners[0][0] + 20);
            for (int k : {0, 1, 2, 0, 2, 3}) {
                wideIndices.push_back(uint32_t(q * 4 + k));
                narrowIndices.push_back(uint16_t(q * 4 + k));
            }
        }
        const int count = int(wideIndices.size());
        if (wide) return OneMeshPart(name, v.data(), vertexCount, wideIndices.data(), count, 4, material);
        return OneMeshPart(name, v.data(), vertexCount, narrowIndices.data(), count, 2, material);
    }

    CModel* OneMeshPart(const char* name, const float* vertices, int vertexCount, const void* indices, int indexCount,
                        int width, int material) {
        auto* model = dynamic_cast<CModel*>(ModelManager().CreateModel(257, false, true));
        CMesh* mesh = Desktop()->GetMeshManager()->CreateMesh(CMeshManager::MT_plain, nullptr, nuk::CStr(), -1);
        const int layout[vfa_Count] = {3, 2, 0, 0, 0, 0, 0};
        mesh->SetVertexType(layout, 1.0f);
        mesh->ResetVertices(vertexCount);
        for (int i = 0; i < vertexCount; ++i) mesh->AddVertex(vertices + i * 5);
        mesh->ResetGroups(1);
        SGeometryGroup group;
        group.type = PT_LIST;
        group.numIndices = indexCount;
        group.sizeof_ind = width;
        group.indices = const_cast<void*>(indices);
        mesh->SetGeometryGroup(group, 0);
        group.indices = nullptr;
        mesh->SetName(name);
        model->AddMesh(mesh, material);
        return model;
    }

    // A main window of 100 x 60 with two children, a at (10, 10) and b at (40, 10), each a
    // 20 x 20 quad in material.
    struct STwoQuads {
        PartWnd* main;
        PartWnd* a;
        PartWnd* b;
    };
    STwoQuads TwoQuads(int material) {
        auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
        auto* a = AddChild<PartWnd>(main, "a", 10, 10, 20, 20);
        auto* b = AddChild<PartWnd>(main, "b", 40, 10, 20, 20);
        a->parts.push_back(QuadPart("D_a", 20, 20, material));
        b->parts.push_back(QuadPart("D_b", 20, 20, material));
        return {main, a, b};
    }

    // One frame in the window manager's order, every main window drawn by DrawGUI.
    void Frame() {
        for (int i = 0; i < Gui().GetWndCount(); ++i) Gui().GetWnd(i)->BroadcastBeforeDraw();
        BeginDraw();
        for (int i = Gui().GetWndCount() - 1; i >= 0; --i) Gui().GetWnd(i)->DrawGUI();
        EndDraw();
    }
    // The drawing half of a frame whose PreDraw already ran.
    void DrawLocked(CGUIDrawable* main) {
        BeginDraw();
        main->DrawGUI();
        EndDraw();
    }
    void BeginDraw() {
        glViewport(0, 0, kDesktopWidth, kDesktopHeight);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kDesktopWidth, kDesktopHeight, 0, 0, 4096);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    void EndDraw() {
        glDepthFunc(GL_LESS);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
        for (int i = 0; i < Gui().GetWndCount(); ++i) Gui().GetWnd(i)->SetComponentsLocked(false);
    }

    // The pixel at GUI position x, y as 0xAABBGGRR.
    uint32_t Pixel(int x, int y) const {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, kDesktopHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
    }
    // System colour index as a drawn pixel.
    uint32_t SysPixel(int index) const { return 0xFF000000u | sysColours_[index]; }
    // Each channel within 8.
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
        return true;
    }

    uint32_t sysColours_[31] = {};
};

}  // namespace gui_test
