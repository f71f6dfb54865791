/*
 * Checks how CCanvas gathers shapes into batches and how those batches reach the screen. Shapes of
 * one plain colour collect in the batch of that colour, while quads with a colour per corner go to
 * shared arrays. The CanvasBatches tests need no GL context and read the arrays directly. The
 * CanvasDrawTest ones set up a 32 by 32 pixel view, upload and draw, then read single pixels and
 * GL state back.
 */
#include "libkestle/core/render/Canvas.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/render/VertexArrayManager.h"
#include "libkestle/core/stats/MemUsage.h"
#include "RenderTestSupport.h"

namespace {

const float kRed[3] = {1, 0, 0};
const float kGreen[3] = {0, 1, 0};
const float kBlue[3] = {0, 0, 1};

std::vector<float> Vertices(const SCanvasBatch& batch, int first, int count) {
    // A vertex is three floats, so both the first vertex and the end are scaled by 3. The copy
    // stays valid when the canvas later moves its arrays.
    return std::vector<float>(batch.vertices + first * 3, batch.vertices + (first + count) * 3);
}

void AddUnitQuad(CCanvas& canvas, float x) {
    const float a[3] = {x, 0, 0}, b[3] = {x + 1, 0, 0}, c[3] = {x + 1, 1, 0}, d[3] = {x, 1, 0};
    canvas.AddQuad(a, b, c, d);
}

TEST(CanvasBatches, ShapesOfOneColourShareABatch) {
    CCanvas canvas;
    canvas.SetColor(1, 0, 0);
    AddUnitQuad(canvas, 0);
    AddUnitQuad(canvas, 2);
    canvas.SetColor(0, 1, 0);
    AddUnitQuad(canvas, 4);
    canvas.SetColor(1, 0, 0);
    AddUnitQuad(canvas, 6);
    ASSERT_EQ(2u, canvas.GetBatchCount());
    const SCanvasBatch& red = canvas.GetBatch(0);
    EXPECT_EQ(12, red.vertexCount);
    EXPECT_EQ(18, red.indexCount);
    // The third quad starts at vertex 8, so the pattern 0 1 2, 0 2 3 appears shifted by 8. Coming
    // back to red went on filling the first batch and made no third one.
    EXPECT_EQ(std::vector<uint32_t>({8, 9, 10, 8, 10, 11}), std::vector<uint32_t>(red.indices + 12, red.indices + 18));
    EXPECT_EQ(0, canvas.GetBatch(1).red);

    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    canvas.SetColor(0, 0, 1);
    EXPECT_EQ(2u, canvas.GetCurrentBatch());  // a new colour: the next shape makes its batch
    canvas.AddTriangle(a, b, c);
    const SCanvasBatch& blue = canvas.GetBatch(2);
    EXPECT_EQ(100, blue.indexCapacity);
    EXPECT_EQ(100, blue.vertexCapacity);
    // With the triangle above that makes 34 × 3 = 102, just past the first capacity of 100, so
    // both arrays double to 200.
    for (int i = 0; i < 33; ++i) canvas.AddTriangle(a, b, c);  // 102 vertices
    EXPECT_EQ(200, canvas.GetBatch(2).vertexCapacity);
    EXPECT_EQ(200, canvas.GetBatch(2).indexCapacity);

    canvas.Clear();
    EXPECT_EQ(0u, canvas.GetBatchCount());
    canvas.SetColor(1, 1, 1);
    // Setting a colour on an empty canvas makes no batch: the current index equals the batch count
    // until a shape arrives.
    EXPECT_EQ(0u, canvas.GetCurrentBatch());
}

// How many times a capacity changed while n shapes were added one by one.
struct SCapacitySteps {
    int batchVertex = 0, batchIndex = 0, sharedVertex = 0, sharedIndex = 0;
};

SCapacitySteps StepsWhileAdding(int shapes) {
    CCanvas canvas;
    SCapacitySteps steps;
    // Starting from 0 makes the first allocation count as a step too.
    int last[4] = {0, 0, 0, 0};
    const float colour[3] = {1, 1, 1};
    for (int i = 0; i < shapes; ++i) {
        const float x = float(i);
        AddUnitQuad(canvas, x);
        const float a[3] = {x, 0, 0}, b[3] = {x + 1, 0, 0}, c[3] = {x + 1, 1, 0}, d[3] = {x, 1, 0};
        // Goes to the shared arrays, so one loop exercises the growth of the batch and of the
        // shared arrays together.
        canvas.AddColoredQuad(a, colour, b, colour, c, colour, d, colour);
        const SCanvasBatch& batch = canvas.GetBatch(0);
        const int now[4] = {batch.vertexCapacity, batch.indexCapacity, canvas.GetSharedVertexCapacity(),
                            canvas.GetSharedIndexCapacity()};
        int* counters[4] = {&steps.batchVertex, &steps.batchIndex, &steps.sharedVertex, &steps.sharedIndex};
        for (int k = 0; k < 4; ++k) {
            if (now[k] != last[k]) ++*counters[k];
            last[k] = now[k];
        }
    }
    // Guards the step counts: few steps mean nothing unless the arrays really hold four vertices
    // and six indices per quad.
    EXPECT_GE(canvas.GetBatch(0).vertexCapacity, 4 * shapes);
    EXPECT_GE(canvas.GetSharedIndexCapacity(), 6 * shapes);
    return steps;
}

TEST(CanvasBatches, ArraysGrowGeometrically) {
    // 20,000 quads: 80,000 vertices and 120,000 indices per batch. Growing by a fixed step
    // would reallocate hundreds of times; doubling from 100 takes about eleven steps.
    const SCapacitySteps steps = StepsWhileAdding(20000);
    for (int count : {steps.batchVertex, steps.batchIndex, steps.sharedVertex, steps.sharedIndex}) {
        EXPECT_GE(count, 2);
        // Doubling from 100 passes 80,000 at 102,400 and 120,000 at 204,800. That is 11 and 12
        // changes with the first allocation included, so 13 leaves a little room.
        EXPECT_LE(count, 13);
    }
}

TEST(CanvasBatches, LinesCoverBothEndPixels) {
    const struct {
        float from[3], to[3];
        std::vector<float> quad;
    } kCases[] = {
        {{10, 5, 0}, {2, 5, 0}, {2, 5, 0, 2, 6, 0, 11, 6, 0, 11, 5, 0}},
        {{3, 8, 0}, {3, 1, 0}, {3, 1, 0, 3, 9, 0, 4, 9, 0, 4, 1, 0}},
        {{0, 0, 2}, {4, 4, 2}, {0, 0, 2, 4, 5, 2, 5, 5, 2, 1, 0, 2}},  // diagonal: taken as vertical
    };
    for (const auto& c : kCases) {
        CCanvas canvas;
        canvas.AddLine(c.from, c.to);
        ASSERT_EQ(1u, canvas.GetBatchCount());
        EXPECT_EQ(c.quad, Vertices(canvas.GetBatch(0), 0, 4)) << c.from[0] << "," << c.from[1];
    }
}

TEST(CanvasBatches, FrameUsesBothColoursAndEndsWithTheSecond) {
    CCanvas canvas;
    // The arguments run x1, x2, y1, y2, z. Two of the four edges go to each colour, which gives
    // each batch 8 vertices.
    canvas.AddFrame(0, 10, 0, 20, 0, kRed, kBlue);
    ASSERT_EQ(2u, canvas.GetBatchCount());
    EXPECT_EQ(8, canvas.GetBatch(0).vertexCount);
    EXPECT_EQ(1, canvas.GetBatch(0).red);
    EXPECT_EQ(1, canvas.GetBatch(1).blue);
    EXPECT_EQ(1u, canvas.GetCurrentBatch());
    // Left edge first: from (x1, y1) down to (x1, y2).
    EXPECT_EQ(std::vector<float>({0, 0, 0, 0, 21, 0, 1, 21, 0, 1, 0, 0}), Vertices(canvas.GetBatch(0), 0, 4));
}

class CanvasDrawTest : public render_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        MakeApp(false);
        // The GL calls below need the context this makes, so a failure ends the setup here.
        ASSERT_EQ(0, MakeDesktop(32, 32));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel with the origin at the lower left, so shape coordinates can be
        // used as pixel positions.
        glOrtho(0, 32, 0, 32, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With culling and the depth test off, neither the winding nor the z of a shape can hide
        // it.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    uint32_t Pixel(int x, int y) {
        unsigned char rgba[4];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Red is the lowest byte and alpha is left out, so pure red reads 0x0000FF and pure blue
        // 0xFF0000.
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
    }
};

