// The precompiled graphics of graphics roots and the drawing passes, on the real Mesa
// context: meshes, vertices and indices are counted, and frames are read back by pixel.

#include <GL/gl.h>

#include <climits>
#include <vector>

#include "libkestle/core/materials/MaterialDesc.h"
#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/gui/GUIText.h"
#include "support/GuiGraphicsHarness.h"

namespace {

using gui_test::GraphicsTest;
using gui_test::PartWnd;

// ---- Compilation, batching and index refill -------------------------------------------------

TEST_F(GraphicsTest, RootCompilesItsSubtreeIntoGuiMeshesOfTheModelManager) {
    auto [main, a, b] = TwoQuads(Material(1, 0, 0, false));
    Frame();

    CModel* drawn = main->GetPrecompModel();
    CModel* source = main->GetPrecompSourceModel();
    ASSERT_NE(nullptr, drawn);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(257, drawn->GetKind());
    bool exclusive = false;
    EXPECT_TRUE(ModelManager().IsRegistered(drawn, &exclusive));
    EXPECT_TRUE(exclusive);
    // Same material, layout, key and clip: one mesh for both, one list group of 16-bit indices.
    ASSERT_EQ(1, drawn->GetMeshCount());
    const CMesh* mesh = drawn->GetMesh(0);
    EXPECT_STREQ("GUI", mesh->GetName().GetText());
    ASSERT_EQ(1, mesh->GetGroupCount());
    EXPECT_EQ(PT_LIST, mesh->GetGroup(0).type);
    EXPECT_EQ(2, mesh->GetGroup(0).sizeof_ind);
    EXPECT_EQ(8, mesh->GetVertexCount());
    // Two quads of two triangles each: 2 * 6 = 12 indices over the eight shared vertices.
    EXPECT_EQ(12, main->GetMeshBuffers()[0].count);
    // The opaque mesh carries the smallest possible key, so an ascending order puts it ahead of
    // any blended mesh, whose keys are ordinary numbers such as -6, 0 or 2 in the tests below.
    EXPECT_EQ(INT_MIN, main->GetMeshDrawInfo()[0].sortKey);
    // The drawn model holds the placed positions, the source the component's own.
    EXPECT_FLOAT_EQ(40.0f, drawn->GetMesh(0)->GetVertices()[4 * 5]);
    // A vertex takes five floats with x first, so element 4 * 5 is the x of vertex 4, the first
    // corner of the second quad: 40 once placed in the window, 0 in the component's own
    // coordinates.
    EXPECT_FLOAT_EQ(0.0f, source->GetMesh(0)->GetVertices()[4 * 5]);
    // Pixel packs red into the lowest byte and alpha into the highest: opaque red reads as
    // 0xFF0000FF, green as 0xFF00FF00 and blue as 0xFFFF0000.
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 15));
    EXPECT_EQ(0xFF0000FFu, Pixel(45, 15));
    EXPECT_EQ(kClear, Pixel(35, 15));
    EXPECT_EQ(0, RlsTotal());
}

// Visibility is a matter of the index list alone. Hiding refills the indices without the hidden
// component's triangles and leaves the vertices where they are, so showing it again needs no new
// geometry.
TEST_F(GraphicsTest, HidingRemovesTrianglesAndKeepsTheVertices) {
    auto [main, a, b] = TwoQuads(Material(0, 1, 0, false));
    Frame();
    const CMesh* mesh = main->GetPrecompModel()->GetMesh(0);
    // A copy, not a pointer: the frame after Hide could change the mesh's own array, and the
    // comparison would then be of that array with itself.
    std::vector<float> before(mesh->GetVertices(), mesh->GetVertices() + mesh->GetVertexCount() * 5);

    a->Hide();
    Frame();
    // Fetched from the model again, so the checks look at the mesh in use after the refill, not at
    // a pointer taken before it.
    mesh = main->GetPrecompModel()->GetMesh(0);
    // Of the 12 indices the 6 of a are gone and the 6 of b remain.
    EXPECT_EQ(6, main->GetMeshBuffers()[0].count);
    ASSERT_EQ(8, mesh->GetVertexCount());
    EXPECT_EQ(before, std::vector<float>(mesh->GetVertices(), mesh->GetVertices() + 8 * 5));
    EXPECT_EQ(kClear, Pixel(15, 15));
    EXPECT_EQ(0xFF00FF00u, Pixel(45, 15));

    a->Show();
    Frame();
    EXPECT_EQ(12, main->GetMeshBuffers()[0].count);
    EXPECT_EQ(0xFF00FF00u, Pixel(15, 15));
}

