#pragma once
// Loading a model only to learn whether it loaded whole and what input it lost: the tests that
// damage a model and check where the loss is named share it.

#include <gtest/gtest.h>

#include <string>

#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/ModelManager.h"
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

}  // namespace models_test
