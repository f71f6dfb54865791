// The particle manager: typing, sharing, duplicates, release, reports; and its place in the
// OpenGL window.

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/particles/ParticleTestSupport.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/RenderTestSupport.h"
#include "libkestle/core/stats/MemUsage.h"

namespace particles_test {
namespace {

using models_test::Contains;

// Small emitter and group files go through the particle manager to pin down who owns what: the
// flags of GetParticle choose between a shared object, an exclusive one and a copy, and the two
// kinds are counted in separate registers. Release takes the caller's pointer by reference and may
// clear it, so the tests look at the pointer as well as at the counts. Typing by tag or keyword,
// refusals and the reports made when the manager is destroyed with objects still held are covered
// too. The last test checks that the desktop window wires the manager to its other managers.
const char* const kEmitter = "PARTICLE \"\" NUM_OF_PARTICLES 3 END_TIME_MS 100 END_OF_PARTICLE";

class ParticleManagerTest : public ParticleTest {};

TEST_F(ParticleManagerTest, SharedFileIsHandedOutAgainAndDeletedAtItsLastRelease) {
    WriteText("a.ptc", kEmitter);
    CBasicParticle* first = particles_->GetParticle("a.ptc", false, false);
    // The second request finds the registered object and raises its usage count to 2 instead of
    // reading the file again.
    CBasicParticle* second = particles_->GetParticle("a.ptc", false, false);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->GetUsage());
    // Usage drops from 2 to 1. The pointer is cleared for a shared object when the last holder
    // lets go, which is the next release.
    EXPECT_TRUE(particles_->Release(first));
    EXPECT_NE(nullptr, first);  // still in use by the other holder
    EXPECT_TRUE(particles_->Release(second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0u, particles_->GetSharedCount());
}

TEST_F(ParticleManagerTest, ExclusiveLoadsAreSeparateObjects) {
    WriteText("a.ptc", kEmitter);
    CBasicParticle* a = particles_->GetParticle("a.ptc", true, false);
    // The exclusive flag bypasses the search for an object already loaded, so the same name gives
    // a second object.
    CBasicParticle* b = particles_->GetParticle("a.ptc", true, false);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(2u, particles_->GetExclusiveCount());
    EXPECT_TRUE(particles_->Release(a));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(1u, particles_->GetExclusiveCount());
    Release(b);
}

TEST_F(ParticleManagerTest, SharedDuplicateIsANewSharedCopy) {
    WriteText("a.ptc", kEmitter);
    CBasicParticle* a = particles_->GetParticle("a.ptc", false, false);
    // The third argument asks for a copy. It is registered as shared under the same file name, so
    // two shared objects then carry the name a.ptc.
    CBasicParticle* copy = particles_->GetParticle("a.ptc", false, true);
    ASSERT_TRUE(a != nullptr && copy != nullptr);
    EXPECT_NE(a, copy);
    EXPECT_STREQ("a.ptc", copy->GetFileName());
    EXPECT_EQ(3, static_cast<CParticle*>(copy)->NumOfParticles);
    // The copy must have its own particle arrays, not just the number of particles; otherwise it
    // could not be stepped.
    EXPECT_EQ(3, static_cast<CParticle*>(copy)->Capacity);
    EXPECT_EQ(2u, particles_->GetSharedCount());
    // Null in gives null out, and nothing is registered.
    EXPECT_EQ(nullptr, particles_->Duplicate(nullptr, true));
    Release(a);
    Release(copy);
}

// An empty third argument writes the file without a tag, so the type has to come from its first
// word. The third file sets the two against each other: an emitter body under a group tag.
TEST_F(ParticleManagerTest, TypeComesFromTheHeaderTagOrTheFirstKeyword) {
    WriteText("plain.ptc", kEmitter, "");
    WriteText("group.ptc", "PARTICLEGR \"\" END_OF_PARTICLEGR", "");
    WriteText("tagged.ptc", kEmitter, "PARTICLEGR");
    CBasicParticle* plain = particles_->GetParticle("plain.ptc", true, false);
    CBasicParticle* group = particles_->GetParticle("group.ptc", true, false);
    CBasicParticle* tagged = particles_->GetParticle("tagged.ptc", true, false);
    ASSERT_TRUE(plain != nullptr && group != nullptr && tagged != nullptr);
    EXPECT_EQ(MK_particleSystem, plain->GetKind());
    // Finding the type consumes the first keyword, yet the emitter's reader expects it as well. A
    // result of 0 shows that the stream was put back in between.
    EXPECT_EQ(0, plain->GetLoadResult());  // read its opening keyword again
    EXPECT_EQ(MK_particleGroup, group->GetKind());
    // The tag decides: the group reader meets PARTICLE.
    EXPECT_EQ(MK_particleGroup, tagged->GetKind());
    EXPECT_EQ(-1, tagged->GetLoadResult());
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "incorrect opening keyword in particle group \"PARTICLE\""));
    for (CBasicParticle* p : {plain, group, tagged}) Release(p);
}

TEST_F(ParticleManagerTest, OtherFilesAreRefusedAndNothingIsRegistered) {
    WriteText("model.mdl", "MODEL \"x\"", "MODEL");
    EXPECT_EQ(nullptr, particles_->GetParticle("model.mdl", true, false));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "ParticleManager: query type error \"MODEL\""));
    console_.messages.clear();
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "model.mdl"));
    // Load on an open stream, called with both flags set, refuses the same file but adds no
    // message, unlike GetParticle above.
    EXPECT_EQ(nullptr, particles_->Load(*in, "model.mdl", true, true));
    EXPECT_EQ("", MessagesOf(MT_LOAD_ERROR));
    EXPECT_EQ(nullptr, particles_->GetParticle("missing.ptc", true, false));
    // A file that cannot be opened is announced through the report channel, so it is counted in
    // the capture and not looked up among the console messages.
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "ParticleManager: Can't open \"missing.ptc\"\n"));
    EXPECT_EQ(0u, particles_->GetExclusiveCount() + particles_->GetSharedCount());
}