TEST_F(GraphicsTest, StateLettersPickTheMeshesOfTheTextColourState) {
    // A part name and the text colour states in which its triangles are expected. The capital
    // letters in front of the underscore decide; a name without such letters there, as "_select"
    // or "body_D", shows in no state.
    struct Case {
        const char* name;
        std::vector<int> shownIn;
    };
    const Case cases[] = {
        {"DF_body", {0, 1}},
        {"T", {11}},
        {"_select", {}},
        {"body_D", {}},
        {"XYZ", {4}},
    };
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    // Style 8 paints no background, caption or frame (DummyStylesByBits checks this), so the
    // windows of these tests add nothing of their own to the picture.
    main->SetDummyStyle(8);
    auto* c = AddChild<PartWnd>(main, "c", 0, 0, 20, 20);
    const int blue = Material(0, 0, 1, false);
    for (const Case& one : cases) c->parts.push_back(QuadPart(one.name, 20, 20, blue));
    Frame();
    // The states 0 to 11 are walked on one component, so each step also checks that the triangles
    // of the state before have gone.
    for (int state = 0; state < 12; ++state) {
        c->SetTextColorState(state);
        Frame();
        int expected = 0;
        for (const Case& one : cases)
            for (int s : one.shownIn)
                if (s == state) expected += 6;
        // A matching part is one quad, 6 indices. State 0 finds DF_body and gives 6, state 4 finds
        // XYZ and gives 6, state 2 finds nothing and gives 0.
        EXPECT_EQ(expected, main->GetMeshBuffers()[0].count) << "state " << state;
    }
}

TEST_F(GraphicsTest, DisabledComponentKeepsItsOwnTrianglesButNotItsChildren) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* parent = AddChild<PartWnd>(main, "parent", 0, 0, 60, 40);
    auto* child = AddChild<PartWnd>(parent, "child", 30, 0, 20, 20);
    const int grey = Material(0.5f, 0.5f, 0.5f, false);
    // The X keeps both parts visible in state 4, the disabled one. With D alone the parent's own
    // triangles would drop out too, and the count could not tell the letter rule from the rule
    // about children.
    parent->parts.push_back(QuadPart("DX_p", 20, 20, grey));
    child->parts.push_back(QuadPart("DX_c", 20, 20, grey));
    Frame();
    EXPECT_EQ(12, main->GetMeshBuffers()[0].count);

    // The flag decides about the children: with false the child's 6 indices leave the mesh and the
    // parent's 6 stay, with true (below) both stay and the count is 12 again.
    parent->Disable(false);
    Frame();
    EXPECT_EQ(4, parent->GetTextColorState());
    EXPECT_EQ(6, main->GetMeshBuffers()[0].count);

    parent->Enable();
    parent->Disable(true);
    Frame();
    EXPECT_EQ(12, main->GetMeshBuffers()[0].count);
}

// Opaque triangles may be drawn in any order because the depth test sorts them out, so one mesh
// can serve several layers. Blended ones have to be drawn in depth order, so a separate mesh is
// needed for each layer.
TEST_F(GraphicsTest, OpaqueGeometrySharesMeshesAcrossDepthsBlendedNever) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* low = AddChild<PartWnd>(main, "low", 0, 0, 20, 20);
    auto* high = AddChild<PartWnd>(main, "high", 30, 0, 20, 20);
    high->SetLayer(-3);
    const int opaque = Material(1, 1, 0, false);
    const int blended = Material(0, 1, 1, true);
    low->parts.push_back(QuadPart("D_o", 20, 20, opaque));
    high->parts.push_back(QuadPart("D_o", 20, 20, opaque));
    low->parts.push_back(QuadPart("D_b", 20, 20, blended));
    high->parts.push_back(QuadPart("D_b", 20, 20, blended));
    Frame();
    // One opaque mesh shared by low and high, and one blended mesh for each of the two.
    ASSERT_EQ(3, main->GetPrecompModel()->GetMeshCount());
    std::vector<int> keys;
    // The keys are read through GetMeshOrder because the position of a mesh in the model need not
    // be its place in the drawing order. Layer -3 gives the blended key -6 and layer 0 gives 0, so
    // high's blended quad comes before low's.
    for (int index : main->GetMeshOrder()) keys.push_back(main->GetMeshDrawInfo()[index].sortKey);
    EXPECT_EQ((std::vector<int>{INT_MIN, -6, 0}), keys);
}

