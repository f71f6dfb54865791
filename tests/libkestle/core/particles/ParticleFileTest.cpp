// The PARTICLE block: reading, writing in both forms, the reader's resets and errors.

#include <cmath>
#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/particles/ParticleTestSupport.h"

namespace particles_test {
namespace {

using models_test::Contains;

// An emitter with something in every list and a non-default value in most fields.
const char* const kFullBody =
    "PARTICLE \"fire\"\n"
    "EXT_NAMES PNAME \"WIND\" PNAME \"EXTCOL\" END_OF_EXT_NAMES\n"
    "MAXIMAL_STEP 40\n"
    "END_TIME_MS 2000 START_TIME_MS 100 START_TIME_DELTA 50\n"
    "NUM_OF_PARTICLES 12 START_CREATION 0.1 END_CREATION 0.5\n"
    "CYCLE FALSE RESPAWN TRUE CANT_SLOW_DOWN TRUE CONTACT_COEF 0.8\n"
    "HOME_INTENSITY 0.5 DAMPING 0.25 ANGULAR_DAMPING 0.125 DRIFT 3 CLIP 1\n"
    "LIFE_TIME 700 LIFE_SIGMA 20 MASS 2 MASS_SIGMA 0.5 BLEND_TYPE 1\n"
    "BILLBOARD_ANGLE 0.5 BILLBOARD_SIGMA 0.25\n"
    "SHAPE 3 RADIUS 4 LENGTH 9 GRAVITY TRUE\n"
    "START_POSITION 5 1 2 3 0 0 1 1 2\n"
    "START_VELOCITY 1 0 0 0 10 20 30\n"
    "START_ANGVELOCITY 7 0 0 0 1.5\n"
    "BOUNDBOX 50 60 70 -50 -60 -70\n"
    "ATTRACTOR START_TIME 0.1 END_TIME 0.9 START_POS 1 2 3 END_POS 5 6 7 START_INTENSITY 10 "
    "END_INTENSITY 20 END_OF_ATTRACTOR\n"
    "FORCE START_TIME 0 END_TIME 0.5 START_VECTOR 0 0 1 END_VECTOR 0 0 3 END_OF_FORCE\n"
    "COLOR START_TIME 0 END_TIME 1 MIN_START_COLORA 1 0.5 0.25 1 MIN_END_COLORA 0 0 0 0 END_OF_COLOR\n"
    "COLOR START_TIME 0.5 END_TIME 1 MIN_START_COLORA 1 1 1 1 MIN_END_COLORA 1 1 1 0.5 "
    "MAX_START_COLORA 0 1 0 1 MAX_END_COLORA 0 0 1 1 END_OF_COLOR\n"
    "SIZE START_TIME 0 END_TIME 1 MIN_START_SIZE 1 MIN_END_SIZE 4 END_OF_SIZE\n"
    "SIZE START_TIME 0 END_TIME 0.5 MIN_START_SIZE 1 MIN_END_SIZE 2 MAX_START_SIZE 3 MAX_END_SIZE 5 END_OF_SIZE\n"
    "COLPLANE NORMAL 0 2 0 DISTANCE -3 FRICTION 0.25 RESILIENCE 0.5 CUTOFF 2 END_OF_COLPLANE\n"
    "COLSPHERE POSITION 1 1 1 RADIUS 3 FRICTION 0.5 RESILIENCE 0.75 CUTOFF 1.5 END_OF_COLSPHERE\n"
    "END_OF_PARTICLE\n";

// Most tests here write a small text file, load it through the particle manager, then check the
// fields or the text that SaveParticle gives back. Some fields are held in another form than the
// file's, so expected values often differ from the numbers in the input.
class ParticleFileTest : public ParticleTest {};

TEST_F(ParticleFileTest, NewEmitterHasTheDefaults) {
    CParticle p(models_.get(), particles_.get());
    float box[6];
    p.GetBoundingBox(box);
    // The box is held with its maximum corner first and its minimum corner second, the same order
    // as BOUNDBOX in the file.
    const float expected[6] = {10, 10, 10, -10, -10, -10};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], box[i]);
    EXPECT_EQ(MK_particleSystem, p.GetKind());
    EXPECT_EQ(1.f, p.Mass);
    EXPECT_EQ(1.f, p.ContactCoef);
    EXPECT_EQ(1.f, p.BoxSize[0]);
    EXPECT_EQ(1.f, p.Radius);
    EXPECT_EQ(1.f, p.Length);
    EXPECT_EQ(-1, p.DurationTime);
    EXPECT_EQ(PDK_point, p.StartPositionKind);
    EXPECT_EQ(PDK_point, p.StartVelocityKind);
    EXPECT_EQ(PDK_point, p.StartAngVelocityKind);
    EXPECT_TRUE(p.Billboards);
    EXPECT_TRUE(p.IsEmitting());
    // This emitter is a local and is not handed to Release, so its usage count is set to zero by
    // hand before it is destroyed.
    p.SetUsage(0);
}

