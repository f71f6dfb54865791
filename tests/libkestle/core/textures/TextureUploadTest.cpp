// Uploads checked on a real OpenGL context (Mesa's software renderer).

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/core/textures/TextureTestSupport.h"
#include "libkestle/ReportHelpers.h"
#include "support/GlTestContext.h"

namespace {

using texture_test::Bytes;
using texture_test::MakeDds;
using texture_test::MakeTga;
using texture_test::Ramp;
using texture_test::SDdsSpec;
using texture_test::STgaSpec;

// Runs the texture manager against a live GL context and checks its work by asking GL itself for
// sizes, parameters and pixels. A test typically writes a small TGA or DDS file, or creates a
// dynamic texture, then calls PrepareTexture to upload and bind it, and reads the result back
// through the helpers here. These helpers query whatever is bound to the target, so PrepareTexture
// has to come before them. Each test starts with its own context and manager, so GL names and
// reports do not carry over.
class TextureUploadTest : public texture_test::ImageTest {
protected:
    // The context must exist before the manager, because Init takes the extensions of that
    // context.
    void SetUp() override {
        ImageTest::SetUp();
        gl_ = std::make_unique<test_support::GlTestContext>(16, 16);
        // A failed assertion returns from SetUp before a manager is made. GoogleTest then skips
        // the test body but still runs TearDown, where resetting the empty manager_ does nothing.
        ASSERT_TRUE(gl_->IsValid()) << gl_->Error();
        MakeManager(false);
    }
    // Undoes SetUp in reverse: the manager goes while its GL context still exists, and the console
    // and temporary directory go last.
    void TearDown() override {
        manager_.reset();
        gl_.reset();
        ImageTest::TearDown();
    }
    // Replaces the manager of SetUp when a test needs other settings. The new manager is
    // constructed before the assignment destroys the old one, and Init runs after both. With no
    // extensions given, those of the context are used.
    void MakeManager(bool forceMutable, CGLExtensions* extensions = nullptr) {
        manager_ = std::make_unique<CTextureManager>(false, forceMutable, 1);
        manager_->Init(extensions != nullptr ? extensions : &gl_->Extensions(), 0);
    }
    // Starts from the defaults of the current manager, so a test that calls MakeManager should do
    // so first. The tests use 5 for trilinear filtering over mipmaps and 1 where there is a single
    // level.
    STexParams Params(int minFilter = 1) const {
        STexParams p = manager_->GetDefaultTexParams();
        p.min_filter = minFilter;
        return p;
    }
    // Slots count from 0 while GL reserves texture name 0, so slot 0 has name 1. The id must still
    // have a record, so take the name before the last release.
    GLuint NameOf(int id) const { return GLuint(manager_->GetRecord(id)->glSlot + 1); }
    static int LevelParameter(GLenum target, int level, GLenum what) {
        // A GL query that fails leaves its output alone, so the -1 stays and matches no expected
        // value.
        GLint value = -1;
        glGetTexLevelParameteriv(target, level, what, &value);
        return value;
    }
    static int Parameter(GLenum target, GLenum what) {
        GLint value = -1;
        glGetTexParameteriv(target, what, &value);
        return value;
    }
    // Level pixels as GL holds them, read back tightly packed.
    static Bytes Pixels(GLenum target, int level, GLenum format, int bytes) {
        // The filler 0xCD makes bytes that GL did not write stand out in a comparison. The size
        // must cover the whole level, since glGetTexImage is not told how long the buffer is.
        Bytes out(size_t(bytes), 0xCD);
        // The default pack alignment of 4 would pad rows: three BGR texels take 9 bytes, but the
        // next row would start at byte 12 and the read would run past a tightly sized buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // Declared before manager_ so that it is destroyed after it, even without TearDown.
    std::unique_ptr<test_support::GlTestContext> gl_;
    std::unique_ptr<CTextureManager> manager_;
};

TEST_F(TextureUploadTest, MipmappedTgaUploadsEveryLevel) {
    STgaSpec spec;
    spec.width = 256;
    spec.height = 64;
    Bytes pixels(256 * 64 * 4);
    // A row is 1024 bytes, which is no multiple of 251, so each row starts 20 values further on
    // than the one before (modulo 251). Swapped or shifted rows would therefore show in the
    // comparison.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i % 251);
    Write("wall.tga", MakeTga(spec, pixels));
    const STexParams params = Params(5);
    const int id = manager_->AddTexture("wall.tga", TEX_IMMUTABLE, true, 0, &params, false, false, false);
    ASSERT_GE(id, 0) << Messages();
    ASSERT_EQ(0, manager_->PrepareTexture(id));
    // PrepareTexture must also leave the texture bound, under the name that follows from its slot.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLint(NameOf(id)), bound);
    // A width of 256 reaches 1 at level 8, which makes nine levels. The height is already 1 at
    // level 6, and 64 >> 7 would be 0, hence the lower bound of 1.
    for (int level = 0; level <= 8; ++level) {
        EXPECT_EQ(std::max(1, 256 >> level), LevelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH)) << level;
        EXPECT_EQ(std::max(1, 64 >> level), LevelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT)) << level;
    }
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(pixels, Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 256 * 64 * 4));
    EXPECT_EQ(nullptr, manager_->GetTextureImage(id)->GetImageData());  // immutable
    // Level 0 alone takes 256 * 64 * 4 = 65536 bytes, so a larger size shows that the smaller
    // levels are counted too.
    EXPECT_LT(65536, manager_->GetTextureImage(id)->GetDataSize());  // the size stays known
    manager_->UnPrepareTexture(id);
    manager_->ReleaseTexture(id, true);
    // The record cannot be relied on after the release, so the name is written out: 1 belongs to
    // slot 0.
    EXPECT_FALSE(glIsTexture(1));
}