TEST_F(GraphicsTest, AMeshPast65000VerticesStartsANewMeshWithTheSameKey) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* big = AddChild<PartWnd>(main, "big", 0, 0, 20, 20);
    auto* more = AddChild<PartWnd>(main, "more", 0, 0, 20, 20);
    const int material = Material(1, 0, 1, false);
    // Together the parts would have 65600 vertices, more than the 65536 that a 16-bit index can
    // tell apart, so the second part cannot join the first one's mesh.
    big->parts.push_back(GridPart("D_big", 65000, material));
    more->parts.push_back(GridPart("D_more", 600, material));
    Frame();
    CModel* drawn = main->GetPrecompModel();
    ASSERT_EQ(2, drawn->GetMeshCount());
    EXPECT_EQ(65000, drawn->GetMesh(0)->GetVertexCount());
    EXPECT_EQ(600, drawn->GetMesh(1)->GetVertexCount());
    // The split is a matter of capacity alone: equal keys keep both meshes at the same place in
    // the drawing order.
    EXPECT_EQ(main->GetMeshDrawInfo()[0].sortKey, main->GetMeshDrawInfo()[1].sortKey);
    for (int i = 0; i < 2; ++i) {
        const SGeometryGroup& group = drawn->GetMesh(i)->GetGroup(0);
        const auto* indices = static_cast<const uint16_t*>(group.indices);
        // Indices count from the first vertex of their own mesh. Had the second mesh gone on
        // counting after the first, its indices would start at 65000 and fail against its 600
        // vertices.
        for (int n = 0; n < group.numIndices; ++n) ASSERT_LT(indices[n], drawn->GetMesh(i)->GetVertexCount());
    }
}

TEST_F(GraphicsTest, APartMeshOfMoreVerticesThanAGuiMeshHoldsIsRefusedWithAReport) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* c = AddChild<PartWnd>(main, "c", 0, 0, 20, 20);
    const int material = Material(1, 0, 1, false);
    // Unlike the 65000 and 600 vertices of the test before, which are spread over two meshes, this
    // single part mesh is too large by itself and is not split.
    c->parts.push_back(GridPart("D_huge", 70000, material, true));
    c->parts.push_back(QuadPart("D_small", 20, 20, material));
    BeginConsoleCapture();
    Frame();
    const std::string console = ConsoleText();
    EXPECT_NE(std::string::npos, console.find("70000 vertices")) << console;
    // The refusal concerns the one part mesh: the small quad of the same component is still
    // compiled, and its 4 vertices are all that the model holds.
    ASSERT_EQ(1, main->GetPrecompModel()->GetMeshCount());
    EXPECT_EQ(4, main->GetPrecompModel()->GetMesh(0)->GetVertexCount());
}

TEST_F(GraphicsTest, AChangeWhileLockedIsReportedAppliedLaterAndNeverBreaksTheMeshesBeingDrawn) {
    auto [main, a, b] = TwoQuads(Material(1, 0, 0, false));
    Frame();

    // Between the frame's PreDraw and its drawing, a removes its geometry.
    main->BroadcastBeforeDraw();
    // This takes out a's compiled geometry but leaves its parts list alone, which is why the later
    // rebuild can bring the quad back.
    a->RemoveGraphics(false, false, false);
    a->ScheduleRebuild(false, false);
    // One report for RemoveGraphics and one for ScheduleRebuild, both called while the window is
    // locked.
    EXPECT_EQ(2, Rls("GUI components are locked!"));
    // The cut mesh is not drawn from stale indices this frame.
    EXPECT_EQ(0, main->GetMeshBuffers()[0].count);
    // The count above is 0, not 6, because a and b share the mesh: b also goes without its
    // triangles until the rebuild. Drawing in this condition must add no report to the two already
    // counted.
    DrawLocked(main);
    EXPECT_EQ(0, RlsTotal() - 2);

    // A new frame carries out the postponed rebuild, and both quads are back with 2 * 6 indices
    // and 2 * 4 vertices.
    Frame();
    EXPECT_EQ(12, main->GetMeshBuffers()[0].count);
    EXPECT_EQ(8, main->GetPrecompModel()->GetMesh(0)->GetVertexCount());
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 15));
    EXPECT_EQ(0xFF0000FFu, Pixel(45, 15));
}

TEST_F(GraphicsTest, MovingAComponentReTransformsOnlyAndAddingOneRebuildsPartially) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* a = AddChild<PartWnd>(main, "a", 10, 10, 20, 20);
    const int red = Material(1, 0, 0, false);
    a->parts.push_back(QuadPart("D_a", 20, 20, red));
    Frame();
    CModel* drawn = main->GetPrecompModel();

    a->SetPos(60, 30);
    Frame();
    // The same model object shows that the move was handled inside the existing model and that no
    // new one was made.
    EXPECT_EQ(drawn, main->GetPrecompModel());
    EXPECT_EQ(kClear, Pixel(15, 15));
    EXPECT_EQ(0xFF0000FFu, Pixel(65, 35));

    // Placed where a stood at first, so pixel (15, 15), just seen to be clear, can turn blue only
    // through b.
    auto* b = AddChild<PartWnd>(main, "b", 10, 10, 20, 20);
    b->parts.push_back(QuadPart("D_b", 20, 20, Material(0, 0, 1, false)));
    Frame();
    EXPECT_EQ(drawn, main->GetPrecompModel());
    EXPECT_EQ(0xFFFF0000u, Pixel(15, 15));

    // RemoveControl takes the component out of the tree without deleting it, so the test has to do
    // that itself, and in this order.
    main->RemoveControl(a);
    delete a;
    Frame();
    // The red and the blue quad differ in material and cannot share a mesh. The one mesh left is
    // b's; a's has gone with its component.
    EXPECT_EQ(1, main->GetPrecompModel()->GetMeshCount());
    EXPECT_EQ(kClear, Pixel(65, 35));
    EXPECT_EQ(0xFFFF0000u, Pixel(15, 15));
}

