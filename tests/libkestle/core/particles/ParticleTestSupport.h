#pragma once
// Test helpers of the particle tests: the model tests' temporary directory, file system and
// recorded console, a model manager and a particle manager without GL, a generator whose
// draws the test scripts, and writing particle systems through real token streams.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/models/ModelTestSupport.h"
#include "libkestle/core/particles/Particle.h"
#include "libkestle/core/particles/ParticleGr.h"
#include "libkestle/core/particles/ParticleManager.h"
#include "libkestle/core/particles/ParticleRandom.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace particles_test {

// Answers the scripted draws in order, then the fallback for ever; counts every draw.
class ScriptedRandom : public IParticleRandom {
public:
    int Next() override {
        ++draws;
        if (values.empty()) return fallback;
        const int value = values.front();
        values.pop_front();
        return value;
    }
    std::deque<int> values;
    int fallback = 16384;
    int draws = 0;
};

class ParticleTest : public models_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SeedParticleRandom(1);
        models_ = std::make_unique<CModelManager>(nullptr, nullptr, &meshes_);
        particles_ = std::make_unique<CParticleManager>(models_.get());
    }
    void TearDown() override {
        particles_.reset();
        models_.reset();
        SetParticleRandom(nullptr);
        ModelTest::TearDown();
    }

    // Writes text (a particle file body) with the given header line ("" for none).
    static void WriteText(const std::string& name, const std::string& body, const std::string& tag = "PARTICLE") {
        WriteTestFile(name, (tag.empty() ? std::string() : "#!TXT#" + tag + "#\r\n") + body);
    }
    // What save writes into a stream of the given form, the header with tag included.
    static std::string Save(bool binary, const std::string& tag, const std::function<void(SaveStream&)>& save) {
        const char* name = binary ? "saved.bin" : "saved.txt";
        {
            std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, name, binary, false));
            s->Begin(tag.c_str());
            save(*s);
            EXPECT_EQ(0, s->Close());
        }
        return ReadTestFile(name);
    }
    static std::string SaveParticle(CBasicParticle* p, bool binary) {
        return Save(binary, p->GetKind() == MK_particleGroup ? "PARTICLEGR" : "PARTICLE",
                    [p](SaveStream& s) { p->SaveToStream(s); });
    }
    CParticle* LoadEmitter(const std::string& name, bool exclusive = true) {
        return dynamic_cast<CParticle*>(particles_->GetParticle(name.c_str(), exclusive, false));
    }
    CParticleGr* LoadGroup(const std::string& name, bool exclusive = true) {
        return dynamic_cast<CParticleGr*>(particles_->GetParticle(name.c_str(), exclusive, false));
    }
    void Release(CBasicParticle* p) {
        CBasicParticle* held = p;
        EXPECT_TRUE(particles_->Release(held));
    }

    CMeshManager meshes_;
    std::unique_ptr<CModelManager> models_;
    std::unique_ptr<CParticleManager> particles_;
};

}  // namespace particles_test