TEST_F(TextureUploadTest, ForceMutableKeepsThePixels) {
    MakeManager(true);
    STgaSpec spec;
    Write("t.tga", MakeTga(spec, Ramp(16)));
    const int id = manager_->AddTextureWithDefaults("t.tga");
    ASSERT_GE(id, 0);
    manager_->PrepareTexture(id);
    // Contrast with the immutable texture above, whose image data is null after its upload.
    EXPECT_NE(nullptr, manager_->GetTextureImage(id)->GetImageData());
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, SamplingParametersAndTheirFallbacks) {
    STgaSpec spec;
    Write("p.tga", MakeTga(spec, Ramp(16)));
    // The file has one level and is added without mipmaps. GL treats a texture with a mipmap
    // filter but missing levels as incomplete, so the filter has to fall back to GL_LINEAR.
    STexParams params = Params(5);
    // The horizontal mode 2 is the invalid one: it is reported once and ends as GL_CLAMP, while
    // the vertical mode 1 gives GL_REPEAT without a report.
    params.u_wrap = 2;
    params.v_wrap = 1;
    params.mag_filter = 0;
    params.aniso = 4;
    const int id = manager_->AddTexture("p.tga", TEX_MUTABLE, false, 0, &params, false, false, false);
    manager_->PrepareTexture(id);
    EXPECT_EQ(GL_LINEAR, Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_CLAMP, Parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_REPEAT, Parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "invalid horz wrap mode!\n"));
    ASSERT_TRUE(gl_->Extensions().IsEnabled(gle_GL_EXT_texture_filter_anisotropic));
    EXPECT_EQ(4, Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT));
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, AnisotropyIsSetOnlyWithItsExtension) {
    CGLExtensions without;
    without.Init(gl_->Surface());
    MakeManager(false, &without);  // nothing enabled
    STgaSpec spec;
    Write("a.tga", MakeTga(spec, Ramp(16)));
    STexParams params = Params(1);
    params.aniso = 4;
    const int id = manager_->AddTexture("a.tga", TEX_MUTABLE, false, 0, &params, false, false, false);
    // Empties the GL error queue, so that the check below sees only errors raised by
    // PrepareTexture.
    while (glGetError() != GL_NO_ERROR) {
    }
    manager_->PrepareTexture(id);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // The context itself knows this parameter, so the query works and returns GL's default of 1. A
    // 4 here would mean that the request was passed on although the manager was given no such
    // extension.
    EXPECT_EQ(1, Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT));
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, CubeMapUploadsEveryFaceAndLevel) {
    SDdsSpec spec;
    spec.width = spec.height = 2;
    spec.flags |= 0x20000;
    spec.mipMapCount = 2;
    spec.caps |= 0x8 | 0x400000;
    spec.caps2 = 0xFE00;
    Write("sky.dds", MakeDds(spec, texture_test::CubeFaceLevels()));
    const STexParams params = Params(5);
    const int id = manager_->AddTexture("sky.dds", TEX_IMMUTABLE, true, 0, &params, false, true, false);
    ASSERT_GE(id, 0) << Messages();
    manager_->PrepareTexture(id);
    for (int face = 0; face < 6; ++face) {
        // The six face targets are consecutive GL constants, so the face index can be added to the
        // first. Face 3, for example, must hold sixteen bytes of 30 at level 0 and four bytes of
        // 31 at level 1.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face);
        EXPECT_EQ(Bytes(16, static_cast<unsigned char>(10 * face)), Pixels(target, 0, GL_BGRA, 16)) << face;
        EXPECT_EQ(Bytes(4, static_cast<unsigned char>(10 * face + 1)), Pixels(target, 1, GL_BGRA, 4)) << face;
    }
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, VolumeLevelsUseTheHalvedDepth) {
    ASSERT_TRUE(gl_->Extensions().IsEnabled(gle_GL_EXT_texture3D));
    Write("fog.dds", texture_test::MakeVolumeDds());
    const STexParams params = Params(5);
    const int id = manager_->AddTexture("fog.dds", TEX_IMMUTABLE, true, 0, &params, false, false, false);
    ASSERT_GE(id, 0) << Messages();
    manager_->PrepareTexture(id);
    // AddTexture got the same flags as for a mipmapped 2D file, so the 3D target has to come from
    // the DDS file itself.
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), manager_->TargetOf(*manager_->GetRecord(id)));
    EXPECT_EQ(4, LevelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH));
    EXPECT_EQ(2, LevelParameter(GL_TEXTURE_3D, 1, GL_TEXTURE_DEPTH));
    EXPECT_EQ(1, LevelParameter(GL_TEXTURE_3D, 2, GL_TEXTURE_DEPTH));
    Bytes level0;
    for (int s = 0; s < 4; ++s) level0.insert(level0.end(), 16, static_cast<unsigned char>(s));
    // One byte per texel gives 4 * 4 * 4 = 64 bytes here, then 2 * 2 * 2 = 8 and 1. Without
    // halving the depth, the later levels would be taken from the wrong place in the data.
    EXPECT_EQ(level0, Pixels(GL_TEXTURE_3D, 0, GL_LUMINANCE, 64));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((Bytes{10, 10, 10, 10, 11, 11, 11, 11}), Pixels(GL_TEXTURE_3D, 1, GL_LUMINANCE, 8));
    EXPECT_EQ(Bytes{20}, Pixels(GL_TEXTURE_3D, 2, GL_LUMINANCE, 1));
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, CompressedLevelsAreUploadedAsTheyStand) {
    ASSERT_TRUE(gl_->Extensions().IsEnabled(gle_GL_ARB_texture_compression));
    for (const char* code : {"DXT1", "DXT3", "DXT5"}) {
        // A DXT block covers 4 x 4 texels and takes 8 bytes in DXT1, 16 in DXT3 and DXT5.
        const int blockSize = std::strcmp(code, "DXT1") == 0 ? 8 : 16;
        SDdsSpec spec;
        spec.pfFlags = 0x4;
        spec.fourCC = texture_test::FourCC(code);
        spec.width = spec.height = 8;
        spec.flags |= 0x20000;
        spec.mipMapCount = 4;
        // Blocks whose colours are all the same, so that any decoder gives them back as is.
        Bytes block(size_t(blockSize), 0);
        // The colour half is the last 8 bytes of a block, so this is offset 0 for DXT1 and 8 for
        // the others. The texel indices stay 0, and every texel picks colour 0.
        block[blockSize - 8] = 0x1F;  // colour 0: pure blue in 5-6-5
        Bytes data;
        // Level 0 of 8 x 8 needs four blocks. The levels of 4 x 4, 2 x 2 and 1 x 1 take one block
        // each, as a block cannot be split.
        for (int b = 0; b < 4 + 1 + 1 + 1; ++b) data.insert(data.end(), block.begin(), block.end());
        const std::string name = std::string("c") + code + ".dds";
        Write(name, MakeDds(spec, data));
        const STexParams params = Params(5);
        const int id = manager_->AddTexture(name.c_str(), TEX_IMMUTABLE, true, 0, &params, false, false, false);
        ASSERT_GE(id, 0) << code << Messages();
        manager_->PrepareTexture(id);
        EXPECT_EQ(1, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED)) << code;
        EXPECT_EQ(4 * blockSize, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)) << code;
        EXPECT_EQ(blockSize, LevelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)) << code;
        Bytes back(size_t(4 * blockSize), 0);
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 4 * blockSize), back) << code;
        manager_->ReleaseTexture(id, true);
    }
}