// Here the clipped mesh belongs to the panel's subtree alone, so a new clip can be written into
// its drawing data. AClipChangeOfAMeshSharedWithAnotherSubtreeRebatchesIt shows the case where
// that is not enough.
TEST_F(GraphicsTest, ClippedMeshesAreScissoredAndAClipChangeOfOwnedMeshesNeedsNoRebuild) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* panel = AddChild<PartWnd>(main, "panel", 0, 0, 100, 60);
    panel->SetClippingArea(0, 0, 20, 60);
    panel->SetClippingEnabled(true);
    auto* c = AddChild<PartWnd>(panel, "c", 10, 10, 40, 20);
    c->parts.push_back(QuadPart("D_c", 40, 20, Material(1, 0, 0, false)));
    Frame();
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 15));
    // The child reaches from x 10 to 50, but the panel's clip ends at 20: x 25 lies on the quad
    // and is still cut off.
    EXPECT_EQ(kClear, Pixel(25, 15));
    ASSERT_TRUE(main->GetMeshDrawInfo()[0].clipped);

    CModel* drawn = main->GetPrecompModel();
    panel->SetClippingArea(0, 0, 40, 60);
    // Asked before the frame runs, since a frame would carry out a pending rebuild and hide that
    // there had been one.
    EXPECT_FALSE(main->IsPartialRebuildPending());
    Frame();
    EXPECT_EQ(drawn, main->GetPrecompModel());
    EXPECT_EQ(0xFF0000FFu, Pixel(35, 15));
    EXPECT_EQ(kClear, Pixel(45, 15));
}

// ---- The dummy style and the passes ---------------------------------------------------------

TEST_F(GraphicsTest, DummyStyleSevenAt100x60DrawsBackgroundCaptionAndThreeFrames) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    // 7 is 1 + 2 + 4: frame, caption and background together.
    main->SetDummyStyle(7);
    main->SetClearColor(0, 0, 1);
    Frame();
    // Caption and border colours depend on the focus, so the expected values below are chosen by
    // the state the window really has.
    const bool focused = main->HasFocus();
    CCanvas* canvas = main->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    // The background from (5, 26) to (95, 55) in the clear colour.
    bool background = false;
    for (unsigned i = 0; i < canvas->GetBatchCount(); ++i) {
        const SCanvasBatch& batch = canvas->GetBatch(i);
        // The blue clear colour serves to recognise the background batch among the others; no
        // order of batches is assumed.
        if (batch.red != 0 || batch.green != 0 || batch.blue != 1) continue;
        ASSERT_EQ(4, batch.vertexCount);
        EXPECT_FLOAT_EQ(5, batch.vertices[0]);
        EXPECT_FLOAT_EQ(26, batch.vertices[1]);
        EXPECT_FLOAT_EQ(95, batch.vertices[6]);
        EXPECT_FLOAT_EQ(55, batch.vertices[7]);
        background = true;
    }
    // Without this flag the loop would also pass if no batch had the clear colour.
    EXPECT_TRUE(background);
    // The caption gradient is the one quad with a colour per corner.
    EXPECT_EQ(4, canvas->GetSharedVertexCount());
    // Four corners and two triangles: exactly one quad lies in the shared arrays.
    EXPECT_EQ(6, canvas->GetSharedIndexCount());

    const uint32_t clear = Pixel(50, 40);
    EXPECT_EQ(0xFFFF0000u, clear);
    // Caption: inactive colours (no focus) from left to right.
    const uint32_t left = SysPixel(focused ? 2 : 3);
    const uint32_t right = SysPixel(focused ? 27 : 28);
    // Compared with a tolerance because pixel centres lie a little inside the quad, where the
    // gradient has already moved off its corner colours.
    EXPECT_TRUE(Near(left, Pixel(5, 14))) << std::hex << Pixel(5, 14) << " " << left;
    EXPECT_TRUE(Near(right, Pixel(94, 14))) << std::hex << Pixel(94, 14) << " " << right;
    // Outer frame: dark shadow at the left and top, light at the right and bottom.
    EXPECT_EQ(SysPixel(21), Pixel(0, 30));
    EXPECT_EQ(SysPixel(21), Pixel(50, 0));
    EXPECT_EQ(SysPixel(22), Pixel(99, 30));
    EXPECT_EQ(SysPixel(22), Pixel(50, 59));
    // Inner frame: shadow left, highlight right; then the border band.
    EXPECT_EQ(SysPixel(16), Pixel(1, 30));
    EXPECT_EQ(SysPixel(20), Pixel(98, 30));
    EXPECT_EQ(SysPixel(focused ? 10 : 11), Pixel(2, 30));
    // Counting in from the left edge: outer frame at 0, inner frame at 1, the band from 2, the
    // innermost line at 4, and the background begins at 5.
    EXPECT_EQ(SysPixel(20), Pixel(4, 40));
    // The window is 100 wide and ends with pixel 99, so 100 is the first one that must be
    // untouched.
    EXPECT_EQ(kClear, Pixel(100, 30));
}