TEST_F(CanvasDrawTest, DrawsEachBatchInItsColourAndRestoresTheState) {
    nuk_test::ReportCapture capture;
    CCanvas canvas;
    canvas.SetColor(1, 0, 0);
    const float a[3] = {0, 0, 0}, b[3] = {16, 0, 0}, c[3] = {16, 16, 0}, d[3] = {0, 16, 0};
    canvas.AddQuad(a, b, c, d);
    const float e[3] = {16, 16, 0}, f[3] = {32, 16, 0}, g[3] = {32, 32, 0}, h[3] = {16, 32, 0};
    canvas.AddColoredQuad(e, kBlue, f, kBlue, g, kBlue, h, kBlue);
    const float from[3] = {0, 20, 0}, to[3] = {8, 20, 0};
    canvas.SetColor(0, 1, 0);
    canvas.AddLine(from, to);
    ASSERT_EQ(0, canvas.Upload());
    // Switched on beforehand so that the check after Draw can tell whether it was put back.
    glEnable(GL_TEXTURE_2D);
    canvas.Draw();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(0x0000FFu, Pixel(8, 8));
    EXPECT_EQ(0xFF0000u, Pixel(24, 24));
    EXPECT_EQ(0x00FF00u, Pixel(4, 20));  // the one-pixel line
    // The line at y = 20 fills the pixels from 20 to 21 only, so the row at 22 must still be
    // black.
    EXPECT_EQ(0x000000u, Pixel(4, 22));
    EXPECT_EQ(0x000000u, Pixel(24, 8));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(1.0f, colour[1]);
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
    EXPECT_EQ(0, capture.FatalCount());

    CMemUsageList list;
    canvas.GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("Canvas"));
    canvas.Clear();
    // Clear must give back the GL memory as well as the shapes, which leaves no records with the
    // manager.
    EXPECT_EQ(0u, desktop_->GetVertexArrayManager()->GetRecordCount());
}