TEST_F(TextureUploadTest, TightRowsAreUploadedWithoutReadingPastThem) {
    SDdsSpec spec;
    spec.bitCount = 24;
    spec.width = 3;
    spec.height = 2;
    Write("tight.dds", MakeDds(spec, Ramp(18, 1)));  // no pitch: rows of 9 bytes
    const STexParams params = Params(1);
    const int id = manager_->AddTexture("tight.dds", TEX_MUTABLE, false, 0, &params, false, false, false);
    ASSERT_GE(id, 0) << Messages();
    manager_->PrepareTexture(id);
    // With GL's default unpack alignment of 4, the second row would be read from byte 12 (value
    // 13) instead of byte 9 (value 10), and the read would pass the end of the 18 bytes.
    EXPECT_EQ(Ramp(18, 1), Pixels(GL_TEXTURE_2D, 0, GL_BGR, 18));
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, ModifiedDynamicTexturesAreUploadedAgainOnce) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture("dyn", 2, 2, 0, GL_RGBA8, TEX_MUTABLE, true, &params, false);
    manager_->PrepareTexture(id);
    EXPECT_EQ(Bytes(16, 0), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));

    // Writing straight into the image is not noticed by the manager. SetTextureModified has to
    // follow before PrepareTexture uploads again, and that upload clears the mark.
    std::memset(manager_->GetTextureImage(id)->GetImageData(), 0x40, 16);
    manager_->PrepareTexture(id);
    EXPECT_EQ(Bytes(16, 0), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));  // not marked: not uploaded
    EXPECT_TRUE(manager_->SetTextureModified(id));
    manager_->PrepareTexture(id);
    EXPECT_EQ(Bytes(16, 0x40), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));
    EXPECT_FALSE(manager_->GetRecord(id)->modified);
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, ModifiedMipmappedTexturesRecomputeTheirLevels) {
    const STexParams params = Params(5);
    const int id = manager_->CreateDynamicTexture("mips", 4, 4, 0, GL_LUMINANCE8, TEX_IMMUTABLE_AFTER_UPLOAD, false,
                                                  &params, true);
    // This first upload does not yet make the texture immutable: its pixels can still be written
    // below. The change comes with the upload after SetTextureModified.
    manager_->PrepareTexture(id);
    CRawImage* image = manager_->GetTextureImage(id);
    // Texel values run from 0 to 240 in steps of 16, so they fit a byte.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) image->GetLevelPixels(0)[r * 4 + c] = static_cast<unsigned char>(16 * (r * 4 + c));
    ASSERT_TRUE(manager_->SetTextureModified(id));
    manager_->PrepareTexture(id);
    // Each texel of level 1 averages a 2 x 2 square of level 0. The first is (0 + 16 + 64 + 80 +
    // 1) / 4 = 40, and the others are 72, 168 and 200.
    EXPECT_EQ((Bytes{(0 + 16 + 64 + 80 + 1) / 4, (32 + 48 + 96 + 112 + 1) / 4, (128 + 144 + 192 + 208 + 1) / 4,
                     (160 + 176 + 224 + 240 + 1) / 4}),
              Pixels(GL_TEXTURE_2D, 1, GL_LUMINANCE, 4));
    EXPECT_EQ(TEX_IMMUTABLE, manager_->GetRecord(id)->mutability);
    EXPECT_EQ(nullptr, image->GetImageData());
    EXPECT_FALSE(manager_->SetTextureModified(id));
    // It is found as the immutable texture it has become, no longer as what it was.
    EXPECT_EQ(id, manager_->CreateDynamicTexture("mips", 4, 4, 0, GL_LUMINANCE8, TEX_IMMUTABLE, false, &params, true));
    const int other =
        manager_->CreateDynamicTexture("mips", 4, 4, 0, GL_LUMINANCE8, TEX_IMMUTABLE_AFTER_UPLOAD, false, &params, true);
    EXPECT_NE(id, other);
    manager_->ReleaseTexture(other, true);
    // The request with TEX_IMMUTABLE that found this texture added a use, so it takes two
    // releases.
    manager_->ReleaseTexture(id, false);
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, ImmutableDynamicTexturesGetStorageOnly) {
    const STexParams params = Params(1);
    // There is no name and no file here. The upload must create a level of the right size without
    // raising a GL error.
    const int id = manager_->CreateDynamicTexture(nullptr, 8, 4, 0, GL_RGBA8, TEX_IMMUTABLE, false, &params, false);
    while (glGetError() != GL_NO_ERROR) {
    }
    manager_->PrepareTexture(id);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(8, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    EXPECT_EQ(4, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT));
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, FloatUpdatesAreReportedOnceAndHalfFloatsUploadAsHalves) {
    const STexParams params = Params(1);
    const int id = manager_->CreateDynamicTexture("hdr", 2, 2, 0, GL_RGBA_FLOAT16_ATI, TEX_MUTABLE, false, &params, false);
    manager_->PrepareTexture(id);
    // 1.0 as a half float is 0x3C00.
    auto* halves = reinterpret_cast<unsigned short*>(manager_->GetTextureImage(id)->GetImageData());
    for (int i = 0; i < 16; ++i) halves[i] = 0x3C00;
    // Every frame marks the texture anew, yet the report is expected once for all three.
    for (int frame = 0; frame < 3; ++frame) {
        manager_->SetTextureModified(id);
        manager_->PrepareTexture(id);
    }
    EXPECT_EQ(1, kestle_test::CountRls(reports_, "update of float textures not implemented!\n"));
    // GL converts to float on reading, so 1.0 comes back only if the data went up as half floats.
    // The sixteen values are four texels of four channels.
    float back[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back);
    EXPECT_FLOAT_EQ(1.0f, back[0]);
    EXPECT_FLOAT_EQ(1.0f, back[15]);
    manager_->ReleaseTexture(id, true);
}