TEST_F(GraphicsTest, DummyStylesByBits) {
    struct Case {
        int style;
        bool caption, border, filled;
    };
    // The style is a set of bits: 1 draws the frame, 2 the caption, 4 the background. So 6 gives
    // caption and background without a frame, and 8 draws none of the three.
    const Case cases[] = {
        {0, false, false, false}, {1, false, true, false}, {2, true, false, false},
        {4, false, false, true},  {8, false, false, false}, {6, true, false, true},
    };
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetClearColor(0, 0, 1);
    for (const Case& one : cases) {
        main->SetDummyStyle(one.style);
        // The canvas is marked dirty so that this frame records it anew in the style just set and
        // does not show the previous case's.
        main->SetCanvasDirty(true);
        Frame();
        // Both sides are truth values, so a case fails for an element drawn without its bit just
        // as for one that is missing.
        EXPECT_EQ(one.filled, Pixel(50, 40) == 0xFFFF0000u) << one.style;
        EXPECT_EQ(one.border, Pixel(0, 30) == SysPixel(21)) << one.style;
        EXPECT_EQ(one.caption, Near(SysPixel(main->HasFocus() ? 2 : 3), Pixel(5, 14))) << one.style;
    }
}

TEST_F(GraphicsTest, PassOrderOpaqueCanvasBlendedRootsThenTheDraggedComponent) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    // Opaque mesh under a canvas: the canvas (drawn after the opaque pass) wins.
    auto* opaque = AddChild<PartWnd>(main, "opaque", 0, 0, 20, 20);
    opaque->parts.push_back(QuadPart("D_o", 20, 20, Material(1, 0, 0, false)));
    auto* canvas = AddChild<PartWnd>(main, "canvas", 0, 0, 20, 20);
    canvas->SetDummyStyle(4);
    canvas->SetClearColor(0, 1, 0);
    // A blended mesh over the canvas of the same place.
    auto* blended = AddChild<PartWnd>(main, "blended", 30, 0, 20, 20);
    blended->SetDummyStyle(4);
    blended->SetClearColor(0, 1, 0);
    auto* glass = AddChild<PartWnd>(main, "glass", 30, 0, 20, 20);
    glass->SetDummyStyle(8);
    // Blended, but with opacity 1: it goes through the blended pass and still covers the green
    // canvas fully, which allows an exact colour check.
    glass->parts.push_back(QuadPart("D_g", 20, 20, Material(1, 0, 0, true, 1.0f)));
    // A graphics root drawn after the main window's passes, but before the dragged one.
    auto* root = AddChild<PartWnd>(main, "root", 60, 0, 20, 20);
    root->SetDummyStyle(8);
    root->SetRootForGraphics(true);
    root->parts.push_back(QuadPart("D_r", 20, 20, Material(0, 0, 1, false)));
    auto* over = AddChild<PartWnd>(main, "over", 60, 0, 20, 20);
    over->SetDummyStyle(4);
    over->SetClearColor(1, 1, 0);
    Frame();
    EXPECT_EQ(0xFF00FF00u, Pixel(10, 10));
    EXPECT_EQ(0xFF0000FFu, Pixel(40, 10));
    // "over" is the later child, yet the root's blue wins: "over" is painted in the main window's
    // canvas pass, and roots follow after those passes.
    EXPECT_EQ(0xFFFF0000u, Pixel(70, 10));

    // Dragged: the root canvas "over" is dragged and drawn last over the root.
    main->SetDraggedComponent(over, false);
    over->SetRootForGraphics(true);
    Frame();
    // Yellow now: being dragged, "over" comes after the root that covered it in the frame before.
    EXPECT_EQ(0xFF00FFFFu, Pixel(70, 10));
    main->SetDraggedComponent(nullptr, true);
}

TEST_F(GraphicsTest, ARootUnderADisabledParentIsNeitherCollectedNorDrawn) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* parent = AddChild<PartWnd>(main, "parent", 0, 0, 100, 60);
    parent->SetDummyStyle(8);
    auto* root = AddChild<PartWnd>(parent, "root", 10, 10, 20, 20);
    root->SetRootForGraphics(true);
    root->parts.push_back(QuadPart("DX_r", 20, 20, Material(1, 0, 0, false)));
    // One opaque and one blended part, so that the root would show if either of its two passes
    // still drew it. Both names carry X, so the state letters cannot be the reason for its
    // absence.
    root->parts.push_back(QuadPart("DX_b", 20, 20, Material(0, 1, 0, true)));
    Frame();
    // The two quads lie on the same spot, so the test asks only whether something was drawn, not
    // which mixture resulted.
    EXPECT_NE(kClear, Pixel(15, 15));

    parent->Disable(false);
    Frame();
    EXPECT_EQ(kClear, Pixel(15, 15));

    parent->Enable();
    parent->Disable(true);
    Frame();
    EXPECT_NE(kClear, Pixel(15, 15));
}

