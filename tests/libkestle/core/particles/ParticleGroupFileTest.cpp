// The PARTICLEGR block, the copy of a group, and the run-time state blocks of emitters and
// groups.

#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

using models_test::Contains;

// Particle files are written as text, loaded through the particle manager and compared with what
// comes out again: the parsed entries, the bytes saved back, a duplicate, and the run-time state
// blocks. SetUp puts an emitter file and a group file on disk, and the group names the emitter, so
// both must exist before a group is loaded. Loaded members are registered with the manager beside
// their group, which is why many tests end by checking that its counts are back at 0. State tests
// save from one object and load into another that was read from the same file, since a block has
// to fit the emitter's particle count.
const char* const kMember = "PARTICLE \"\" NUM_OF_PARTICLES 4 END_TIME_MS 1000 LIFE_TIME 600 "
                            "START_VELOCITY 7 0 0 0 20 END_OF_PARTICLE";

// One entry of each kind. The first names a file and has a matrix whose fourth number, 5, is the x
// translation; it ends up in element 12 of the loaded matrix. The second holds its emitter inline,
// with an identity matrix and a BOUNDBOX that lists the three maxima before the three minima.
const char* const kGroup =
    "PARTICLEGR \"\" MAXIMAL_STEP 30\n"
    "PARTICLE_GROUP NAME \"m.ptc\" TRANSF_MATRIX 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 START_TIME 200 "
    "END_OF_PARTICLE_GROUP\n"
    "PARTICLE_GROUP PARTICLE \"\" NUM_OF_PARTICLES 2 END_TIME_MS 500 BOUNDBOX 1 1 100 -1 -1 -1 END_OF_PARTICLE "
    "TRANSF_MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 END_OF_PARTICLE_GROUP\n"
    "END_OF_PARTICLEGR\n";

class ParticleGroupFileTest : public ParticleTest {
protected:
    // The group file gets the PARTICLEGR header tag, because the tag decides which reader the
    // manager uses. The member is stored under the very name that kGroup refers to.
    void SetUp() override {
        ParticleTest::SetUp();
        WriteText("m.ptc", kMember);
        WriteText("g.ptc", kGroup, "PARTICLEGR");
    }
};

TEST_F(ParticleGroupFileTest, ReadsMembersByNameAndInline) {
    CParticleGr* g = LoadGroup("g.ptc");
    ASSERT_NE(nullptr, g);
    // A load result of 0 means the file was parsed to its end without an error; refused files give
    // -1 but still deliver an object.
    EXPECT_EQ(0, g->GetLoadResult());
    EXPECT_EQ(30, g->GetMaxStep());
    ASSERT_EQ(2u, g->GetChildren().size());
    const SParticleGroupEntry& named = g->GetChildren()[0];
    const SParticleGroupEntry& inlined = g->GetChildren()[1];
    EXPECT_STREQ("m.ptc", named.Child->GetFileName());
    EXPECT_FALSE(named.Child->IsEmbedded());
    EXPECT_TRUE(inlined.Child->IsEmbedded());
    EXPECT_EQ(200, named.StartTime);
    ASSERT_NE(nullptr, named.Child->GetWorldTransform());
    EXPECT_EQ(5.f, named.Child->GetWorldTransform()->m[12]);
    // The group itself and its two members, the inline one included, are registered as separate
    // exclusive objects: 1 + 2 = 3.
    EXPECT_EQ(3u, particles_->GetExclusiveCount());
    float box[6];
    // The box holds maxima in elements 0 to 2 and minima in 3 to 5, merged over the members. For x
    // the named member gives 10 + 5 = 15 against 1 from the inline one; for the smallest z, -10
    // beats -1.
    g->GetBoundingBox(box);
    EXPECT_EQ(100.f, box[2]);   // the inline member's box
    EXPECT_EQ(15.f, box[0]);    // the named member's box moved by 5
    EXPECT_EQ(-10.f, box[5]);   // the constructor's box
    Release(g);
    // Releasing the group also gives up its members, so one Release takes the count from 3 to 0.
    EXPECT_EQ(0u, particles_->GetExclusiveCount());
}

