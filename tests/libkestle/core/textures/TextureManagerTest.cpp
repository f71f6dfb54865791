/*
 * Exercises the texture manager's bookkeeping: when two requests share a record, how users are
 * counted, how GL slots and list places are handed out, and what is reported on misuse. A request
 * is matched by name without regard to letter case and by its parameters, mipmap flag and
 * mutability; failing that, the file a name leads to is compared. A match raises the record's
 * usage, and a release lowers it. Tests read the outcome from record fields, console messages,
 * collected reports and two running counters of compares and file lookups, which they use as
 * differences.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"

namespace {

using texture_test::Bytes;

// Gives each test a fresh manager and writes the small image files the requests need. File names
// are relative, so they land in the folder the base fixture works in.
class TextureManagerTest : public texture_test::ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // The base fixture is set up first so that what the manager prints and reports is already
        // being collected. The second argument would force textures mutable, and the 0 given to
        // Init is the highest anisotropy, which leaves the default at 1.
        manager_ = std::make_unique<CTextureManager>(false, false, 1);
        manager_->Init(nullptr, 0);
    }
    void TearDown() override {
        // The destructor reports textures that still have users, so it runs while the base fixture
        // is still in place. After a test that has reset the manager itself, this does nothing.
        manager_.reset();
        ImageTest::TearDown();
    }
    void WriteTga(const std::string& name, int width = 4, int height = 4) {
        texture_test::STgaSpec spec;
        spec.width = width;
        spec.height = height;
        Write(name, MakeTga(spec, texture_test::Ramp(size_t(width * height * 4))));
    }
    // A 4 x 4 image compressed as DXT1 (one block).
    void WriteDxt1(const std::string& name) {
        texture_test::SDdsSpec spec;
        spec.pfFlags = 0x4;
        spec.fourCC = texture_test::FourCC("DXT1");
        Write(name, MakeDds(spec, Bytes(8, 0x11)));
    }
    // Starts from the manager's defaults and changes the two values that tests vary. Filter 5
    // needs mipmaps, while 1 is plain linear, so requests without mipmaps usually pass 1.
    STexParams Params(int minFilter = 5, int uWrap = 0) const {
        STexParams p = manager_->GetDefaultTexParams();
        p.min_filter = minFilter;
        p.u_wrap = uWrap;
        return p;
    }
    // Fixes the remaining arguments, so two calls can differ in name, parameters, mipmaps and
    // mutability alone, the things a match depends on.
    int Add(const char* name, const STexParams& params, bool mipmaps = true, int mutability = TEX_MUTABLE) {
        return manager_->AddTexture(name, mutability, mipmaps, 0, &params, false, false, false);
    }
    // The messages of type msgType that begin with text.
    int CountPrinted(int msgType, const std::string& text) const {
        int count = 0;
        // Comparing just the first text.size() characters lets "Adding texture:" count the loads
        // of whatever file.
        for (const config_test::SMessage& m : console_.messages)
            if (m.type == msgType && m.text.compare(0, text.size(), text) == 0) ++count;
        return count;
    }

    // Held by pointer so that a test can destroy the manager early and look at what its destructor
    // printed.
    std::unique_ptr<CTextureManager> manager_;
};

TEST_F(TextureManagerTest, DefaultsAfterConstructionAndInit) {
    const STexParams& p = manager_->GetDefaultTexParams();
    EXPECT_EQ(5, p.min_filter);
    EXPECT_EQ(1, p.mag_filter);
    EXPECT_EQ(0, p.u_wrap + p.v_wrap + p.w_wrap);
    EXPECT_EQ(1, p.aniso);
    EXPECT_TRUE(manager_->GetDefaultMipmaps());
    EXPECT_EQ(TEX_IMMUTABLE, manager_->GetDefaultMutability());
    EXPECT_EQ(1024, manager_->GetListSize());

    // A second manager with forced mutability and a highest anisotropy of 8, which Init also takes
    // as the default.
    CTextureManager forced(false, true, 1);
    forced.Init(nullptr, 8);
    EXPECT_TRUE(Printed(MT_WARNING, "WARNING - force_texs_mutable ON!\n"));
    EXPECT_EQ(8, forced.GetMaxAnisotropy());
    EXPECT_EQ(8, forced.GetDefaultTexParams().aniso);
}

TEST_F(TextureManagerTest, EqualRequestsShareOneRecordWhateverTheCase) {
    WriteTga("Wall.tga");
    const int first = Add("Wall.tga", Params());
    ASSERT_GE(first, 0) << Messages();
    EXPECT_TRUE(Printed(MT_LOAD_OK, "Adding texture: Wall.tga\n"));
    EXPECT_EQ(first, Add("wall.TGA", Params()));
    // The message repeats the spelling of this request, while the record keeps the name it was
    // registered under.
    EXPECT_TRUE(Printed(MT_LOAD_OK, "Reuseing texture: wall.TGA\n"));
    EXPECT_EQ(2, manager_->GetRecord(first)->usage);

    // A different wrap mode is enough to part two requests for one file, and so is the mutability
    // or the mipmap flag in the checks that follow.
    const int other = Add("wall.tga", Params(5, 1));
    EXPECT_GE(other, 0);
    EXPECT_NE(first, other);
    EXPECT_NE(other, Add("wall.tga", Params(), true, TEX_IMMUTABLE));
    EXPECT_NE(first, Add("wall.tga", Params(), false));
}

// Every spelling that finds one file (letter case, "./", "sub/..", a hard link, a symbolic
// link) is a user of the one texture of that file: the file is loaded once, and the texture
// keeps the first spelling as its name. A spelling the names of the textures do not find is
// looked for in the file system once, however often it is asked for.
TEST_F(TextureManagerTest, EverySpellingThatFindsOneFileSharesItsTexture) {
    WriteTga("Hull.tga");
    std::filesystem::create_directory("sub");
    std::filesystem::create_hard_link("Hull.tga", "hard.tga");
    std::filesystem::create_symlink("Hull.tga", "soft.tga");
    // Three are the first name in another case (found by the name); the others are five
    // names, each in one or two cases.
    const char* const kSpellings[] = {"Hull.tga",        "hull.TGA",        "./Hull.tga", "./hull.tga", "HULL.TGA",
                                      "sub/../Hull.tga", "SUB/../hull.tga", "hard.tga",   "soft.tga",   "./soft.tga"};
    constexpr int kRounds = 40;
    // The counter runs on across managers and tests, so only its growth from here means anything.
    const long long lookups = TextureFileLookups();
    const int id = Add("Hull.tga", Params());
    ASSERT_GE(id, 0) << Messages();
    // Repeating the whole list shows that a spelling resolved once is remembered: later rounds
    // must cost no further file lookup.
    for (int round = 0; round < kRounds; ++round)
        for (const char* spelling : kSpellings) ASSERT_EQ(id, Add(spelling, Params())) << spelling << Messages();
    EXPECT_EQ(1, CountPrinted(MT_LOAD_OK, "Adding texture:")) << Messages();
    EXPECT_TRUE(Printed(MT_LOAD_OK, "Reuseing texture: sub/../Hull.tga\n"));
    // The first Add and 40 rounds of 10 spellings make 401 users.
    EXPECT_EQ(1 + kRounds * 10, manager_->GetRecord(id)->usage);
    EXPECT_STREQ("Hull.tga", manager_->GetTextureName(id));
    // The five new names are "./Hull.tga", "sub/../Hull.tga", "hard.tga", "soft.tga" and
    // "./soft.tga". Their second spellings differ in case alone and cost no lookup of their own.
    EXPECT_EQ(1 + 5, TextureFileLookups() - lookups) << "the first load, then each name no texture has";
    CMemUsageList list;
    manager_->GetMemUsage(list);
    // One image object shows that no spelling loaded a second copy that was then kept.
    EXPECT_EQ(1, list.Find("RawImageBase")->objectCount);

    // What the equality compares besides the name still parts two requests of one file.
    const int wrapped = Add("./hull.tga", Params(5, 1));
    EXPECT_GE(wrapped, 0);
    EXPECT_NE(id, wrapped);
    const int immutable = Add("hard.tga", Params(), true, TEX_IMMUTABLE);
    EXPECT_GE(immutable, 0);
    EXPECT_NE(id, immutable);
    EXPECT_NE(wrapped, immutable);
    // The first load, the one with another wrap mode and the immutable one.
    EXPECT_EQ(3, CountPrinted(MT_LOAD_OK, "Adding texture:"));
    // A name that another reader would read reads the file as that reader does (a TGA file
    // named ".dds" does not load); a name that finds no file fails as it always did.
    std::filesystem::create_symlink("Hull.tga", "linked.dds");
    EXPECT_EQ(-1, Add("linked.dds", Params()));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Can't load file: \"linked.dds\"\n"));
    EXPECT_EQ(-1, Add("./missing.tga", Params()));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Can't load file: \"./missing.tga\"\n"));

    // Its users are counted whatever spelling came: the last release deletes it, and the next
    // spelling loads the file again, under its own name.
    for (int i = 0; i < kRounds * 10; ++i) ASSERT_EQ(0, manager_->ReleaseTexture(id, true));
    // The 401st release. The 400 before it had to leave the record alive, although each of them
    // allowed deletion.
    EXPECT_EQ(0, manager_->ReleaseTexture(id, true));
    EXPECT_EQ(nullptr, manager_->GetRecord(id));
    // Cleared so that the count below sees the new load alone.
    console_.messages.clear();
    const int again = Add("./soft.tga", Params());
    ASSERT_GE(again, 0);
    EXPECT_STREQ("./soft.tga", manager_->GetTextureName(again));
    EXPECT_EQ(1, CountPrinted(MT_LOAD_OK, "Adding texture:"));
    EXPECT_EQ(again, Add("sub/../Hull.tga", Params()));
    EXPECT_EQ(again, Add("soft.tga", Params()));
    EXPECT_EQ(3, manager_->GetRecord(again)->usage);
    // The texture loaded last has three users and the other two have one each, so this leaves
    // nothing registered.
    for (const int texture : {again, again, again, wrapped, immutable}) manager_->ReleaseTexture(texture, true);
    console_.messages.clear();
}

// Finding the equal texture costs a compare or so a texture, however many are registered:
// registering n distinct textures and asking for each again (in another case) compares about
// n records, not n * n / 2.
TEST_F(TextureManagerTest, FindingAnEqualTextureDoesNotPassOverEveryTexture) {
    const STexParams params = Params(1);
    // Registers count textures, asks for each once more and answers the compares spent per
    // texture. It uses a manager of its own, so the ids begin at 0 and must equal i.
    auto comparesPerTexture = [&](int count) {
        CTextureManager manager(false, false, 1);
        manager.Init(nullptr, 0);
        const long long before = TextureRecordCompareWork();
        char name[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "tex%i", i);
            EXPECT_EQ(i, manager.CreateDynamicTexture(name, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
        }
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "TEX%i", i);
            // The upper-case name has to find the record made in the first loop, which the usage
            // of 2 confirms.
            EXPECT_EQ(i, manager.CreateDynamicTexture(name, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
            EXPECT_EQ(2, manager.GetRecord(i)->usage);
        }
        // Taken before the clean-up below, so the work of releasing is not counted.
        const double perTexture = double(TextureRecordCompareWork() - before) / count;
        // Each texture has two users: the first release takes one away and the second, which
        // allows deletion, removes the record.
        for (int i = 0; i < count; ++i) {
            manager.ReleaseTexture(i, false);
            manager.ReleaseTexture(i, true);
        }
        return perTexture;
    };
    const double small = comparesPerTexture(500);
    const double large = comparesPerTexture(4000);
    // Finding a record again takes at least one compare, so a smaller figure would mean that the
    // counter is not counting.
    EXPECT_GE(small, 1.0);
    // Passing over the whole list would make the cost per texture grow about eightfold from 500 to
    // 4000. The factor of 1.5 leaves room for chance collisions but not for that.
    EXPECT_LE(large, small * 1.5) << "500 textures: " << small << " compares each, 4000: " << large;
    console_.messages.clear();
}

// Where two registered records are equal (a compressed image turns a mutable request
// immutable), the first registered one is found; once it is deleted, the other.
TEST_F(TextureManagerTest, TheFirstRegisteredEqualTextureIsFoundAndDeletedOnesAreNot) {
    WriteDxt1("c.dds");
    const int first = Add("c.dds", Params(1), false, TEX_MUTABLE);
    // The first record was asked for as mutable but is kept as immutable. A second mutable request
    // therefore does not match it and registers a record equal to it.
    const int second = Add("C.DDS", Params(1), false, TEX_MUTABLE);
    ASSERT_GE(first, 0) << Messages();
    ASSERT_GT(second, first);
    EXPECT_EQ(first, Add("c.DDS", Params(1), false, TEX_IMMUTABLE));
    EXPECT_EQ(2, manager_->GetRecord(first)->usage);
    EXPECT_EQ(1, manager_->GetRecord(second)->usage);

    // Two users hold the first record by now. The first release leaves one, and the second deletes
    // the record, after which a search must move on to the other.
    EXPECT_EQ(0, manager_->ReleaseTexture(first, false));
    EXPECT_EQ(0, manager_->ReleaseTexture(first, true));
    ASSERT_EQ(nullptr, manager_->GetRecord(first));
    EXPECT_EQ(second, Add("c.dds", Params(1), false, TEX_IMMUTABLE));
    EXPECT_EQ(2, manager_->GetRecord(second)->usage);

    // A deleted record's slot taken by another texture of the same key is that texture.
    EXPECT_EQ(0, manager_->ReleaseTexture(second, false));
    EXPECT_EQ(0, manager_->ReleaseTexture(second, true));
    ASSERT_EQ(nullptr, manager_->GetRecord(second));
    // A usage of 1 shows a fresh record. Had the deleted one still been found through its old key,
    // the request would have counted as a reuse.
    const int again = Add("c.dds", Params(1), false, TEX_IMMUTABLE);
    ASSERT_GE(again, 0);
    EXPECT_EQ(1, manager_->GetRecord(again)->usage);
    EXPECT_EQ(again, Add("C.dds", Params(1), false, TEX_IMMUTABLE));
    EXPECT_EQ(2, manager_->GetRecord(again)->usage);
}

// Records of one name and parameters that differ in their mutability are not passed over:
// mutable requests of a compressed image, each made immutable and registered anew, and
// immutable requests that find the first of them, compare a record at most each, and their
// releases forget them in a step each, however many there are.
TEST_F(TextureManagerTest, RecordsOfOneNameOfAnotherMutabilityAreNotPassedOver) {
    WriteDxt1("c.dds");
    constexpr int kCount = 600;
    std::vector<int> ids;
    const long long before = TextureRecordCompareWork();
    for (int i = 0; i < kCount; ++i) {
        // Each mutable request registers another immutable record, so this ends with 600 records
        // that are all equal.
        ids.push_back(Add("c.dds", Params(1), false, TEX_MUTABLE));
        ASSERT_GE(ids.back(), 0) << Messages();
        EXPECT_EQ(TEX_IMMUTABLE, manager_->GetRecord(ids.back())->mutability);
    }
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(ids[0], Add("C.DDS", Params(1), false, TEX_IMMUTABLE));
    // The 1200 requests may cost 600 compares: none for a mutable request and one for an immutable
    // one. Passing over the equal records would cost about 600 * 600 / 2 in the first loop alone.
    EXPECT_LE(TextureRecordCompareWork() - before, kCount) << "compares";
    const long long released = TextureRecordCompareWork();
    // The first record has gathered 601 users, and this brings it back to one, like the rest.
    for (int i = 0; i < kCount; ++i) manager_->ReleaseTexture(ids[0], false);
    // Deletes from the newest to the oldest. Looking for each record from the start of a chain
    // would step over all the older ones, 600 * 599 / 2 = 179700 steps in all, far past the limit
    // below.
    for (int i = kCount; i-- > 0;) EXPECT_EQ(0, manager_->ReleaseTexture(ids[size_t(i)], true));
    EXPECT_LE(TextureRecordCompareWork() - released, kCount) << "forgotten";
    console_.messages.clear();
}

TEST_F(TextureManagerTest, MipmapFilterWithoutMipmapsBecomesLinear) {
    WriteTga("a.tga");
    const int id = Add("a.tga", Params(5), false);
    ASSERT_GE(id, 0);
    // The replaced filter is what the record stores, so a request that asks for filter 1 outright
    // matches it.
    EXPECT_EQ(1, manager_->GetRecord(id)->texParams.min_filter);
    EXPECT_EQ(id, Add("a.tga", Params(1), false));
}

TEST_F(TextureManagerTest, ChoosesTheImageByItsExtension) {
    // An upper-case extension must choose the TGA reader too.
    WriteTga("upper.TGA");
    EXPECT_GE(manager_->AddTextureWithDefaults("upper.TGA"), 0) << Messages();
    // The file exists, so the refusal comes from its extension and not from a failed open. The
    // missing ".dds" below is the opposite case, a known extension without a file, and has
    // messages of its own.
    Write("picture.png", Bytes(64, 0));
    EXPECT_EQ(-1, manager_->AddTextureWithDefaults("picture.png"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Unsupported format: \"picture.png\"\n"));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "unsupported format"));
    EXPECT_EQ(-1, manager_->AddTextureWithDefaults("noextension"));

    EXPECT_EQ(-1, manager_->AddTextureWithDefaults("missing.dds"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Can't load file: \"missing.dds\"\n"));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "file not found missing.dds"));
}

TEST_F(TextureManagerTest, CompressedImagesAreAlwaysImmutable) {
    WriteDxt1("c.dds");
    const int id = Add("c.dds", Params(1), false, TEX_MUTABLE);
    ASSERT_GE(id, 0) << Messages();
    EXPECT_EQ(TEX_IMMUTABLE, manager_->GetRecord(id)->mutability);
    EXPECT_FALSE(manager_->SetTextureModified(id));
    // Repeating a mutable request for a compressed image never matches, since the stored record is
    // immutable; it loads the file again under a new id.
    const int again = Add("c.dds", Params(1), false, TEX_MUTABLE);
    EXPECT_GE(again, 0);
    EXPECT_NE(id, again);
}

// The search goes on from the slot handed out last instead of starting at the lowest free one.
// After slots 0 to 9, freeing 2 still gives 10 next, and 2 comes back once the search has run to
// the end and wrapped round.
TEST_F(TextureManagerTest, GlNamesAreHandedOutNextFit) {
    int slots[10];
    for (int& slot : slots) slot = manager_->AllocTextureSlot();
    EXPECT_EQ(9, slots[9]);
    manager_->FreeTextureSlot(2);
    EXPECT_EQ(10, manager_->AllocTextureSlot());
    for (int i = 11; i < CTextureManager::kMaxTextures; ++i) ASSERT_EQ(i, manager_->AllocTextureSlot());
    EXPECT_EQ(2, manager_->AllocTextureSlot());
    // With all slots taken the answer is -1, and a single freed slot is found wherever it lies.
    EXPECT_EQ(-1, manager_->AllocTextureSlot());
    manager_->FreeTextureSlot(7);
    EXPECT_EQ(7, manager_->AllocTextureSlot());
}

TEST_F(TextureManagerTest, UnnamedDynamicTextureGetsItsAddressAsName) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture(nullptr, 64, 64, 0, GL_RGBA8, TEX_MUTABLE, true, &params, false);
    ASSERT_GE(id, 0);
    const STextureRecord* record = manager_->GetRecord(id);
    // The name is a star followed by the address in lower-case hex digits without a "0x". Two live
    // unnamed textures thus have different names and are not taken for the same one.
    EXPECT_EQ('*', record->name[0]);
    EXPECT_GT(std::strlen(record->name), 1u);
    EXPECT_EQ(std::strspn(record->name + 1, "0123456789abcdef"), std::strlen(record->name + 1));
    EXPECT_EQ(2, record->kind);
    CRawImage* image = manager_->GetTextureImage(id);
    EXPECT_EQ(GLenum(GL_BGRA), image->GetFormat());
    EXPECT_EQ(4, image->GetComponents());
    EXPECT_EQ(32, record->bitsPerPixel);
    // 64 * 64 * 4 bytes. A mutable texture keeps its pixels in memory, and they start out as
    // zeros.
    ASSERT_EQ(16384, image->GetDataSize());
    ASSERT_NE(nullptr, image->GetImageData());
    for (int i = 0; i < 16384; ++i) ASSERT_EQ(0, image->GetImageData()[i]);
    EXPECT_TRUE(manager_->SetTextureModified(id));

    // An immutable one has an image that describes it but holds no pixels, so there is nothing to
    // modify and SetTextureModified answers false.
    const int immutable = manager_->CreateDynamicTexture(nullptr, 64, 64, 0, GL_RGBA8, TEX_IMMUTABLE, true, &params, false);
    EXPECT_EQ(nullptr, manager_->GetTextureImage(immutable)->GetImageData());
    EXPECT_FALSE(manager_->SetTextureModified(immutable));
}

TEST_F(TextureManagerTest, NamedDynamicTexturesAreSharedAndChecked) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture("video", 8, 8, 0, GL_RGB8, TEX_MUTABLE, true, &params, false);
    EXPECT_EQ(id, manager_->CreateDynamicTexture("VIDEO", 8, 8, 0, GL_RGB8, TEX_MUTABLE, true, &params, false));
    EXPECT_TRUE(Printed(MT_LOAD_OK, "Reusing (dyn.) texture: VIDEO\n"));
    EXPECT_TRUE(Printed(MT_LOAD_OK, "Creating (dyn.) texture: video [8x8]\n"));
    // The extension in a dynamic texture's name is checked as well, although no file is read.
    EXPECT_EQ(-1, manager_->CreateDynamicTexture("x.png", 8, 8, 0, GL_RGB8, TEX_MUTABLE, true, &params, false));
    EXPECT_EQ(1, reports_.CountFatal("unsupported format"));
    // GL_RGB16 has no entry in the format table, where it yields 0 components, so no image can be
    // made for it.
    EXPECT_EQ(-1, manager_->CreateDynamicTexture("odd", 8, 8, 0, GL_RGB16, TEX_MUTABLE, true, &params, false));
    // A float16 texture has to be immutable. The mutable request brings one report, and its result
    // is left unchecked here.
    manager_->CreateDynamicTexture("half", 8, 8, 0, GL_RGBA_FLOAT16_ATI, TEX_MUTABLE, false, &params, false);
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "float16 textury musi byt immutable!\n"));
}

TEST_F(TextureManagerTest, FormatTable) {
    struct SCase {
        GLenum internalFormat;
        bool bgr;
        GLenum format, type;
        int components, bytesPerPixel;
        bool packed;
    };
    // Bytes per pixel means different things here: for DXT5 the 16 is the size of a 4 x 4 block,
    // for GL_RGB_FLOAT16_ATI the 6 is three 2-byte halves although the type says GL_FLOAT.
    // GL_RGB16 stands for an unknown format and gives zeros.
    const SCase cases[] = {
        {GL_RGBA4, true, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 4, 2, true},
        {GL_RGB5_A1, false, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 4, 2, true},
        {GL_LUMINANCE4_ALPHA4, false, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 1, true},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false, GL_RGBA, GL_UNSIGNED_BYTE, 4, 16, false},
        {GL_RGB_FLOAT16_ATI, false, GL_RGB, GL_FLOAT, 3, 6, true},
        {GL_DEPTH_COMPONENT24_ARB, false, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1, 3, false},
        {GL_RGB16, false, 0, GL_UNSIGNED_BYTE, 0, 0, false},
    };
    for (const SCase& c : cases) {
        // The outputs start with values that no case expects, so one that GetFormatInfo leaves
        // unset fails its check.
        GLenum format = 1, type = 1;
        int components = -1, bytesPerPixel = -1;
        bool packed = !c.packed;
        CTextureManager::GetFormatInfo(c.internalFormat, c.bgr, &format, &type, &components, &bytesPerPixel, &packed);
        EXPECT_EQ(c.format, format) << c.internalFormat;
        EXPECT_EQ(c.type, type) << c.internalFormat;
        EXPECT_EQ(c.components, components) << c.internalFormat;
        EXPECT_EQ(c.bytesPerPixel, bytesPerPixel) << c.internalFormat;
        EXPECT_EQ(c.packed, packed) << c.internalFormat;
    }
}

TEST_F(TextureManagerTest, ReleaseKeepsOrDeletesAndReportsMisuse) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture("kept", 4, 4, 0, GL_ALPHA8, TEX_MUTABLE, false, &params, false);
    const int slot = manager_->GetRecord(id)->glSlot;
    EXPECT_TRUE(manager_->IsSlotTaken(slot));
    // Without permission to delete, the record stays registered with usage 0 and can be found
    // again or cleared away later.
    EXPECT_EQ(0, manager_->ReleaseTexture(id, false));
    EXPECT_EQ(0, manager_->GetRecord(id)->usage);
    manager_->PrintRamResidentTextures();
    EXPECT_TRUE(Printed(MT_INFO, "fname:kept size:16 dont_scale unreged usage:0\n"));
    // A release at usage 0 is refused and reported, and the count does not go below 0.
    EXPECT_EQ(-1, manager_->ReleaseTexture(id, false));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "Texture " + std::to_string(id) + " has already usage 0!\n"));
    // Removes the records nobody uses and gives back their GL slots. The id is dead from here on,
    // so releasing it brings a different report than usage 0 did.
    manager_->DeleteUnusedTextures();
    EXPECT_EQ(nullptr, manager_->GetRecord(id));
    EXPECT_FALSE(manager_->IsSlotTaken(slot));
    EXPECT_EQ(-1, manager_->ReleaseTexture(id, true));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "Texture " + std::to_string(id) + " doesn't exist!\n"));

    const int now = manager_->CreateDynamicTexture("now", 4, 4, 0, GL_ALPHA8, TEX_MUTABLE, false, &params, false);
    // When deletion is allowed, the last release removes the record at once.
    EXPECT_EQ(0, manager_->ReleaseTexture(now, true));
    EXPECT_EQ(nullptr, manager_->GetRecord(now));
}

TEST_F(TextureManagerTest, ListGrowsToItsLimitAndThenStops) {
    const STexParams params = Params(1);
    // Unnamed textures never match each other, so each call takes a new place. The list is exactly
    // full after this loop and must not have grown yet.
    for (int i = 0; i < CTextureManager::kInitialListSize; ++i)
        ASSERT_GE(manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false), 0);
    EXPECT_FALSE(Printed(MT_DEBUG, "Resiznul se texlist!\n"));
    EXPECT_EQ(1024, manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
    // The list grows by half, 1024 + 512. Further growth is cut off at its limit of 4096.
    EXPECT_EQ(1536, manager_->GetListSize());
    EXPECT_TRUE(Printed(MT_DEBUG, "Resiznul se texlist!\n"));
    for (int i = 1025; i < CTextureManager::kMaxTextures; ++i)
        ASSERT_GE(manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false), 0);
    EXPECT_EQ(4096, manager_->GetListSize());
    console_.messages.clear();
    // The full list is refused with one fatal report and a listing of the registered textures, so
    // it can be seen what fills it.
    EXPECT_EQ(-1, manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
    EXPECT_EQ(1, reports_.CountFatal("too many textures!"));
    EXPECT_TRUE(Printed(MT_INFO, "ram resident texs:\n"));
    EXPECT_TRUE(Printed(MT_INFO, "not ram resident texs:\n"));
    EXPECT_TRUE(Printed(MT_INFO, "textures resident:"));
    // Each texture more is refused without showing the full list again.
    console_.messages.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(-1, manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
    EXPECT_EQ(1, reports_.CountFatal("too many textures!"));
    EXPECT_FALSE(Printed(MT_INFO, "ram resident texs:\n"));

    // A texture at usage 0 makes room; the list found full again is shown again.
    EXPECT_EQ(0, manager_->ReleaseTexture(17, false));
    EXPECT_EQ(17, manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
    EXPECT_EQ(-1, manager_->CreateDynamicTexture(nullptr, 1, 1, 0, GL_ALPHA8, TEX_IMMUTABLE, false, &params, false));
    EXPECT_EQ(2, reports_.CountFatal("too many textures!"));
    EXPECT_TRUE(Printed(MT_INFO, "ram resident texs:\n"));
    // Each record still has a single user, so one release that allows deletion empties the list.
    for (int id = 0; id < CTextureManager::kMaxTextures; ++id) manager_->ReleaseTexture(id, true);
}

TEST_F(TextureManagerTest, DestructionReportsTexturesStillRegistered) {
    const STexParams params = Params(1);
    manager_->CreateDynamicTexture("left", 4, 4, 0, GL_ALPHA8, TEX_MUTABLE, false, &params, false);
    const int unused = manager_->CreateDynamicTexture("unused", 4, 4, 0, GL_ALPHA8, TEX_MUTABLE, false, &params, false);
    // Still registered, but without users, so the destructor must pass over it in silence.
    manager_->ReleaseTexture(unused, false);
    // Destroyed here because the checks below read what the destructor prints.
    manager_.reset();
    EXPECT_TRUE(Printed(MT_ERROR, "non-dealocated tex:\"left\"\n"));
    EXPECT_FALSE(Printed(MT_ERROR, "unused"));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "some texs are still used!\n"));
}

TEST_F(TextureManagerTest, MemoryUsageAndLists) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture("m", 4, 4, 0, GL_RGBA8, TEX_MUTABLE, false, &params, false);
    manager_->CreateDynamicTexture("i", 4, 4, 0, GL_RGBA8, TEX_IMMUTABLE, false, &params, false);
    CMemUsageList list;
    manager_->GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("TextureManager"));
    // Both textures have an image object, but just the mutable one holds pixels: 4 * 4 * 4 = 64
    // bytes.
    EXPECT_EQ(2, list.Find("RawImageBase")->objectCount);
    EXPECT_EQ(64, list.Find("RawImageAlloc")->byteCount);
    manager_->PrintNotRamResidentTextures();
    // The size comes from the image's dimensions and is listed although no pixels are held in
    // memory.
    EXPECT_TRUE(Printed(MT_INFO, "fname:i size:64 dont_scale unreged usage:1\n"));
    EXPECT_TRUE(Printed(MT_INFO, "total not ram resident texs size:64\n"));
    EXPECT_STREQ("m", manager_->GetTextureName(id));
    manager_->ReleaseTexture(id, true);
    // The second texture was registered right after the first in an empty manager, so its id is
    // the next one.
    manager_->ReleaseTexture(id + 1, true);
}

}  // namespace

namespace {

// An application that refuses paths leaving the current folder.
class CStrictApp : public CBasicApp {
public:
    CStrictApp() : CBasicApp(nullptr, "") {}
    // Looks for ".." anywhere in the path, so a name such as "a..b" is refused as well.
    bool IsValidPath(const char* path) override { return std::strstr(path, "..") == nullptr; }
};

// Without an application that objects, absolute paths and paths with folders are opened as they
// are. Once one exists, its IsValidPath decides first.
TEST_F(TextureManagerTest, PathsAreOpenedAsGivenWhenTheApplicationAccepts) {
    WriteTga("here.tga");
    const std::string absolute = root_.string() + "/here.tga";
    const int byAbsolutePath = manager_->AddTextureWithDefaults(absolute.c_str());
    EXPECT_GE(byAbsolutePath, 0) << Messages();
    std::filesystem::create_directory("sub");
    WriteTga("sub/inner.tga");
    // A backslash is taken as a folder separator, so this finds "sub/inner.tga".
    EXPECT_GE(manager_->AddTextureWithDefaults("sub\\inner.tga"), 0) << Messages();

    // Being constructed is enough: the test never hands the application to the manager, which
    // still asks it from here on.
    CStrictApp app;
    // The path leads to an existing file, so the failure comes from the application's refusal, and
    // the message names an invalid path instead of a file that cannot be loaded.
    EXPECT_EQ(-1, manager_->AddTextureWithDefaults("sub/../here.tga"));
    EXPECT_TRUE(Printed(MT_LOAD_ERROR, "Invalid path: \"sub/../here.tga\"\n"));
    EXPECT_GE(manager_->AddTextureWithDefaults("here.tga"), 0);
}

}  // namespace
