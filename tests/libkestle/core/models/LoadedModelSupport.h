#pragma once
// Loading a model only to learn whether it loaded whole and what input it lost, with the
// materials' messages on the test's console: the tests that damage a model and check where the
// loss is named share it.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/materials/MaterialConsole.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/streams/DroppedInput.h"

namespace models_test {

// Loads the file name through models: the model's load result (-2 when no model was made), and
// in *dropped the input it lost. The model is released and deleted again.
inline int LoadDropped(CModelManager& models, const std::string& name, SDroppedInput* dropped) {
    CBasicModelBase* model = models.Load(name.c_str(), false, false);
    EXPECT_NE(nullptr, model) << name;
    if (model == nullptr) return -2;
    const int result = model->GetLoadResult();
    *dropped = model->GetDroppedInput();
    EXPECT_TRUE(models.ReleaseModel(model, true)) << name;
    return result;
}

// A model test whose material readers report to its console as the model readers do.
class MaterialModelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetMaterialConsole(&console_);
    }
    void TearDown() override {
        SetMaterialConsole(nullptr);
        ModelTest::TearDown();
    }
};

}  // namespace models_test