TEST_F(TextureUploadTest, UnregisterReloadsImmutableFilesAndKeepsTheirNames) {
    SDdsSpec spec;
    spec.width = spec.height = 2;
    Write("u.dds", MakeDds(spec, Ramp(16, 3)));
    const STexParams params = Params(1);
    const int id = manager_->AddTexture("u.dds", TEX_IMMUTABLE, false, 0, &params, false, false, false);
    manager_->PrepareTexture(id);
    const GLuint name = NameOf(id);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(nullptr, manager_->GetTextureImage(id)->GetImageData());

    // Deletes the GL objects but keeps records and slots. The pixels dropped after the upload are
    // needed for the next one, so the file is read again here.
    manager_->UnregisterTextures();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(manager_->GetRecord(id)->needsGLObject);
    EXPECT_NE(nullptr, manager_->GetTextureImage(id)->GetImageData());  // read from the file again
    // The slot is the name minus 1, the reverse of NameOf. It stays taken so that the texture gets
    // the same name back at its next upload.
    EXPECT_TRUE(manager_->IsSlotTaken(int(name) - 1));

    manager_->PrepareTexture(id);
    EXPECT_EQ(name, NameOf(id));
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(Ramp(16, 3), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));
    manager_->ReleaseTexture(id, true);
}

