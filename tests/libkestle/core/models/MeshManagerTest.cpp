/*
 * Checks how the mesh manager counts and ends the use of meshes. Each test builds its own
 * CMeshManager, makes meshes through CreateMesh or Share, and gives them back through ReleaseMesh,
 * which takes the caller's pointer by reference so that it can null it. The usage count ties these
 * together: sharing adds a user, and a release takes one away. The last two tests close the
 * manager's scope first, because its destructor writes the leak report they read.
 */
#include "libkestle/core/models/MeshManager.h"

#include <gtest/gtest.h>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

using models_test::Contains;

class MeshManagerTest : public models_test::ModelTest {};

TEST_F(MeshManagerTest, CreatedMeshesAreRegisteredWithUsageOneAndNeverReused) {
    CMeshManager manager;
    CMesh* a = manager.CreateMesh(0, nullptr, "model.txt", 0);
    CMesh* b = manager.CreateMesh(0, nullptr, "model.txt", 0);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a, b);
    EXPECT_EQ(1, a->GetUsage());
    EXPECT_TRUE(manager.IsRegistered(a));
    EXPECT_TRUE(manager.ReleaseMesh(a, true));
    EXPECT_TRUE(manager.ReleaseMesh(b, true));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(0u, manager.GetRecordCount());
}

TEST_F(MeshManagerTest, SharedMeshIsReleasedOnceAndStaysWithUsageOne) {
    CMeshManager manager;
    CMesh* mesh = manager.CreateMesh(0, nullptr);
    CMesh* second = manager.Share(mesh, false);
    EXPECT_EQ(mesh, second);
    EXPECT_TRUE(manager.ReleaseMesh(second, true));
    EXPECT_EQ(nullptr, second);
    // The delete flag did not end the mesh here: the release took usage from 2 to 1, so the first
    // pointer stays valid.
    EXPECT_EQ(1, mesh->GetUsage());
    EXPECT_TRUE(manager.ReleaseMesh(mesh, true));
}

TEST_F(MeshManagerTest, ReleaseWithoutDeleteLeavesAnUnusedMeshForTheSweep) {
    CMeshManager manager;
    CMesh* mesh = manager.CreateMesh(0, nullptr);
    // A second copy of the address, as ReleaseMesh may null the pointer it is given.
    CMesh* kept = mesh;
    EXPECT_TRUE(manager.ReleaseMesh(mesh, false));
    EXPECT_TRUE(manager.IsRegistered(kept));
    EXPECT_EQ(0, kept->GetUsage());
    manager.DeleteUnusedMeshes();
    // After the sweep kept serves only as an address to look up.
    EXPECT_FALSE(manager.IsRegistered(kept));
}

TEST_F(MeshManagerTest, CopyIsANewMeshAndLeavesTheSourceUsage) {
    CMeshManager manager;
    CMesh* mesh = manager.CreateMesh(0, nullptr);
    mesh->SetName("src");
    CMesh* copy = manager.Share(mesh, true);
    EXPECT_NE(mesh, copy);
    EXPECT_EQ(0, copy->GetMeshType());
    EXPECT_EQ(1, copy->GetUsage());
    EXPECT_EQ(1, mesh->GetUsage());
    manager.ReleaseMesh(copy, true);
    manager.ReleaseMesh(mesh, true);
}

TEST_F(MeshManagerTest, UnregisteredMeshIsNotReleased) {
    CMeshManager manager;
    CMesh outsider;
    CMesh* pointer = &outsider;
    EXPECT_FALSE(manager.ReleaseMesh(pointer, true));
    EXPECT_EQ(&outsider, pointer);
    CMesh* none = nullptr;
    // A null pointer counts as released, unlike a mesh the manager has no record of.
    EXPECT_TRUE(manager.ReleaseMesh(none, true));
    outsider.SetUsage(0);
}

TEST_F(MeshManagerTest, InvalidTypeReportsAndGivesNullWithoutALeakReport) {
    {
        CMeshManager manager;
        EXPECT_EQ(nullptr, manager.CreateMesh(2, nullptr, "m", 0));
        EXPECT_EQ(1, kestle_test::CountRls(capture_, "invalid mesh type!\n"));
        manager.DropVertexArrays();
    }
    EXPECT_EQ("", MessagesOf(MT_ERROR));
}

TEST_F(MeshManagerTest, MeshesStillInUseAreReportedAtDestruction) {
    CMesh* leaked = nullptr;
    {
        CMeshManager manager;
        leaked = manager.CreateMesh(0, nullptr, "model.txt", 3);
        leaked->SetName("hull");
        CMemUsageList list;
        manager.GetMemUsage(list);
        EXPECT_NE(nullptr, list.Find("MeshManager"));
        EXPECT_NE(nullptr, list.Find("MeshBase"));
    }
    // The message carries the name, then the file and number given to CreateMesh, then the
    // remaining usage.
    EXPECT_EQ("<ERROR> non-dealocated meshes:\"hull\" in \"model.txt\" (3), usage: 1\n",
              std::string("<ERROR> ") + MessagesOf(MT_ERROR));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "non-dealocated 1 mesh(es)!"));
    // The manager's destructor reports the mesh but leaves it alive, so the test must delete it.
    leaked->SetUsage(0);
    delete leaked;
}

}  // namespace