TEST_F(ParticleFileTest, ReadsEveryKeywordIntoItsField) {
    WriteText("fire.ptc", kFullBody);
    CParticle* p = LoadEmitter("fire.ptc");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->GetLoadResult());
    EXPECT_EQ(40, p->GetMaxStep());
    EXPECT_EQ(2000, p->EndTimeMs);
    EXPECT_EQ(50, p->StartTimeDelta);
    EXPECT_EQ(12, p->NumOfParticles);
    // Loading also sizes the particle storage: Capacity follows NUM_OF_PARTICLES.
    EXPECT_EQ(12, p->Capacity);
    EXPECT_FALSE(p->Cycle);
    EXPECT_TRUE(p->Respawn);
    // No keyword sets this flag; it comes from the name EXTCOL in the EXT_NAMES list.
    EXPECT_TRUE(p->ExtCollision);
    EXPECT_EQ(PSH_cylinder, p->Shape);
    // The first number after the keyword is the kind, and it decides how many values follow: kind
    // 1 takes six here, kind 7 takes four, and the start position's kind 5 takes eight.
    EXPECT_EQ(PDK_box, p->StartVelocityKind);
    EXPECT_EQ(30.f, p->StartVelocity.P[5]);
    EXPECT_EQ(PDK_bell, p->StartAngVelocityKind);
    EXPECT_EQ(1.5f, p->StartAngVelocity.P[3]);
    ASSERT_EQ(1u, p->Attractors.size());
    EXPECT_FLOAT_EQ(5.f, p->Attractors[0].PosRate[0]);  // (5 - 1) / 0.8
    // Rates are the change divided by the key's time span: (20 - 10) / (0.9 - 0.1) = 12.5.
    EXPECT_FLOAT_EQ(12.5f, p->Attractors[0].IntensityRate);
    ASSERT_EQ(2u, p->ColorKeys.size());
    EXPECT_TRUE(p->ColorAnimated);
    // The second colour and size blocks give maximum values that differ from the minimum ones,
    // which is what makes both random.
    EXPECT_TRUE(p->ColorRandom);
    EXPECT_TRUE(p->SizeRandom);
    ASSERT_EQ(1u, p->ColPlanes.size());
    EXPECT_EQ(2.f, p->ColPlanes[0].Normal[1]);  // as read, not normalised
    // Friction is held as the share that remains, 1 - 0.25 = 0.75.
    EXPECT_EQ(0.75f, p->ColPlanes[0].Friction);
    // Distances used for comparison are held squared: the cutoff 2 becomes 4, and the sphere's
    // radius 3 below becomes 9.
    EXPECT_EQ(4.f, p->ColPlanes[0].Cutoff);
    ASSERT_EQ(1u, p->ColSpheres.size());
    EXPECT_EQ(9.f, p->ColSpheres[0].Radius);
    ASSERT_EQ(2u, p->ExtNames.size());
    EXPECT_STREQ("WIND", p->ExtNames[0].data());
    float box[6];
    p->GetBoundingBox(box);
    EXPECT_EQ(-70.f, box[5]);
    EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_OK), "ParticleManager: PARTICLE \"fire.ptc\""));
    Release(p);
}