// A texture made immutable by its upload is no longer what a request of its former
// mutability gets, whether a spelling of its file or its name asks; a request of its new
// mutability finds it by its file too.
TEST_F(TextureUploadTest, SpellingsOfAFileFollowItsTextureMadeImmutable) {
    Write("hull.tga", MakeTga(STgaSpec(), Ramp(16)));
    // Both names now lead to the same file on disk, so a match between them needs the identity of
    // the file, not its spelling.
    std::filesystem::create_hard_link("hull.tga", "hard.tga");
    const STexParams params = Params(1);
    auto add = [&](const char* name, int mutability) {
        return manager_->AddTexture(name, mutability, false, 0, &params, false, false, false);
    };
    const int id = add("hull.tga", TEX_IMMUTABLE_AFTER_UPLOAD);
    ASSERT_GE(id, 0) << Messages();
    ASSERT_EQ(id, add("hard.tga", TEX_IMMUTABLE_AFTER_UPLOAD));
    ASSERT_EQ(id, add("./hull.tga", TEX_IMMUTABLE_AFTER_UPLOAD));
    manager_->PrepareTexture(id);
    // Being marked and uploaded again is what turns the texture immutable, as in the mipmap test
    // above.
    ASSERT_TRUE(manager_->SetTextureModified(id));
    manager_->PrepareTexture(id);
    ASSERT_EQ(TEX_IMMUTABLE, manager_->GetRecord(id)->mutability);

    const int afterUpload = add("hard.tga", TEX_IMMUTABLE_AFTER_UPLOAD);
    ASSERT_GE(afterUpload, 0);
    EXPECT_NE(id, afterUpload);
    EXPECT_STREQ("hard.tga", manager_->GetTextureName(afterUpload));
    EXPECT_EQ(afterUpload, add("./hull.tga", TEX_IMMUTABLE_AFTER_UPLOAD));
    EXPECT_EQ(id, add("./hard.tga", TEX_IMMUTABLE));
    EXPECT_EQ(id, add("HULL.tga", TEX_IMMUTABLE));
    // Three requests before the change and two after it, each counted as a use.
    EXPECT_EQ(5, manager_->GetRecord(id)->usage);
    // Gone, it takes nothing of the other texture with it: the spelling that now finds that
    // one still finds it without a look in the file system.
    for (int i = 0; i < 5; ++i) manager_->ReleaseTexture(id, true);
    ASSERT_EQ(nullptr, manager_->GetRecord(id));
    // An unchanged counter across the next request shows that the spelling was resolved from what
    // the manager remembers.
    const long long lookups = TextureFileLookups();
    EXPECT_EQ(afterUpload, add("./hull.tga", TEX_IMMUTABLE_AFTER_UPLOAD));
    EXPECT_EQ(lookups, TextureFileLookups());
    // Three requests returned this texture: hard.tga once and ./hull.tga twice.
    for (int i = 0; i < 3; ++i) manager_->ReleaseTexture(afterUpload, true);
    EXPECT_EQ(nullptr, manager_->GetRecord(afterUpload));
}