TEST_F(GraphicsTest, RootsOwnTheirGeometryAndGiveItBackWhenTheyStopBeingRoots) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(8);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 20, 20);
    c->parts.push_back(QuadPart("D_c", 20, 20, Material(1, 0, 0, false)));
    Frame();
    ASSERT_EQ(1, main->GetPrecompModel()->GetMeshCount());

    c->SetRootForGraphics(true);
    Frame();
    // The main window keeps its model but without meshes: the quad is now in c's model and must
    // not be drawn from both.
    EXPECT_EQ(0, main->GetPrecompModel()->GetMeshCount());
    ASSERT_NE(nullptr, c->GetPrecompModel());
    EXPECT_EQ(4, c->GetPrecompModel()->GetMesh(0)->GetVertexCount());
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 15));

    c->SetRootForGraphics(false);
    Frame();
    // The way back is complete: c has no model of its own any more, the quad is again a mesh of
    // the main window, and the picture has stayed the same throughout.
    EXPECT_EQ(nullptr, c->GetPrecompModel());
    EXPECT_EQ(1, main->GetPrecompModel()->GetMeshCount());
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 15));
}

}  // namespace

namespace {

using gui_test::GraphicsTest;
using gui_test::PartWnd;

// ---- Window models and texts ----------------------------------------------------------------

TEST_F(GraphicsTest, WindowModelPartsAreColouredAndPlacedAlongTheStrip) {
    WriteQuadModel("first.txt", "D_first", 10, 20);
    WriteQuadModel("middle.txt", "D_middle", 4, 20);
    WriteQuadModel("last.txt", "D_last", 10, 20);
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 10, 10);
    auto* model = new CGUIModel(c);
    ASSERT_NE(nullptr, model->SetModel0("first.txt"));
    ASSERT_NE(nullptr, model->SetModel1("middle.txt"));
    ASSERT_NE(nullptr, model->SetModel2("last.txt"));
    model->SetOrientation(CGUIModel::MO_leftRight);
    // Five middle tiles of width 4 make 20, so the strip is 10 + 20 + 10 = 40 wide and covers x 10
    // to 49, well beyond the component's own width of 10.
    model->SetInitialSize(5);
    model->SetColor(0, 1, 0, 1);
    c->SetWindowModel(model);
    Frame();
    // First part at 10..19, five middle tiles 20..39, last part 40..49, all in green.
    for (int x : {11, 19, 20, 39, 40, 49}) EXPECT_EQ(0xFF00FF00u, Pixel(x, 20)) << x;
    EXPECT_EQ(kClear, Pixel(50, 20));
    EXPECT_EQ(kClear, Pixel(15, 31));
    EXPECT_EQ(nullptr, c->GetCanvas());
    // The three parts share one mesh: one material, layout and key.
    ASSERT_EQ(1, main->GetPrecompModel()->GetMeshCount());
    // Three quads of four vertices: the five middle tiles are one stretched quad, not five.
    EXPECT_EQ(12, main->GetPrecompModel()->GetMesh(0)->GetVertexCount());
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(GraphicsTest, TextGlyphQuadsAndTheirShadeAreCompiledIntoBlendedMeshes) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 80, 20);
    c->SetStateColor(0, 255, 255, 255, true);
    c->SetCaptionText("Hi\nA");
    Frame();
    CModel* drawn = main->GetPrecompModel();
    ASSERT_EQ(1, drawn->GetMeshCount());
    const CMesh* mesh = drawn->GetMesh(0);
    // Three characters, line feed left out: twelve vertices, eighteen indices.
    EXPECT_EQ(12, mesh->GetVertexCount());
    // Six indices for each of the three glyph quads.
    EXPECT_EQ(18, main->GetMeshBuffers()[0].count);
    EXPECT_EQ(2, main->GetMeshDrawInfo()[0].sortKey);
    ASSERT_EQ(1u, c->GetIndexRanges().size());
    EXPECT_TRUE(c->GetIndexRanges()[0].always);
    // Some glyph pixel of "H" is lit, and the second line starts below the first.
    int lit = 0;
    for (int y = 10; y < 24; ++y)
        for (int x = 10; x < 20; ++x) lit += Pixel(x, y) != kClear;
    EXPECT_GT(lit, 10);
    // Vertex 8 begins the third quad, the "A" after the line feed; its y must lie more than 5
    // units below that of the "H", as y grows downwards.
    EXPECT_GT(mesh->GetVertices()[8 * 5 + 1], mesh->GetVertices()[1] + 5);

    // The shaded state adds the shade's quads under the text, key 1.
    c->GetTextPart()->SetShaded(0, true);
    // SetShaded acts on the text part, so the component is told to work its text over again, after
    // the flag is set and before the next frame.
    c->RecolourText();
    Frame();
    ASSERT_EQ(2, main->GetPrecompModel()->GetMeshCount());
    std::vector<int> keys;
    for (int index : main->GetMeshOrder()) keys.push_back(main->GetMeshDrawInfo()[index].sortKey);
    EXPECT_EQ((std::vector<int>{1, 2}), keys);

    // Changing the text rebuilds only the text; the root's models stay.
    c->SetCaptionText("Hello");
    Frame();
    EXPECT_EQ(drawn, main->GetPrecompModel());
    int quads = 0;
    // Text and shade are in different meshes, so the quads are summed over the model. Five
    // letters, once as text and once as shade, make 10; leftovers of the old three characters
    // would raise the sum.
    for (int i = 0; i < main->GetPrecompModel()->GetMeshCount(); ++i)
        quads += main->GetPrecompModel()->GetMesh(i)->GetVertexCount() / 4;
    EXPECT_EQ(10, quads);
    // (A coloured font material looks its shader effects up; none is loaded here.)
    for (const std::string& text : capture_->Texts(nuk::LOG_LEVEL_RLS_ASSERT))
        EXPECT_EQ(std::string::npos, text.find("libkestle/gui/")) << text;
}