TEST_F(ParticleFileTest, WritesTheSameBytesAfterReadingBack) {
    WriteText("fire.ptc", kFullBody);
    CParticle* first = LoadEmitter("fire.ptc");
    ASSERT_NE(nullptr, first);
    for (bool binary : {false, true}) {
        const std::string written = SaveParticle(first, binary);
        WriteTestFile("again.ptc", written);
        CParticle* back = LoadEmitter("again.ptc");
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(0, back->GetLoadResult());
        // The writer has to undo the changed forms. A cutoff of 2 is held as 4; if it were written
        // as 4 it would read back as 16, and the two outputs would differ.
        EXPECT_EQ(written, SaveParticle(back, binary)) << binary;
        // Either form reads back to the same text.
        EXPECT_EQ(SaveParticle(first, false), SaveParticle(back, false));
        Release(back);
    }
    const std::string text = SaveParticle(first, false);
    // A find result of zero means the text starts this way. The name "fire" from the input is not
    // kept; an empty one is written.
    EXPECT_EQ(0u, text.find("#!TXT#PARTICLE#\r\nPARTICLE \"\"\r\nEXT_NAMES\r\n  PNAME \"WIND\"\r\n"));
    // Conditional keywords: MAXIMAL_STEP after CLIP, the shape's words, no ALWAYS_RECOMPUTE_BBOX.
    EXPECT_TRUE(Contains(text, "CLIP 1\r\nMAXIMAL_STEP 40\r\nLIFE_TIME 700\r\n"));
    EXPECT_TRUE(Contains(text, "SHAPE 3\r\nRADIUS 4\r\nLENGTH 9\r\nGRAVITY TRUE\r\n"));
    EXPECT_TRUE(Contains(text, "START_POSITION 5 1 2 3 0 0 1 1 2\r\n"));
    EXPECT_TRUE(Contains(text, "  END_POS 5 6 7\r\n"));
    const std::string binary = SaveParticle(first, true);
    // The binary form ends its strings with a zero byte: 16 bytes of header, 9 of keyword and 1
    // for the empty name make 26. memcmp is needed because a string comparison would stop at the
    // first zero.
    EXPECT_EQ(0, std::memcmp(binary.data(), "#!BIN#PARTICLE#\0PARTICLE\0\0", 26));
    Release(first);
}

TEST_F(ParticleFileTest, ResetFieldsTakeTheReadersValuesAndKeptFieldsStay) {
    WriteText("a.ptc", "PARTICLE \"\" NUM_OF_PARTICLES 5 CYCLE FALSE RESPAWN FALSE LIFE_TIME 9 MASS 3 "
                       "ALWAYS_RECOMPUTE_BBOX TRUE END_OF_PARTICLE");
    WriteText("b.ptc", "PARTICLE \"\" END_OF_PARTICLE");
    CParticle* p = LoadEmitter("a.ptc");
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->AlwaysRecomputeBBox);
    std::unique_ptr<LoadStream> in(OpenLoadStream(nullptr, "b.ptc"));
    // The second file is read into the same emitter, so whatever it does not mention shows either
    // the reader's reset value or what the first file left behind.
    ASSERT_EQ(0, p->LoadFromStream(*in));
    EXPECT_EQ(0, p->NumOfParticles);
    EXPECT_TRUE(p->Cycle);
    // The reset value is TRUE for both CYCLE and RESPAWN, although the first file set them to
    // FALSE.
    EXPECT_TRUE(p->Respawn);
    EXPECT_EQ(0, p->LifeTime);
    EXPECT_EQ(3.f, p->Mass);  // kept
    // The keyword is written only when the flag is set, so its absence shows that the second read
    // cleared it.
    EXPECT_FALSE(Contains(SaveParticle(p, false), "ALWAYS_RECOMPUTE_BBOX"));
    Release(p);
}

TEST_F(ParticleFileTest, KeyWithEqualTimesGetsFiniteRatesAndWritesNoNan) {
    WriteText("a.ptc",
              "PARTICLE \"\" ATTRACTOR START_TIME 0.5 END_TIME 0.5 START_POS 1 1 1 END_POS 2 2 2 END_OF_ATTRACTOR "
              "FORCE START_TIME 1 END_TIME 1 END_VECTOR 1 1 1 END_OF_FORCE "
              "COLOR START_TIME 0.2 END_TIME 0.2 MIN_END_COLORA 0 0 0 0 END_OF_COLOR "
              "SIZE START_TIME 0 END_TIME 0 MIN_END_SIZE 5 MAX_END_SIZE 6 END_OF_SIZE END_OF_PARTICLE");
    CParticle* p = LoadEmitter("a.ptc");
    ASSERT_NE(nullptr, p);
    // The time span is 0.5 - 0.5 = 0, and dividing the change of 1 by it would give infinity. A
    // key without a span gets the rate zero instead, and the same holds for forces, colours and
    // sizes.
    EXPECT_EQ(0.f, p->Attractors[0].PosRate[0]);
    EXPECT_EQ(0.f, p->Forces[0].VectorRate[2]);
    EXPECT_EQ(0.f, p->ColorKeys[0].MinAlphaRate);
    EXPECT_EQ(0.f, p->SizeKeys[0].MaxRate);
    // The end values must be finite in the output too, since a nan or inf written here would have
    // to be read back as a number.
    const std::string text = SaveParticle(p, false);
    EXPECT_FALSE(Contains(text, "nan")) << text;
    EXPECT_FALSE(Contains(text, "inf")) << text;
    WriteTestFile("b.ptc", text);
    CParticle* back = LoadEmitter("b.ptc");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(text, SaveParticle(back, false));
    Release(back);
    Release(p);
}

