#pragma once
// Test helpers of the material tests: the image tests' temporary directory, file system and
// recording console (which also takes the material code's messages), a texture manager
// without GL, and writing and reading material lists through real token streams.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"

namespace material_test {

class MaterialTest : public texture_test::ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        SetMaterialConsole(&console_);
        texMan_ = std::make_unique<CTextureManager>(false, false, 1);
        texMan_->Init(nullptr, 0);
    }
    void TearDown() override {
        texMan_.reset();
        SetMaterialConsole(nullptr);
        ImageTest::TearDown();
    }

    // A small 32-bit TGA texture called name.
    void WriteTga(const std::string& name) {
        texture_test::STgaSpec spec;
        Write(name, MakeTga(spec, texture_test::Ramp(2 * 2 * 4)));
    }

    // What write puts into a stream of the given form, header included.
    std::string Save(bool binary, const std::function<void(SaveStream*)>& write) {
        const char* name = binary ? "saved.bin" : "saved.txt";
        std::unique_ptr<SaveStream> ss(CreateSaveStream(vfs_.get(), name, binary, false));
        ss->Begin("LIST");
        write(ss.get());
        EXPECT_EQ(0, ss->Close());
        ss.reset();
        return ReadTestFile(name);
    }
    // The text form without its header line.
    std::string SaveText(const std::function<void(SaveStream*)>& write) {
        const std::string all = Save(false, write);
        const size_t body = all.find("\r\n");
        return body == std::string::npos ? all : all.substr(body + 2);
    }
    // A stream over a file holding bytes (either form, recognised by its header).
    std::unique_ptr<LoadStream> Open(const std::string& bytes, const char* name = "list.mdl") {
        WriteTestFile(name, bytes);
        return std::unique_ptr<LoadStream>(OpenLoadStream(vfs_.get(), name));
    }
    // A text stream over a list without header.
    std::unique_ptr<LoadStream> OpenText(const std::string& text, const char* name = "list.mdl") {
        return Open("#!TXT#LIST#\r\n" + text, name);
    }

    int RlsCount(const std::string& message) const { return kestle_test::CountRls(reports_, message); }
    int AllRls() const { return kestle_test::RlsCount(reports_); }

    std::unique_ptr<CTextureManager> texMan_;
};

}  // namespace material_test