TEST_F(GraphicsTest, WindowWithCaptionTextAndModelPartDrawnByPixels) {
    WriteQuadModel("part.txt", "D_part", 30, 10);
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    main->SetDummyStyle(7);
    main->SetClearColor(0, 0, 1);
    auto* label = AddChild<PartWnd>(main, "label", 10, 30, 50, 20);
    label->SetStateColor(0, 255, 255, 0, true);
    label->SetCaptionText("Ok");
    auto* bar = AddChild<PartWnd>(main, "bar", 60, 40, 30, 10);
    auto* model = new CGUIModel(bar);
    ASSERT_NE(nullptr, model->SetModel0("part.txt"));
    model->SetColor(1, 0, 0, 1);
    bar->SetWindowModel(model);
    Frame();
    const bool focused = main->HasFocus();
    EXPECT_TRUE(Near(SysPixel(focused ? 2 : 3), Pixel(6, 10)));
    EXPECT_EQ(0xFFFF0000u, Pixel(50, 28));
    // The model part is drawn before the canvas of its window, whose background covers it.
    EXPECT_EQ(0xFFFF0000u, Pixel(70, 45));
    // The text is blended over the background: yellow glyph pixels.
    int yellow = 0;
    // Counts pixels close to full yellow. The antialiased edges of the glyphs mix with the blue
    // background and are not expected to match, hence the low threshold.
    for (int y = 30; y < 45; ++y)
        for (int x = 10; x < 30; ++x) yellow += Near(Pixel(x, y), 0xFF00FFFFu);
    EXPECT_GT(yellow, 5);

    main->SetDummyStyle(8);
    main->SetCanvasDirty(true);
    // With the background gone from the canvas, the red part at (70, 45) comes into view: it had
    // been drawn before, just covered.
    Frame();
    EXPECT_EQ(0xFF0000FFu, Pixel(70, 45));
}

}  // namespace

namespace {

using gui_test::GraphicsTest;
using gui_test::PartWnd;

TEST_F(GraphicsTest, AClipChangeOfAMeshSharedWithAnotherSubtreeRebatchesIt) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    const int red = Material(1, 0, 0, false);
    PartWnd* panels[2];
    for (int i = 0; i < 2; ++i) {
        panels[i] = AddChild<PartWnd>(main, i == 0 ? "p0" : "p1", 0, 0, 100, 60);
        panels[i]->SetClippingArea(0, 0, 20, 60);
        panels[i]->SetClippingEnabled(true);
        // The children stand at y 10 and y 40, each 20 high, so one pixel row can be read for each
        // without overlap.
        auto* c = AddChild<PartWnd>(panels[i], "c", 10, 10 + 30 * i, 40, 20);
        c->parts.push_back(QuadPart("D_c", 40, 20, red));
    }
    Frame();
    // Equal clips: both children in one mesh.
    ASSERT_EQ(1, main->GetPrecompModel()->GetMeshCount());

    // A mesh has a single clip. Once the panels differ, the shared mesh cannot serve both, so a
    // rebuild is scheduled and splits it in two.
    panels[0]->SetClippingArea(0, 0, 40, 60);
    EXPECT_TRUE(main->IsPartialRebuildPending());
    Frame();
    ASSERT_EQ(2, main->GetPrecompModel()->GetMeshCount());
    EXPECT_EQ(0xFF0000FFu, Pixel(35, 15));
    // The second panel keeps its limit at x 20: its child is still cut at 35 and still drawn at
    // 15, while the first child now reaches 35.
    EXPECT_EQ(kClear, Pixel(35, 45));
    EXPECT_EQ(0xFF0000FFu, Pixel(15, 45));
}