// Read again from its file, a texture is found by the file its name finds now: a spelling
// that found the file it was read from before (a link that keeps that file) gets a texture of
// its own.
TEST_F(TextureUploadTest, ATextureReadAgainIsFoundByTheFileItsNameFindsNow) {
    // Each file's pixels all alike, whatever order the rows take.
    const STgaSpec spec;
    Write("hull.tga", MakeTga(spec, Bytes(16, 3)));
    std::filesystem::create_hard_link("hull.tga", "kept.tga");
    const STexParams params = Params(1);
    auto add = [&](const char* name) {
        return manager_->AddTexture(name, TEX_IMMUTABLE, false, 0, &params, false, false, false);
    };
    const int id = add("hull.tga");
    ASSERT_GE(id, 0) << Messages();
    ASSERT_EQ(id, add("kept.tga"));
    manager_->PrepareTexture(id);

    Write("new.tga", MakeTga(spec, Bytes(16, 5)));
    // The rename puts a different file under hull.tga, while kept.tga still leads to the old one.
    // Writing into hull.tga in place would have changed the file behind both names.
    std::filesystem::rename("new.tga", "hull.tga");
    manager_->UnregisterTextures();
    manager_->PrepareTexture(id);
    EXPECT_EQ(Bytes(16, 5), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));
    const int kept = add("kept.tga");
    ASSERT_GE(kept, 0);
    EXPECT_NE(id, kept);
    EXPECT_EQ(kept, add("./kept.tga"));
    EXPECT_EQ(id, add("./hull.tga"));
    // The early request for kept.tga still counts here, along with hull.tga and ./hull.tga. The
    // later two for kept.tga belong to the new texture.
    EXPECT_EQ(3, manager_->GetRecord(id)->usage);
    EXPECT_EQ(2, manager_->GetRecord(kept)->usage);
    // Binds the second texture before the read. It must show the old value 3, while the first one
    // now shows 5.
    manager_->PrepareTexture(kept);
    EXPECT_EQ(Bytes(16, 3), Pixels(GL_TEXTURE_2D, 0, GL_BGRA, 16));
    for (const int texture : {id, id, id, kept, kept}) manager_->ReleaseTexture(texture, true);
}

TEST_F(TextureUploadTest, ResidencyReport) {
    STgaSpec spec;
    Write("font_a.tga", MakeTga(spec, Ramp(16)));
    Write("wall.tga", MakeTga(spec, Ramp(16)));
    const int font = manager_->AddTexture("font_a.tga", TEX_MUTABLE, false, 0, nullptr, false, false, false);
    const int wall = manager_->AddTexture("wall.tga", TEX_MUTABLE, false, 0, nullptr, false, false, false);
    // Only the font is uploaded, so one texture of 16 bytes is counted as resident and registered.
    // The size line covers both, as 2 * 2 * 4 = 16 bytes each under fonts and other.
    manager_->PrepareTexture(font);
    manager_->PrintTextureResidency();
    EXPECT_TRUE(Printed(MT_INFO, "textures resident: 1 of 1, resid: 16 reged: 16\ntexture sizes: fonts 16 other 16\n"))
        << Messages();
    manager_->ReleaseTexture(font, true);
    manager_->ReleaseTexture(wall, true);
}

}  // namespace
