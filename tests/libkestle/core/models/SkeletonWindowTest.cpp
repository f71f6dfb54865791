// The skeleton manager and mesh drawing as the OpenGL window makes and runs them.

#include <GL/gl.h>

#include <memory>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"

namespace {

class SkeletonWindowTest : public render_test::RenderTest {};

TEST_F(SkeletonWindowTest, TheWindowReportsItsSkeletonManagerAndMeshesDrawFromItsMemory) {
    // Created before the application so that reports made during its start count towards the check
    // at the end.
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CMemUsageList list;
    desktop_->GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("SkeletonManager"));

    CVertexArrayManager* memory = desktop_->GetVertexArrayManager();
    // The window may already hold records of its own, so the checks below compare with this number
    // and not with zero.
    const unsigned before = memory->GetRecordCount();
    CMesh* mesh = desktop_->GetMeshManager()->CreateMesh(CMeshManager::MT_plain, nullptr);
    std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(
        "\"m\" FIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0 VERTS 3 -1 -1 0 1 -1 0 -1 1 0 "
        "PRIMITIVE_GEOMETRY_GROUPS 1 GROUP 0 TYPE_LIST COUNT 3 0 1 2 END_OF_GROUP 0 END_OF_MESH \"m\""));
    // The text starts at the mesh's name, as no keyword precedes it when a mesh reads its own
    // body.
    ASSERT_EQ(0, mesh->LoadFromStream(*s));
    const int sets[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    mesh->Show4MatMan(0, false, 0, sets, nullptr, nullptr);
    // Loading and drawing this one-triangle mesh adds two records. Dropping the arrays must bring
    // the count back to the starting value, and the second draw must add the same two again,
    // without the mesh being reloaded.
    EXPECT_EQ(before + 2, memory->GetRecordCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Dropping the window's vertex arrays frees the mesh's memory; the next draw takes it again.
    desktop_->GetMeshManager()->DropVertexArrays();
    EXPECT_EQ(before, memory->GetRecordCount());
    mesh->Show4MatMan(0, false, 0, sets, nullptr, nullptr);
    EXPECT_EQ(before + 2, memory->GetRecordCount());

    EXPECT_TRUE(desktop_->GetMeshManager()->ReleaseMesh(mesh, true));
    // Releasing the mesh gives its records back as well, so nothing stays behind in the window's
    // memory.
    EXPECT_EQ(before, memory->GetRecordCount());
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

}  // namespace