TEST_F(ParticleFileTest, ExtNamesAreCutToSevenCharacters) {
    WriteText("a.ptc", "PARTICLE \"\" EXT_NAMES PNAME \"EXTCOLX\" PNAME \"LONGFORCENAME\" END_OF_EXT_NAMES "
                       "END_OF_PARTICLE");
    WriteText("b.ptc", "PARTICLE \"\" EXT_NAMES PNAME \"EXTCOL\" END_OF_EXT_NAMES END_OF_PARTICLE");
    CParticle* a = LoadEmitter("a.ptc");
    CParticle* b = LoadEmitter("b.ptc");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // EXTCOLX is exactly seven characters and so is kept whole. The flag needs the full name
    // EXTCOL; a name that merely begins with it does not count.
    EXPECT_FALSE(a->ExtCollision);
    // The 13 characters of LONGFORCENAME are cut to the first seven, and the stored text still
    // ends with a terminator.
    EXPECT_STREQ("LONGFOR", a->ExtNames[1].data());
    EXPECT_TRUE(b->ExtCollision);
    Release(a);
    Release(b);
}

TEST_F(ParticleFileTest, NamesAreAsLongAsTheInputMakesThem) {
    // The name is 1504 characters long, so a fixed buffer of 1024 anywhere between reading and
    // writing would cut it and fail the comparison below.
    const std::string longName = std::string(1500, 'm') + ".mdl";
    WriteText("a.ptc", "PARTICLE \"\" PART_MODELS PNAME \"" + longName + "\" END_OF_PART_MODELS END_OF_PARTICLE");
    CParticle* p = LoadEmitter("a.ptc");
    ASSERT_NE(nullptr, p);
    // A part model that cannot be loaded is not a format error: the result stays 0 and the
    // requested name is kept for writing.
    EXPECT_EQ(0, p->GetLoadResult());
    EXPECT_TRUE(Contains(SaveParticle(p, false), "PNAME \"" + longName + "\""));
    Release(p);
}

TEST_F(ParticleFileTest, ShapeOutsideTheKnownOnesWritesNoShapeWords) {
    WriteText("a.ptc", "PARTICLE \"\" SHAPE 7 RADIUS 5 END_OF_PARTICLE");
    CParticle* p = LoadEmitter("a.ptc");
    ASSERT_NE(nullptr, p);
    const std::string text = SaveParticle(p, false);
    // Reading accepts the number 7, but the writer picks the words by shape and has none for it.
    // The radius of 5 is therefore lost when the emitter is saved.
    EXPECT_FALSE(Contains(text, "SHAPE"));
    EXPECT_FALSE(Contains(text, "RADIUS"));
    Release(p);
}

TEST_F(ParticleFileTest, FormatErrorsNameTheTokenAndFailTheLoad) {
    struct SCase {
        const char* body;
        const char* message;
    };
    // Many of the bad tokens are valid keywords in some other block, which shows that each block
    // accepts only its own. The two particle counts lie below and above the accepted range. In the
    // last case the input ends before END_OF_PARTICLE, and the reader reports the empty token it
    // gets there.
    const SCase kCases[] = {
        {"PARTICLEGR \"\"", "incorrect opening keyword in particle \"PARTICLEGR\""},
        {"PARTICLE \"\" PNAME", "unknown keyword in particle \"PNAME\""},
        {"PARTICLE \"\" END_OF_FORCE", "unknown keyword in particle \"END_OF_FORCE\""},
        {"PARTICLE \"\" PART_MODELS CYCLE", "unknown keyword in particle models \"CYCLE\""},
        {"PARTICLE \"\" PART_TEXTURES X", "unknown keyword in particle textures \"X\""},
        {"PARTICLE \"\" EXT_NAMES END_OF_PARTICLE", "unknown keyword in particle ext names \"END_OF_PARTICLE\""},
        {"PARTICLE \"\" ATTRACTOR START_VECTOR", "unknown keyword in particle attractor \"START_VECTOR\""},
        {"PARTICLE \"\" FORCE START_POS", "unknown keyword in particle force \"START_POS\""},
        {"PARTICLE \"\" COLOR MIN_START_SIZE", "unknown keyword in particle color \"MIN_START_SIZE\""},
        {"PARTICLE \"\" SIZE NORMAL", "unknown keyword in particle size \"NORMAL\""},
        {"PARTICLE \"\" COLPLANE POSITION", "unknown keyword in particle collision plane \"POSITION\""},
        {"PARTICLE \"\" COLSPHERE NORMAL", "unknown keyword in particle collision sphere \"NORMAL\""},
        {"PARTICLE \"\" NUM_OF_PARTICLES -1", "invalid number of particles in particle \"-1\""},
        {"PARTICLE \"\" NUM_OF_PARTICLES 2000000000", "invalid number of particles in particle \"2000000000\""},
        {"PARTICLE \"\" CYCLE TRUE", "unknown keyword in particle \"\""},
    };
    for (const SCase& c : kCases) {
        // Messages pile up in the console, so they are cleared to keep an earlier case's error
        // from satisfying this one.
        console_.messages.clear();
        WriteText("bad.ptc", c.body);
        CBasicParticle* p = particles_->GetParticle("bad.ptc", true, false);
        // A failed parse still returns an emitter, marked with load result -1, so a caller has to
        // check the result and must release the object as usual.
        ASSERT_NE(nullptr, p) << c.body;
        EXPECT_EQ(-1, p->GetLoadResult()) << c.body;
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), c.message)) << c.body << "\n" << MessagesOf(MT_LOAD_ERROR);
        // Two errors are expected for each case: the parser's own, naming the token, and the
        // manager's, naming the file.
        EXPECT_TRUE(Contains(MessagesOf(MT_LOAD_ERROR), "ParticleManager: parse error PARTICLE \"bad.ptc\""));
        Release(p);
    }
}

