/*
 * Checks the program manager as the desktop window owns it, from start-up to removal. Each test
 * makes an application, then its desktop, and asks the desktop for the manager. One test varies
 * the shader setting and compares what the manager allows; the other leaves a program in use and
 * removes the window to get the report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "NUK/vfs_base.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/SamplerTexAnim.h"

namespace {

class WindowProgramsTest : public render_test::RenderTest {};

// The OpenGL window makes the program manager with its other managers; the desktop's GL
// start-up gives it the capabilities the configuration allows.
TEST_F(WindowProgramsTest, DesktopMakesTheProgramManagerWithItsCapabilities) {
    nuk_test::ReportCapture capture;
    for (bool useShaders : {true, false}) {
        testing::internal::CaptureStdout();
        MakeApp(true);
        // Has to be set between MakeApp and MakeDesktop, since the desktop's start-up is what
        // applies it.
        app_->GetConfig()->SetBool("system/use_shaders", useShaders, -1);
        ASSERT_EQ(0, MakeDesktop());
        testing::internal::GetCapturedStdout();
        CProgramManager* pm = desktop_->GetProgramManager();
        ASSERT_NE(nullptr, pm);
        EXPECT_EQ(useShaders, pm->IsGLSLUsable());
        EXPECT_TRUE(pm->IsDelayedLoading());
        EXPECT_EQ(desktop_->GetTexAnimManager(), GetSamplerTexAnimManager());
        // Ends this pass's application and window before the next pass makes new ones.
        app_.reset();
    }
}

// A program still held when the window goes is reported by the program manager.
TEST_F(WindowProgramsTest, ProgramsLeftAtTheWindowsEndAreReported) {
    nuk_test::ReportCapture capture;
    nuk::CVirtualFileSystem vfs;
    // Clears g_vfs on every way out, including the early return of a failed ASSERT. It is declared
    // after vfs and so destroyed before it, which means the global never points to a dead object.
    struct SGlobalVfs {
        explicit SGlobalVfs(nuk::CVirtualFileSystem* fs) { g_vfs = fs; }
        ~SGlobalVfs() { g_vfs = nullptr; }
    } globalVfs(&vfs);
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CProgramManager* pm = desktop_->GetProgramManager();
    ASSERT_NE(nullptr, pm);
    std::filesystem::create_directories("shaders/configs");
    test_support::TempDirTest::WriteTestFile("shaders/configs/configs.list", "\"one.list\"");
    test_support::TempDirTest::WriteTestFile(
        "one.list",
        "EFFECT_LIST EFFECT NAME \"e\" PARAMETERS_BEGIN PARAMETER NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT "
        "TYPE FLOAT SIZE 4 END_OF_PARAMETER END_OF_PARAMETERS EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS "
        "EFFECT_COMBINATIONS_END");
    ASSERT_EQ(0, pm->Load(nullptr, nullptr));
    // The tangent is the only parameter in the list, so its id is 0.
    EXPECT_EQ(0, pm->GetTangentParamId());
    pm->FindEffComb({0});  // no group: a bad combination, still held
    capture.Clear();
    // The program manager goes with the window, so pm must not be used after this line.
    app_->RemoveWindow(desktop_);
    EXPECT_EQ(1, kestle_test::CountRls(capture, "some programs are still used!\n"));
}

}  // namespace