TEST_F(GraphicsTest, DepthAreasResetAndWriteTheDepthUnderAComponent) {
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 20, 20);
    c->SetLayer(-2048);
    Frame();
    auto depth = [this](int x, int y) {
        float value = 0;
        // OpenGL counts rows from the bottom, the GUI from the top, hence the flipped y.
        glReadPixels(x, kDesktopHeight - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
        return value;
    };
    BeginDraw();
    // 0.25 differs from both values written below, 1.0 and about 0.5, so a pixel still holding it
    // was not touched. (35, 15) is such a pixel, beside the component, which ends at x 30.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    c->ClearDepthArea();
    EXPECT_FLOAT_EQ(1.0f, depth(15, 15));
    EXPECT_FLOAT_EQ(0.25f, depth(35, 15));
    c->WriteDepthArea();
    EXPECT_NEAR(0.5f, depth(15, 15), 0.001f);
    EXPECT_FLOAT_EQ(0.25f, depth(35, 15));
    // Colours are untouched and the depth function is the one before.
    EXPECT_EQ(kClear, Pixel(15, 15));
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(GL_LEQUAL, function);
    EndDraw();
}

}  // namespace

namespace {

using gui_test::GraphicsTest;
using gui_test::PartWnd;

TEST_F(GraphicsTest, ModelPartsSetByNameSizeTheComponentAndMoveItsGeometry) {
    WriteQuadModel("first.txt", "D_first", 10, 20);
    WriteQuadModel("middle.txt", "D_middle", 4, 18);
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 5, 5);
    c->SetDummyStyle(4);
    c->SetClearColor(0, 0, 1);
    Frame();
    EXPECT_EQ(0xFFFF0000u, Pixel(12, 12));

    ASSERT_NE(nullptr, c->SetModelPart(0, "first.txt"));
    ASSERT_NE(nullptr, c->SetModelPart(1, "middle.txt"));
    c->SetModelOrientation(CGUIModel::MO_leftRight);
    c->SetComponentSize(5);
    // The component takes the size of its strip: 10 + 5 * 4 = 30 wide, and as high as the higher
    // part, 20 rather than 18.
    EXPECT_EQ(30, c->GetWidth());
    EXPECT_EQ(20, c->GetHeight());
    EXPECT_STREQ("middle.txt", c->GetModelPartName(1).GetText());
    Frame();
    // White parts instead of the blue canvas: the first part and five stretched tiles.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(12, 12));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(38, 12));
    EXPECT_EQ(kClear, Pixel(41, 12));
    // Two quads: the first part and one quad stretched over the five tiles.
    EXPECT_EQ(8, main->GetPrecompModel()->GetMesh(0)->GetVertexCount());

    // Setting the same name again changes nothing; clearing every name drops the model.
    CModel* drawn = main->GetPrecompModel();
    c->SetModelPart(0, "first.txt");
    EXPECT_FALSE(main->IsPartialRebuildPending());
    c->SetModelPart(0, "");
    // The model is dropped once both names are empty; the dummy canvas then shows again, as the
    // blue pixel at the end proves.
    c->SetModelPart(1, "");
    EXPECT_EQ(nullptr, c->GetWindowModel());
    EXPECT_TRUE(c->HasNoModelFlag());
    EXPECT_STREQ("", c->GetModelPartName(0).GetText());
    Frame();
    EXPECT_EQ(drawn, main->GetPrecompModel());
    EXPECT_EQ(0, main->GetPrecompModel()->GetMeshCount());
    EXPECT_EQ(0xFFFF0000u, Pixel(12, 12));
}

TEST_F(GraphicsTest, FitScaleStretchesTheFirstPartToTheComponent) {
    WriteQuadModel("first.txt", "D_first", 10, 20);
    auto* main = AddMainWnd<PartWnd>("main", 0, 0, 100, 60);
    auto* c = AddChild<PartWnd>(main, "c", 10, 10, 10, 20);
    ASSERT_NE(nullptr, c->SetModelPart(0, "first.txt"));
    c->SetModelOrientation(CGUIModel::MO_none);
    c->SetModelScaleType(1);
    c->SetWidth(40, true);
    // The scale follows from the width: 40 over the part's own 10 gives 4.
    EXPECT_FLOAT_EQ(4.0f, c->GetModelScaleX());
    Frame();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(48, 15));
    EXPECT_EQ(kClear, Pixel(51, 15));

    c->SetModelScaleY(0.5f);
    // Here it works the other way round: the scale is set and the height follows, 0.5 * 20 = 10,
    // so the part now ends at y 20.
    EXPECT_EQ(10, c->GetHeight());
    Frame();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(15, 18));
    EXPECT_EQ(kClear, Pixel(15, 21));
}

}  // namespace
