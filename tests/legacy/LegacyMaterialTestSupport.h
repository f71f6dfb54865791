#pragma once
// Fixture of the older build's material tests: its material manager over a texture-animation
// manager and its own program manager, without GL, with one small texture "a.tga".

#include "legacy/LegacyMaterialManager.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/materials/MaterialTestSupport.h"

namespace legacy_material_test {

class LegacyMaterialTest : public material_test::MaterialManagerTest<CLegacyProgramManager, CLegacyMaterialManager> {
protected:
    void SetUp() override {
        MaterialManagerTest::SetUp();
        WriteTga("a.tga");
    }
};

}  // namespace legacy_material_test