TEST_F(ParticleFileTest, EmptyBlocksAddRecordsWithTheirDefaults) {
    WriteText("a.ptc", "PARTICLE \"\" COLOR END_OF_COLOR ATTRACTOR START_POS 4 0 0 END_OF_ATTRACTOR "
                       "COLPLANE END_OF_COLPLANE END_OF_PARTICLE");
    CParticle* p = LoadEmitter("a.ptc");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1u, p->ColorKeys.size());
    EXPECT_EQ(1.f, p->ColorKeys[0].MinStartAlpha);
    EXPECT_EQ(1.f, p->ColorKeys[0].EndTime);
    // One key whose start and end colours are equal never changes anything, so the emitter is not
    // colour animated.
    EXPECT_FALSE(p->ColorAnimated);
    // No END_POS: the attractor moves to the origin.
    EXPECT_EQ(-4.f, p->Attractors[0].PosRate[0]);
    // This is the held form, so an omitted FRICTION acts like 0 in the file: 1 - 0 = 1.
    EXPECT_EQ(1.f, p->ColPlanes[0].Friction);
    EXPECT_EQ(0.f, p->ColPlanes[0].Normal[2]);
    Release(p);
}

TEST_F(ParticleFileTest, RecordSettersFollowTheirRules) {
    CParticle p(models_.get(), particles_.get());
    const float white[3] = {1, 1, 1};
    const float red[3] = {1, 0, 0};
    p.AddColorKey(white, white, 1.f, 1.f, 0.f, 1.f);
    EXPECT_FALSE(p.ColorAnimated);
    p.AddColorKey(white, white, 1.f, 1.f, 0.f, 1.f);
    // A second key is enough to turn animation on, even though it is identical to the first.
    EXPECT_TRUE(p.ColorAnimated);
    p.SetColorKey(5, red, red, red, red, 1, 1, 1, 1, 0, 1);  // outside the list: nothing
    p.SetColorKey(-2, red, red, red, red, 1, 1, 1, 1, 0, 1);
    // Indices past the end and below zero are both ignored; the setter neither grows the list nor
    // changes its length.
    EXPECT_EQ(2u, p.ColorKeys.size());
    const float normal[3] = {0, 0, 2};
    p.AddColPlane(normal, 1.f, 0.25f, 0.5f, 3.f);
    // Unlike the file reader, which keeps a normal of length 2 as it is, this setter normalises:
    // (0, 0, 2) becomes (0, 0, 1). Friction and cutoff are converted just as in reading, to 1 -
    // 0.25 and 3 * 3.
    EXPECT_EQ(1.f, p.ColPlanes[0].Normal[2]);
    EXPECT_EQ(0.75f, p.ColPlanes[0].Friction);
    EXPECT_EQ(9.f, p.ColPlanes[0].Cutoff);
    // A plane without a normal keeps a zero normal, never a NaN one.
    const float none[3] = {0, 0, 0};
    // Dividing a zero vector by its length would be 0 / 0, so the setter must leave it unscaled.
    p.AddColPlane(none, 1.f, 0.f, 1.f, 0.f);
    for (float n : p.ColPlanes[1].Normal) EXPECT_EQ(0.f, n);
    p.SetUsage(0);
}

}  // namespace
}  // namespace particles_test