TEST_F(ParticleGroupFileTest, WritesTheSameBytesAfterReadingBack) {
    CParticleGr* g = LoadGroup("g.ptc");
    ASSERT_NE(nullptr, g);
    // Text and binary take separate paths through the writer and the reader, so the round trip is
    // made once in each form.
    for (bool binary : {false, true}) {
        const std::string written = SaveParticle(g, binary);
        WriteTestFile("again.ptc", written);
        CParticleGr* back = LoadGroup("again.ptc");
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(0, back->GetLoadResult());
        // Comparing bytes after a second save catches a value that is lost or altered in either
        // direction without naming every field.
        EXPECT_EQ(written, SaveParticle(back, binary));
        Release(back);
    }
    const std::string text = SaveParticle(g, false);
    // A find result of 0 means the text starts with this string, so the header tag, the order of
    // the keywords and the indentation are fixed here as well.
    EXPECT_EQ(0u, text.find("#!TXT#PARTICLEGR#\r\nPARTICLEGR \"\"\r\nMAXIMAL_STEP 30\r\nPARTICLE_GROUP\r\n"
                            "  NAME \"m.ptc\"\r\n  TRANSF_MATRIX\r\n"));
    EXPECT_TRUE(Contains(text, "  PARTICLE \"\"\r\n"));
    // The identity matrix of the inline member is not written.
    EXPECT_EQ(text.find("TRANSF_MATRIX"), text.rfind("TRANSF_MATRIX"));
    Release(g);
}

// Two kinds of cycle: self.ptc names itself, while a.ptc comes back to itself by way of b.ptc.
// Without the refusal, loading either would recurse without end.
TEST_F(ParticleGroupFileTest, GroupThatNamesItselfIsRefused) {
    WriteText("self.ptc", "PARTICLEGR \"\" PARTICLE_GROUP NAME \"self.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    WriteText("a.ptc", "PARTICLEGR \"\" PARTICLE_GROUP NAME \"b.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    WriteText("b.ptc", "PARTICLEGR \"\" PARTICLE_GROUP NAME \"a.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    for (const char* name : {"self.ptc", "a.ptc"}) {
        // Messages gather across loads, so they are cleared to keep the second name from passing
        // on the reports of the first.
        console_.messages.clear();
        CBasicParticle* g = particles_->GetParticle(name, true, false);
        ASSERT_NE(nullptr, g);
        // Directly refused; through b.ptc it is b.ptc that cannot have its member (and is
        // delivered as read, as any member that fails to parse).
        if (std::strcmp(name, "self.ptc") == 0) {
            EXPECT_EQ(-1, g->GetLoadResult());
        }
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "includes itself")) << MessagesOf(MT_LOAD_ERROR);
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "not found!"));
        Release(g);
    }
    // The objects built on the way into the cycle must be gone too, not just the outermost group.
    EXPECT_EQ(0u, particles_->GetExclusiveCount());
}