TEST_F(CanvasDrawTest, ShapesAddedAfterTheUploadAreDrawnWithoutReports) {
    nuk_test::ReportCapture capture;
    CCanvas canvas;
    canvas.SetColor(0, 1, 0);
    const float a[3] = {0, 0, 0}, b[3] = {8, 0, 0}, c[3] = {8, 8, 0}, d[3] = {0, 8, 0};
    canvas.AddQuad(a, b, c, d);
    canvas.Upload();
    const float e[3] = {20, 20, 0}, f[3] = {28, 20, 0}, g[3] = {28, 28, 0}, h[3] = {20, 28, 0};
    // Same colour, so the quad joins the batch that was already uploaded. The memory id of -1
    // marks that the uploaded data no longer matches, and Draw must still show both quads.
    canvas.AddQuad(e, f, g, h);  // the batch's memory is freed: it is out of date
    EXPECT_EQ(-1, canvas.GetBatch(0).vertexMemId);
    canvas.Draw();
    EXPECT_EQ(0x00FF00u, Pixel(4, 4));
    EXPECT_EQ(0x00FF00u, Pixel(24, 24));
    EXPECT_EQ(0, capture.FatalCount());
    EXPECT_EQ(0, kestle_test::RlsCount(capture));

    // A copy uploads its own memory.
    CCanvas copy(canvas);
    EXPECT_NE(-1, copy.GetBatch(0).vertexMemId);
    EXPECT_NE(canvas.GetBatch(0).vertexMemId, copy.GetBatch(0).vertexMemId);
}

TEST_F(CanvasDrawTest, EmptyCanvasChangesNoState) {
    CCanvas canvas;
    glEnable(GL_TEXTURE_2D);
    // A grey that differs from the usual white shows any colour change by Draw, and 0.5 is exact
    // in binary, so it can be compared without a tolerance.
    glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    canvas.Draw();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(0.5f, colour[0]);
}

}  // namespace
