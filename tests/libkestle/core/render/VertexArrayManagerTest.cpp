/*
 * Drives CVertexArrayManager against a GL context and checks its answers, its reports and the
 * state GL holds afterwards. A test makes a manager for buffer objects or for plain arrays,
 * allocates memory under small integer ids, and uses those ids to update, bind, draw and free.
 * GetHandle links the two sides: it gives a GL buffer name in one mode and the caller's own
 * pointer in the other. The GL context and its bindings outlive a single manager, so tests that
 * bind a buffer or switch texture units put that state back before they end.
 */
#include "libkestle/core/render/VertexArrayManager.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/render/gl_extensions.h"
#include "support/GlTestContext.h"

namespace {

// Every name resolves: a driver that offers whatever it lists.
void* ResolveEverything(const char* name) {
    // Static, so its address stays valid after the return. It only makes the lookup non-null and
    // must never be called as a function.
    static int dummy;
    void* real = platform::GetGlProcAddress(name);
    return real != nullptr ? real : &dummy;
}

class VertexArrayManagerTest : public test_support::GlTest {
protected:
    // With oldMode false the manager picks its mode from the context's extensions; with true it
    // uses plain arrays. Init runs inside a stdout capture that is thrown away, which keeps its
    // output out of the test log.
    std::unique_ptr<CVertexArrayManager> Make(bool oldMode) {
        auto manager = std::make_unique<CVertexArrayManager>();
        testing::internal::CaptureStdout();
        manager->Init(&Gl().Extensions(), oldMode);
        testing::internal::GetCapturedStdout();
        return manager;
    }
    // Reads a buffer's content back from GL rather than from the manager. It leaves target
    // unbound, so a caller that needs a binding must set it again. A size beyond the buffer's
    // store would be a GL error and leave the bytes zero.
    std::vector<unsigned char> BufferBytes(GLuint name, GLenum target, int size) {
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        kgl::glBindBufferARB(target, name);
        kgl::glGetBufferSubDataARB(target, 0, size, bytes.data());
        kgl::glBindBufferARB(target, 0);
        return bytes;
    }
    // A 64 x 64 view with one unit per pixel and a black background.
    void SetUpView() {
        // With texturing off, the fragments take the plain colour set at the end, so a covered
        // pixel reads back as pure green.
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(0, 1, 0);
    }
};

TEST_F(VertexArrayManagerTest, ModeFollowsTheExtensionsAndIsReported) {
    CGLExtensions vboOnly;
    // Both extensions are present here, so the first row also shows that buffer objects win over
    // the ATI arrays.
    vboOnly.InitStrings("GL_ARB_vertex_buffer_object GL_ATI_vertex_array_object", nullptr);
    vboOnly.LoadExtension("GL_ARB_vertex_buffer_object");
    vboOnly.LoadExtension("GL_ATI_vertex_array_object");
    CGLExtensions atiOnly;
    atiOnly.InitStrings("GL_ATI_vertex_array_object", nullptr);
    atiOnly.LoadExtension("GL_ATI_vertex_array_object");
    CGLExtensions rangeOnly(&ResolveEverything);
    rangeOnly.InitStrings("GL_NV_vertex_array_range", nullptr);
    ASSERT_TRUE(rangeOnly.LoadExtension("GL_NV_vertex_array_range"));
    CGLExtensions none;
    none.InitStrings("", nullptr);

    const struct {
        const CGLExtensions* record;
        bool oldMode;
        int mode;
        const char* message;
    } kCases[] = {
        {&vboOnly, false, CVertexArrayManager::VA_arb_vbo, "vertex array manager mode: ARB_vertex_buffer_object\n"},
        {&vboOnly, true, CVertexArrayManager::VA_plain, "vertex array manager mode: plain_vertex_arrays\n"},
        {&atiOnly, false, CVertexArrayManager::VA_ati_vao, "vertex array manager mode: ATI_vertex_array_object\n"},
        {&rangeOnly, false, CVertexArrayManager::VA_plain, ""},
        {&none, false, CVertexArrayManager::VA_plain, "vertex array manager mode: plain_vertex_arrays\n"},
    };
    for (const auto& c : kCases) {
        CVertexArrayManager manager;
        testing::internal::CaptureStdout();
        manager.Init(c.record, c.oldMode);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.mode, manager.GetMode()) << c.message;
    }
}