// Each body breaks one rule of the group syntax, and several stop right after the offending
// keyword because the error comes before their end is reached. The expected message quotes the
// keyword the reader had in hand: an entry with no member is noticed at END_OF_PARTICLE_GROUP, so
// that word is the one reported.
TEST_F(ParticleGroupFileTest, EntryWithoutAMemberOrWithTwoIsRefusedWithoutALeak) {
    struct SCase {
        const char* body;
        const char* message;
    };
    const SCase kCases[] = {
        {"PARTICLEGR \"\" PARTICLE_GROUP START_TIME 5 END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
         "no member in particle group \"END_OF_PARTICLE_GROUP\""},
        {"PARTICLEGR \"\" PARTICLE_GROUP NAME \"m.ptc\" NAME \"m.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
         "second member in particle group"},
        {"PARTICLEGR \"\" PARTICLE_GROUP NAME \"m.ptc\" PARTICLE \"\" END_OF_PARTICLE END_OF_PARTICLE_GROUP "
         "END_OF_PARTICLEGR",
         "second member in particle group \"PARTICLE\""},
        {"PARTICLEGR \"\" PARTICLE_GROUP NAME \"m.ptc\" MAXIMAL_STEP 3", "unknown keyword in particle group \"MAXIMAL_STEP\""},
        {"PARTICLEGR \"\" START_TIME 3", "unknown keyword in particle (group) \"START_TIME\""},
        {"PARTICLE \"\"", "incorrect opening keyword in particle group \"PARTICLE\""},
        {"PARTICLEGR \"\" PARTICLE_GROUP NAME \"none.ptc\" END_OF_PARTICLE_GROUP", "particle none.ptc not found!"},
    };
    for (const SCase& c : kCases) {
        console_.messages.clear();
        WriteText("bad.ptc", c.body, "PARTICLEGR");
        CBasicParticle* g = particles_->GetParticle("bad.ptc", true, false);
        // A refused file still yields an object that the caller holds, so it has to be released
        // like a good one.
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(-1, g->GetLoadResult()) << c.body;
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << c.body << "\n" << MessagesOf(MT_LOAD_ERROR);
        Release(g);
        // In the cases with a second member, m.ptc is already loaded when the error occurs. A
        // count of 0 shows that this first member went away with the refused group.
        EXPECT_EQ(0u, particles_->GetExclusiveCount()) << c.body;
    }
}

// The outer group holds a group and an emitter, so the copy has to pick the right type for each
// member. A copy that treated every member as an emitter would fail the kind check on entry 0.
TEST_F(ParticleGroupFileTest, CopyMakesNewMembersAndKeepsGroupMembersGroups) {
    WriteText("outer.ptc",
              "PARTICLEGR \"\" PARTICLE_GROUP NAME \"g.ptc\" START_TIME 7 END_OF_PARTICLE_GROUP "
              "PARTICLE_GROUP NAME \"m.ptc\" END_OF_PARTICLE_GROUP END_OF_PARTICLEGR",
              "PARTICLEGR");
    CParticleGr* outer = LoadGroup("outer.ptc", false);
    ASSERT_NE(nullptr, outer);
    // A time that the file does not contain, so finding 123 in the copy shows that run-time values
    // are copied and the file is not simply read again.
    outer->SetTime(123);
    CBasicParticle* copy = particles_->Duplicate(outer, true);
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(MK_particleGroup, copy->GetKind());
    // The cast relies on the kind asserted just before; the manager hands back the base type.
    auto* group = static_cast<CParticleGr*>(copy);
    EXPECT_EQ(123, group->GetTime());
    ASSERT_EQ(2u, group->GetChildren().size());
    EXPECT_EQ(MK_particleGroup, group->GetChildren()[0].Child->GetKind());
    EXPECT_EQ(7, group->GetChildren()[0].StartTime);
    // Different pointers mean the copy owns its members, so advancing or releasing one group
    // leaves the other's alone.
    EXPECT_NE(outer->GetChildren()[1].Child, group->GetChildren()[1].Child);
    EXPECT_EQ(SaveParticle(outer, false), SaveParticle(group, false));
    Release(copy);
    Release(outer);
    // The sum covers both registers, so it does not matter in which of them the original, the copy
    // and their members were kept.
    EXPECT_EQ(0u, particles_->GetExclusiveCount() + particles_->GetSharedCount());
}

// A member is loaded anew for every group that names it. Sharing one object would let the groups
// overwrite each other's transforms and times.
TEST_F(ParticleGroupFileTest, TwoGroupsNamingOneFileHoldSeparateMembers) {
    CParticleGr* a = LoadGroup("g.ptc");
    CParticleGr* b = LoadGroup("g.ptc");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a->GetChildren()[0].Child, b->GetChildren()[0].Child);
    Release(a);
    Release(b);
}

// ---- Run-time state -------------------------------------------------------------------------

