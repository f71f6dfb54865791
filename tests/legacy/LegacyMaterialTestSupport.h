#pragma once
// Fixture of the older build's material tests: its material manager over a texture-animation
// manager and its own program manager, without GL, with one small texture "a.tga".

#include <memory>

#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"
#include "libkestle/core/texanim/TexAnimManager.h"

namespace legacy_material_test {

class LegacyMaterialTest : public material_test::MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        WriteTga("a.tga");
        texAnimMan_ = std::make_unique<CTexAnimManager>(texMan_.get());
        progMan_ = std::make_unique<CLegacyProgramManager>();
        manager_ = std::make_unique<CLegacyMaterialManager>(texAnimMan_.get(), progMan_.get());
    }
    void TearDown() override {
        manager_.reset();
        progMan_.reset();
        texAnimMan_.reset();
        MaterialTest::TearDown();
    }

    std::unique_ptr<CTexAnimManager> texAnimMan_;
    std::unique_ptr<CLegacyProgramManager> progMan_;
    std::unique_ptr<CLegacyMaterialManager> manager_;
};

}  // namespace legacy_material_test