TEST_F(VertexArrayManagerTest, BufferObjectsHoldTheDataAndItsUpdates) {
    nuk_test::ReportCapture capture;
    auto manager = Make(false);
    ASSERT_EQ(CVertexArrayManager::VA_arb_vbo, manager->GetMode());
    const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int id = manager->AllocMem(8, data, 3);
    ASSERT_NE(-1, id);
    const GLuint name = static_cast<GLuint>(manager->GetHandle(id));
    EXPECT_EQ(std::vector<unsigned char>(data, data + 8), BufferBytes(name, GL_ARRAY_BUFFER_ARB, 8));

    const unsigned char patch[2] = {90, 91};
    // Offset 4 and length 2 replace bytes 4 and 5 (5 and 6 become 90 and 91); the neighbours must
    // survive.
    EXPECT_EQ(0, manager->PartialUpdateMem(id, 4, 2, patch));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4, 90, 91, 7, 8}), BufferBytes(name, GL_ARRAY_BUFFER_ARB, 8));

    // A smaller update re-specifies the buffer at that size; a larger one is refused.
    EXPECT_EQ(0, manager->UpdateMem(id, 4, data));
    GLint size = 0;
    kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    kgl::glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(4, size);
    // The limit is the size given at allocation, not the current one: GL's buffer is down to 4
    // bytes by now, yet the report still compares 9 with 8.
    EXPECT_EQ(-1, manager->UpdateMem(id, 9, data));
    EXPECT_EQ(1, capture.CountFatal("size (9) exceeds buffer (size: 8, id: 0)\n"));
    // Offset 7 plus 2 bytes ends at 9, one past the 8 allocated.
    EXPECT_EQ(-1, manager->PartialUpdateMem(id, 7, 2, patch));
    EXPECT_EQ(1, capture.CountFatal("out of bounds\n"));

    const uint16_t indices[3] = {0, 1, 2};
    const int indexId = manager->AllocIndexMem(sizeof indices, indices, 3);
    const GLuint indexName = static_cast<GLuint>(manager->GetHandle(indexId));
    std::vector<unsigned char> indexBytes = BufferBytes(indexName, GL_ELEMENT_ARRAY_BUFFER_ARB, 6);
    EXPECT_EQ(0, std::memcmp(indices, indexBytes.data(), 6));
    // Reallocating keeps the id, so holders of it need no change.
    EXPECT_EQ(indexId, manager->ReallocIndexMem(indexId, sizeof indices, indices, 3));
    EXPECT_EQ(0, manager->FreeMem(id));
    EXPECT_EQ(0, manager->FreeMem(indexId));
    EXPECT_EQ(GL_FALSE, kgl::glIsBufferARB(name));  // the GL object goes with its last record
    EXPECT_EQ(0u, manager->GetBufferCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(VertexArrayManagerTest, PlainArraysUseTheCallersMemory) {
    nuk_test::ReportCapture capture;
    auto manager = Make(true);
    float first[4] = {1, 2, 3, 4};
    float second[4] = {5, 6, 7, 8};
    const int id = manager->AllocMem(sizeof first, first, 0);
    // Nothing is copied in plain mode: the handle is the array's own address, so the caller must
    // keep the array alive while the id is in use.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first), manager->GetHandle(id));
    // An update here swaps the pointer instead of copying bytes, so it can only start at offset 0.
    // Offset 4 is refused, without a fatal report.
    EXPECT_EQ(-1, manager->PartialUpdateMem(id, 4, 4, second));
    EXPECT_EQ(0, manager->PartialUpdateMem(id, 0, sizeof second, second));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second), manager->GetHandle(id));
    EXPECT_EQ(0, manager->FreeMem(id));
    EXPECT_EQ(0, capture.FatalCount());
}

