#pragma once
// Test helpers of the shader tests: a temporary current directory as the global file system,
// an application whose console writes to the captured standard output, recorded reports, and
// a small shader configuration tree.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "NUK/ReportCapture.h"
#include "NUK/vfs_base.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "support/TempDir.h"

namespace shader_test {

inline const SMsgTypeSetting kAllToConsole[LAST_MSG] = {
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
    {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},
};

// Two effect lists: the first declares "lighting" (with the tangent and a colour), "texturing"
// (a sampler), "wind" (dynamic, a time value) and three groups; the second declares "lighting"
// again (ignored) and "fog", and a group that names an undeclared effect.
inline const char* const kBaseList =
    "EFFECT_LIST\n"
    "EFFECT\n"
    "  NAME \"lighting\"\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER\n"
    "      NAME \"tangent\"\n"
    "      SEMANTIC VERT_ATTRIB_TANGENT\n"
    "      TYPE FLOAT\n"
    "      SIZE 4\n"
    "    END_OF_PARAMETER\n"
    "    PARAMETER\n"
    "      NAME \"lightColor\"\n"
    "      SEMANTIC COLOR\n"
    "      TYPE FLOAT_VEC3\n"
    "      SIZE 1\n"
    "      DATA 1 0.5 0.25\n"
    "    END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT\n"
    "  NAME \"texturing\"\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER\n"
    "      NAME \"diffuseMap\"\n"
    "      TYPE SAMPLER_2D\n"
    "      SIZE 1\n"
    "      DATA 0\n"
    "    END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT\n"
    "  NAME \"wind\"\n"
    "  DYNAMIC\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER\n"
    "      NAME \"windPeriod\"\n"
    "      SEMANTIC TIME\n"
    "      TYPE INT\n"
    "      SIZE 1\n"
    "      DATA 1000\n"
    "    END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_GROUP\n"
    "  EFFECTS EFFECT \"texturing\" EFFECT \"lighting\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/lit_tex.frag\" SHADERS_END\n"
    "EFFECT_GROUP_END\n"
    "EFFECT_GROUP\n"
    "  EFFECTS EFFECT \"lighting\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" SHADERS_END\n"
    "  SHADERS FRAGMENT_SHADER \"shaders/lit.frag\" SHADERS_END\n"
    "EFFECT_GROUP_END\n"
    "EFFECT_GROUP\n"
    "  EFFECTS EFFECT \"wind\" EFFECT \"lighting\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/wind.vert\" FRAGMENT_SHADER \"shaders/lit.frag\" SHADERS_END\n"
    "EFFECT_GROUP_END\n"
    "EFFECT_COMBINATIONS_END\n";

inline const char* const kExtraList =
    "EFFECT_LIST\n"
    "EFFECT\n"
    "  NAME \"lighting\"\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER\n"
    "      NAME \"ambient\"\n"
    "      SEMANTIC VALUE\n"
    "      TYPE FLOAT\n"
    "      SIZE 1\n"
    "      DATA 0.5\n"
    "    END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT\n"
    "  NAME \"fog\"\n"
    "  PARAMETERS_BEGIN\n"
    "    PARAMETER\n"
    "      NAME \"fogRange\"\n"
    "      TYPE FLOAT_VEC2\n"
    "      SIZE 1\n"
    "      DATA 10 100\n"
    "    END_OF_PARAMETER\n"
    "  END_OF_PARAMETERS\n"
    "EFFECT_DESC_END\n"
    "EFFECT_LIST_END\n"
    "EFFECT_COMBINATIONS\n"
    "EFFECT_GROUP\n"
    "  EFFECTS EFFECT \"fog\" EFFECT \"missing\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/fog.vert\" SHADERS_END\n"
    "EFFECT_GROUP_END\n"
    "EFFECT_GROUP\n"
    "  EFFECTS EFFECT \"fog\" EFFECT \"lighting\" EFFECTS_END\n"
    "  SHADERS VERTEX_SHADER \"shaders/lit.vert\" FRAGMENT_SHADER \"shaders/fog.frag\" SHADERS_END\n"
    "EFFECT_GROUP_END\n"
    "EFFECT_COMBINATIONS_END\n";

inline const char* const kIndex = "\"shaders/configs/base.list\"\n\"shaders/configs/extra.list\"\n";

// A temporary current directory as g_vfs, recorded reports, and an application with a
// console (its messages land in the captured standard output) and a frame timer.
class ShaderTest : public test_support::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        capture_ = std::make_unique<nuk_test::ReportCapture>();
        testing::internal::CaptureStdout();
        app_ = std::make_unique<CBasicApp>(nullptr, "");
        app_->Init(0, nullptr, LAST_MSG, kAllToConsole, 0, "1.0", "tester");
        vfs_ = std::make_unique<nuk::CVirtualFileSystem>();
        g_vfs = vfs_.get();
        capture_->Clear();
        TakeStdout();
    }
    void TearDown() override {
        manager_.reset();
        app_.reset();
        g_vfs = nullptr;
        vfs_.reset();
        log_ += testing::internal::GetCapturedStdout();
        capture_.reset();
        // Failure messages went into the captured output: show everything then.
        if (HasFailure()) std::fputs(log_.c_str(), stdout);
        TempDirTest::TearDown();
    }

    // What the console printed since the last call.
    std::string TakeStdout() {
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        log_ += text;
        return text;
    }

    int Rls(const std::string& message) const { return kestle_test::CountRls(*capture_, message); }
    int RlsTotal() const { return kestle_test::RlsCount(*capture_); }

    // Writes the configuration tree and loads it into a new manager.
    CProgramManager& LoadTree() {
        WriteTree();
        CProgramManager& manager = NewManager();
        manager.Load(nullptr, nullptr);
        return manager;
    }
    void WriteTree() {
        std::filesystem::create_directories("shaders/configs");
        WriteTestFile("shaders/configs/configs.list", kIndex);
        WriteTestFile("shaders/configs/base.list", kBaseList);
        WriteTestFile("shaders/configs/extra.list", kExtraList);
    }
    CProgramManager& NewManager() {
        manager_ = std::make_unique<CProgramManager>();
        return *manager_;
    }

    std::unique_ptr<nuk_test::ReportCapture> capture_;
    std::unique_ptr<CBasicApp> app_;
    std::unique_ptr<nuk::CVirtualFileSystem> vfs_;
    std::unique_ptr<CProgramManager> manager_;
    std::string log_;
};

}  // namespace shader_test
