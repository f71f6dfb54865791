#pragma once
// Test helpers of the model tests: a temporary current directory with its file system as
// g_vfs, the model code's console messages recorded, and the release reports captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/ConfigTestSupport.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "support/VfsTempDir.h"

namespace models_test {

class ModelTest : public test_support::VfsTempDirTest {
protected:
    void SetUp() override {
        VfsTempDirTest::SetUp();
        SetModelConsole(&console_);
    }
    void TearDown() override {
        SetModelConsole(nullptr);
        VfsTempDirTest::TearDown();
    }

    // Every recorded message of type, run together.
    std::string MessagesOf(int type) const {
        std::string all;
        for (const config_test::SMessage& m : console_.messages)
            if (m.type == type) all += m.text;
        return all;
    }

    // Loads a mesh block given as text into mesh; answers the reader's result.
    static int LoadMeshText(CMesh& mesh, const std::string& text) {
        std::unique_ptr<LoadStream> s(CreateLoadStreamFromString(text.c_str()));
        return mesh.LoadFromStream(*s);
    }
    // The text form of mesh, written to a file through g_vfs.
    static std::string SaveMeshText(CMesh& mesh) {
        {
            txtSaveStream out("mesh.txt", g_vfs);
            mesh.SaveToStream(out);
            EXPECT_EQ(0, out.Close());
        }
        return ReadTestFile("mesh.txt");
    }

    // Opens name as a load stream through g_vfs.
    static std::unique_ptr<LoadStream> Open(const std::string& name) {
        return std::unique_ptr<LoadStream>(OpenLoadStream(g_vfs, name.c_str()));
    }

    config_test::RecordingConsole console_;
    nuk_test::ReportCapture capture_;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace models_test