TEST_F(VertexArrayManagerTest, IdsAreReusedAndTheArraysGrowInSteps) {
    nuk_test::ReportCapture capture;
    auto manager = Make(false);
    EXPECT_EQ(42u, manager->GetRecordSlotCount());
    EXPECT_EQ(3u, manager->GetBufferSlotCount());
    EXPECT_EQ(-1, manager->AllocMem(0, nullptr, 3));
    EXPECT_EQ(0u, manager->GetBufferCount());

    const int data = 7;
    std::vector<int> ids;
    // Ids run from 0 to 42. The 43rd allocation no longer fits 42 record slots and doubles them to
    // 84, while the buffer slots reach 45, the first multiple of 3 that holds 43.
    for (int i = 0; i < 43; ++i) ids.push_back(manager->AllocMem(sizeof data, &data, 3));
    EXPECT_EQ(42, ids.back());
    EXPECT_EQ(84u, manager->GetRecordSlotCount());
    EXPECT_EQ(45u, manager->GetBufferSlotCount());  // 43 buffers in steps of 3
    EXPECT_EQ(0, manager->FreeMem(5));
    // The freed id is handed out again, so ids still lists each live id exactly once for the
    // clean-up loop.
    EXPECT_EQ(5, manager->AllocMem(sizeof data, &data, 3));

    // A negative id is refused silently, unlike the unused id 5 further down, which is reported.
    EXPECT_EQ(-1, manager->FreeMem(-1));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
    for (int id : ids) manager->FreeMem(id);
    EXPECT_EQ(-1, manager->FreeMem(5));
    EXPECT_EQ(1, kestle_test::CountRls(capture, "memId 5 is not used!\n"));
    EXPECT_EQ(-1, manager->UpdateMem(5, 4, &data));
    EXPECT_EQ(1, capture.CountFatal("nonexistent memId\n"));
    // Id 77 is below the 84 slots counted above but was never handed out.
    EXPECT_EQ(-1, manager->ReallocIndexMem(77, 4, &data, 3));
    EXPECT_EQ(0u, manager->GetRecordCount());
}

TEST_F(VertexArrayManagerTest, FourthBufferGrowsTheBufferArrayToSixSlots) {
    auto manager = Make(false);
    const int data = 1;
    int ids[4];
    for (int& id : ids) id = manager->AllocMem(sizeof data, &data, 3);
    EXPECT_EQ(6u, manager->GetBufferSlotCount());
    for (int id : ids) manager->FreeMem(id);
}