TEST_F(ParticleGroupFileTest, EmitterStateIsSavedAndRestored) {
    // m.ptc creates 4 particles, which is the NPARTICLES value expected after 250 ms.
    CParticle* p = LoadEmitter("m.ptc");
    ASSERT_NE(nullptr, p);
    p->AdvanceTime(250);
    // Two particles get values that differ from a fresh particle's, so that the block must really
    // carry them and the second emitter cannot match by chance.
    p->Particles[1].Contact = true;
    p->Particles[2].ModelNum = 3;
    const std::string saved = Save(false, "STATE", [p](SaveStream& s) { p->SaveCurrent(s); });
    EXPECT_TRUE(Contains(saved, "PARTICLE_CURRENT\r\n  TIME 250\r\n  NPARTICLES 4\r\n  PARTICLE 0\r\n"));
    // Nothing has set a duration on this emitter, and the keyword is then left out.
    EXPECT_FALSE(Contains(saved, "DURATION_TIME"));

    CParticle* q = LoadEmitter("m.ptc");
    ASSERT_NE(nullptr, q);
    WriteTestFile("state.txt", saved);
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "state.txt"));
    ASSERT_EQ(0, q->LoadCurrent(*in));
    EXPECT_EQ(250, q->Time);
    EXPECT_EQ(4, q->LiveCount);
    EXPECT_TRUE(q->Particles[1].Contact);
    EXPECT_EQ(3, q->Particles[2].ModelNum);
    EXPECT_EQ(p->Particles[3].Matrix.m[12], q->Particles[3].Matrix.m[12]);
    // Saving the restored emitter must give the same text, which covers the fields not compared
    // one by one above.
    EXPECT_EQ(saved, Save(false, "STATE", [q](SaveStream& s) { q->SaveCurrent(s); }));
    const std::string binary = Save(true, "STATE", [p](SaveStream& s) { p->SaveCurrent(s); });
    WriteTestFile("state.bin", binary);
    std::unique_ptr<LoadStream> bin(OpenLoadStream(nullptr, "state.bin"));
    // The binary block is loaded over the state already in q, then saved as text, so both forms
    // are held to the same reference string.
    ASSERT_EQ(0, q->LoadCurrent(*bin));
    EXPECT_EQ(saved, Save(false, "STATE", [q](SaveStream& s) { q->SaveCurrent(s); }));
    Release(p);
    Release(q);
}

TEST_F(ParticleGroupFileTest, ParticleWithResetValuesIsWrittenShort) {
    CParticle p(models_.get(), particles_.get());
    // The emitter is a local object that no manager handed out, so its usage count is set to 0 by
    // hand instead of by a Release.
    p.SetUsage(0);
    // The count has to be set before AllocateParticles, which sizes the particle arrays from it.
    p.NumOfParticles = 1;
    p.AllocateParticles();
    p.Step(1, true);
    // With the age equal to the emitter's time, the expected block has no age line; the matrix is
    // the one value still written.
    p.Particles[0].Age = p.Time;
    const std::string saved = Save(false, "STATE", [&p](SaveStream& s) { p.SaveCurrent(s); });
    EXPECT_TRUE(Contains(saved, "  PARTICLE 0\r\n    MATRIX 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n  END_OF_PARTICLE\r\n"))
        << saved;
}