TEST_F(ParticleManagerTest, ExclusiveObjectHeldTwiceStaysWithTheOtherHolder) {
    WriteText("a.ptc", kEmitter);
    CBasicParticle* a = particles_->GetParticle("a.ptc", true, false);
    ASSERT_NE(nullptr, a);
    // Asking an exclusive object for a shared reference is reported, but the same object comes
    // back and its usage count becomes 2.
    CBasicParticle* other = a->GetShared(false);
    EXPECT_EQ(a, other);
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "can't duplicate excl particle as shared!"));
    // For an exclusive object the caller's pointer is cleared even though another holder remains,
    // in contrast to the shared case. The object itself stays registered until its last release.
    EXPECT_TRUE(particles_->Release(a));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(1u, particles_->GetExclusiveCount());  // not deleted under the other holder
    EXPECT_EQ(1, other->GetUsage());
    EXPECT_EQ(3, static_cast<CParticle*>(other)->NumOfParticles);
    EXPECT_TRUE(particles_->Release(other));
    EXPECT_EQ(0u, particles_->GetExclusiveCount());
}

TEST_F(ParticleManagerTest, GetSharedCopiesOrCountsAndReleaseIgnoresStrangers) {
    WriteText("a.ptc", kEmitter);
    CBasicParticle* a = particles_->GetParticle("a.ptc", false, false);
    // With true, GetShared makes a copy, and that copy goes into the exclusive register although
    // the original is shared.
    CBasicParticle* copy = a->GetShared(true);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(a, copy);
    EXPECT_EQ(1u, particles_->GetExclusiveCount());
    CParticle stranger(models_.get(), particles_.get());
    // Release takes a reference to a pointer, so the address of the local object needs a variable.
    // A refused release leaves that variable as it was.
    CBasicParticle* held = &stranger;
    EXPECT_FALSE(particles_->Release(held));
    EXPECT_EQ(&stranger, held);
    EXPECT_EQ(&stranger, stranger.GetShared(false));  // reported, then counted all the same
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "what?! particle which is not registered?!\n"));
    // GetShared raised the count of an object that no manager will release, so it is put back to 0
    // before the object goes out of scope.
    stranger.SetUsage(0);
    Release(a);
    Release(copy);
}

TEST_F(ParticleManagerTest, ReportsMemoryAndWhatWasNeverReleased) {
    WriteText("a.ptc", kEmitter);
    WriteText("g.ptc", "PARTICLEGR \"\" END_OF_PARTICLEGR", "PARTICLEGR");
    CBasicParticle* a = particles_->GetParticle("a.ptc", false, false);
    CBasicParticle* g = particles_->GetParticle("g.ptc", true, false);
    CMemUsageList list;
    particles_->GetMemUsage(list);
    for (const char* label : {"ParticleManager", "BasicModelBase", "ParticleBase", "ParticleAlloc", "ParticleGrBase"})
        EXPECT_NE(nullptr, list.Find(label)) << label;
    // Destroys the manager while one shared and one exclusive object are still held. It names the
    // leftovers but does not delete them, so the test can still use both pointers.
    particles_.reset();
    EXPECT_TRUE(Contains(MessagesOf(MT_ERROR), "non-dealocated particles:\"a.ptc\""));
    EXPECT_TRUE(Contains(MessagesOf(MT_ERROR), "non-dealocated excl_particles:\"g.ptc\""));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "non-dealocated particle(s)!\n"));
    EXPECT_EQ(1, kestle_test::CountRls(capture_, "non-dealocated excl_particle(s)!\n"));
    // The objects outlive their manager, so the usage counts are cleared and the objects deleted
    // by hand.
    a->SetUsage(0);
    g->SetUsage(0);
    delete a;
    delete g;
}

// ---- In the OpenGL window ---------------------------------------------------------------------------

class ParticleWindowTest : public render_test::RenderTestWithFiles {
protected:
};

TEST_F(ParticleWindowTest, TheWindowMakesTheManagerAfterTheModelManagerAndReportsNothingWhenAllIsReleased) {
    nuk_test::ReportCapture capture;
    MakeApp(false);
    ASSERT_EQ(0, MakeDesktop());
    CParticleManager* particles = desktop_->GetParticleManager();
    ASSERT_NE(nullptr, particles);
    EXPECT_EQ(desktop_->GetModelManager(), particles->GetOwner());
    EXPECT_EQ(desktop_->GetMaterialManager(), particles->GetMaterialManager());
    EXPECT_EQ(desktop_->GetVertexArrayManager(), particles->GetVertexArrayManager());
    // This fixture does not derive from ParticleTest, so the header tag is put in front of the
    // text here instead of by its WriteText.
    WriteTestFile("a.ptc", std::string("#!TXT#PARTICLE#\r\n") + kEmitter);
    CBasicParticle* a = particles->GetParticle("a.ptc", false, false);
    ASSERT_NE(nullptr, a);
    a->AdvanceTime(50);
    EXPECT_EQ(3, static_cast<CParticle*>(a)->LiveCount);
    CMemUsageList list;
    desktop_->GetMemUsage(list);
    EXPECT_NE(nullptr, list.Find("ParticleManager"));
    // Has to come before the window is removed, or the manager would report the object as never
    // released.
    EXPECT_TRUE(particles->Release(a));
    // Drops what start-up may have reported, so that the count below covers the removal of the
    // window alone.
    capture.Clear();
    app_->RemoveWindow(desktop_);
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

}  // namespace
}  // namespace particles_test