TEST_F(VertexArrayManagerTest, IndexedDrawsDrawInBothModesAndNeverReadPastTheIndices) {
    for (bool oldMode : {false, true}) {
        nuk_test::ReportCapture capture;
        auto manager = Make(oldMode);
        SetUpView();
        // Two triangles covering the left half.
        const float vertices[12] = {0, 0, 0, 32, 0, 0, 32, 64, 0, 0, 64, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const int vertexId = manager->AllocMem(sizeof vertices, vertices, 3);
        const int indexId = manager->AllocIndexMem(sizeof indices, indices, 3);
        ASSERT_EQ(0, manager->BindArrayBuffer(vertexId));
        ASSERT_EQ(0, manager->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, 12, vertexId, 0, -1));

        // Seven indices where the memory holds six, and an index type of one byte.
        EXPECT_EQ(-1, manager->DrawIndexed(GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, indexId, 0));
        // Three 2-byte indices from offset 8 end at byte 14, past the 12 bytes held; the seven
        // indices above also need 14. These are the two reports counted below.
        EXPECT_EQ(-1, manager->DrawIndexed(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indexId, 8));
        EXPECT_EQ(-1, manager->DrawIndexed(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, indexId, 0));
        // Six indices would fit in the 48 bytes of vertex memory, so it is the kind of memory that
        // is refused, not the size.
        EXPECT_EQ(-1, manager->DrawIndexed(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, vertexId, 0));
        EXPECT_EQ(2, kestle_test::CountRls(capture, "crash imminent\n"));
        EXPECT_EQ(1, kestle_test::CountRls(capture, "huh co je to za typ: 1401\n"));
        glFinish();
        EXPECT_EQ(0xFF000000u, Gl().ReadPixel(10, 10)) << oldMode;  // nothing was drawn

        // A draw of no indices succeeds.
        EXPECT_EQ(0, manager->DrawIndexed(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, indexId, 0));
        EXPECT_EQ(0, manager->DrawIndexed(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indexId, 0));
        EXPECT_EQ(0xFF00FF00u, Gl().ReadPixel(10, 10)) << oldMode;
        // The triangles end at x = 32, so this pixel must stay black.
        EXPECT_EQ(0xFF000000u, Gl().ReadPixel(50, 10)) << oldMode;
        manager->DisableArray(GL_VERTEX_ARRAY, 0);
        // While a buffer is bound, GL takes array pointers as offsets into it, which would break
        // the plain-array pass that follows.
        if (!oldMode) kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        manager->FreeMem(vertexId);
        manager->FreeMem(indexId);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(VertexArrayManagerTest, ArraysAndGenericAttributesPointAtTheMemory) {
    nuk_test::ReportCapture capture;
    auto manager = Make(false);
    const float data[8] = {};
    const int id = manager->AllocMem(sizeof data, data, 3);
    manager->BindArrayBuffer(id);
    EXPECT_EQ(0, manager->SetUpArray(GL_TEXTURE_COORD_ARRAY, 2, GL_FLOAT, 8, id, 4, 1));
    // Unit 16 is outside the accepted range and is refused with a report.
    EXPECT_EQ(-1, manager->SetUpArray(GL_TEXTURE_COORD_ARRAY, 2, GL_FLOAT, 8, id, 0, 16));
    EXPECT_EQ(1, kestle_test::CountRls(capture, "texture >=0 && texture < MAX_TEXTURE_COUNT"));
    // Texture coordinate arrays have separate state for each unit, so unit 1 must be selected
    // before its state is queried.
    kgl::glClientActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    void* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<void*>(4), pointer);  // an offset into the bound buffer
    manager->DisableArray(GL_TEXTURE_COORD_ARRAY, 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    kgl::glClientActiveTextureARB(GL_TEXTURE0_ARB);

    EXPECT_EQ(0, manager->SetUpGeneticArray(3, 4, GL_FLOAT, 16, id, 0));
    GLint enabled = 0;
    kgl::glGetVertexAttribivARB(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &enabled);
    EXPECT_EQ(1, enabled);
    manager->DisableGeneticArray(3);
    kgl::glGetVertexAttribivARB(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &enabled);
    EXPECT_EQ(0, enabled);
    // Id 40 lies within the 42 initial slots but holds no memory, which is a fatal report.
    EXPECT_EQ(-1, manager->SetUpArray(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, 40, 0, -1));
    EXPECT_EQ(1, capture.CountFatal("nonexistent buffer\n"));
    // An array kind the manager does not handle is reported, yet the answer is still 0, so the
    // result alone does not reveal it.
    EXPECT_EQ(0, manager->SetUpArray(GL_EDGE_FLAG_ARRAY, 3, GL_FLOAT, 0, id, 0, -1));
    EXPECT_EQ(1, kestle_test::CountRls(capture, "invalid array\n"));
    kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    manager->FreeMem(id);
}

TEST_F(VertexArrayManagerTest, DestructionReportsMemoryLeftAndFreesIt) {
    nuk_test::ReportCapture capture;
    auto manager = Make(false);
    const int data = 3;
    const int id = manager->AllocMem(sizeof data, &data, 3);
    // The name is taken while the manager still exists, because GL is asked about it after the
    // destructor has run.
    const GLuint name = static_cast<GLuint>(manager->GetHandle(id));
    manager.reset();
    EXPECT_EQ(1, kestle_test::CountRls(capture, "nonfreed va memory!\n"));
    EXPECT_EQ(GL_FALSE, kgl::glIsBufferARB(name));
}

}  // namespace