// The emitter has 4 particles, so a count of 4 is accepted and 5 is refused. Indices run from 0 to
// NPARTICLES - 1: with 2 particles, both 2 and -1 lie outside.
TEST_F(ParticleGroupFileTest, StateErrorsAreRefused) {
    CParticle* p = LoadEmitter("m.ptc");
    ASSERT_NE(nullptr, p);
    struct SCase {
        const char* text;
        int result;
        // Null where the case checks the return value and no particular report.
        const char* report;
    };
    const SCase kCases[] = {
        {"PARTICLE_CURRENT NPARTICLES 4 DURATION_TIME 0 END_OF_PARTICLE_CURRENT", 0, nullptr},
        {"PARTICLE_CURRENT NPARTICLES 5", -1, "nparticles > n_create_particles"},
        {"PARTICLE_CURRENT NPARTICLES 2 PARTICLE 2", -1, "i < 0 || i >= nparticles"},
        {"PARTICLE_CURRENT NPARTICLES 2 PARTICLE -1", -1, "i < 0 || i >= nparticles"},
        {"PARTICLE_CURRENT BOGUS", -1, nullptr},
        {"TIME 3", -1, nullptr},
    };
    for (const SCase& c : kCases) {
        // The count below must be exactly 1, so reports of earlier cases are dropped first.
        capture_.Clear();
        std::unique_ptr<LoadStream> in(CreateLoadStreamFromString(c.text));
        EXPECT_EQ(c.result, p->LoadCurrent(*in)) << c.text;
        if (c.report != nullptr) {
            EXPECT_EQ(1, kestle_test::CountRls(capture_, c.report)) << c.text;
        }
    }
    std::unique_ptr<LoadStream> in(CreateLoadStreamFromString("PARTICLE_CURRENT NPARTICLES 9"));
    EXPECT_EQ(-1, p->LoadCurrent(*in));
    // A count of 9 is refused, and the emitter is left with no live particles instead of a number
    // beyond its arrays.
    EXPECT_EQ(0, p->LiveCount);  // the refused count
    Release(p);
}

TEST_F(ParticleGroupFileTest, ColourOfAnEmitterWithoutColoursIsRefused) {
    CParticle p(models_.get(), particles_.get());
    p.SetUsage(0);
    // The count of 2 still lets NPARTICLES 2 and index 1 pass, so the load gets as far as COLOR
    // and fails there, not at the earlier range checks.
    p.NumOfParticles = 2;  // never allocated: no colour buffer
    std::unique_ptr<LoadStream> in(
        CreateLoadStreamFromString("PARTICLE_CURRENT NPARTICLES 2 PARTICLE 1 COLOR 1 0 0 1 END_OF_PARTICLE"));
    EXPECT_EQ(-1, p.LoadCurrent(*in));
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "COLOR of a particle without colors"));
    EXPECT_TRUE(p.ColorBuffer.empty());
}

TEST_F(ParticleGroupFileTest, GroupStateHoldsOneBlockPerMember) {
    CParticleGr* g = LoadGroup("g.ptc");
    ASSERT_NE(nullptr, g);
    // Replaces the MAXIMAL_STEP of 30 read from the file before the group is advanced by 300 in
    // one call.
    g->SetMaxStep(0);
    g->AdvanceTime(300);
    const std::string saved = Save(false, "STATE", [g](SaveStream& s) { g->SaveCurrent(s); });
    // The group's own time comes first, followed directly by the block of its first member.
    EXPECT_EQ(0u, saved.find("#!TXT#STATE#\r\nPARTICLEGR_CURRENT\r\nTIME 300\r\nPARTICLE_CURRENT\r\n"));
    CParticleGr* h = LoadGroup("g.ptc");
    WriteTestFile("state.txt", saved);
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "state.txt"));
    ASSERT_EQ(0, h->LoadCurrent(*in));
    EXPECT_EQ(300, h->GetTime());
    EXPECT_EQ(saved, Save(false, "STATE", [h](SaveStream& s) { h->SaveCurrent(s); }));
    // One member block only: the keyword after it is not the group's end.
    const size_t second = saved.find("PARTICLE_CURRENT", saved.find("END_OF_PARTICLE_CURRENT"));
    const std::string shortened = saved.substr(0, second) + "END_OF_PARTICLEGR_CURRENT\r\n";
    WriteTestFile("short.txt", shortened);
    std::unique_ptr<LoadStream> cut(OpenLoadStream(nullptr, "short.txt"));
    EXPECT_EQ(-1, h->LoadCurrent(*cut));
    Release(g);
    Release(h);
}

}  // namespace
}  // namespace particles_test
