/*
 * Checks how a video description, in text or binary form, becomes a video object, its texture
 * record and its entry in the video registry. Each test writes or removes a description file in
 * the current directory and asks a texture-animation manager for the animation of that name. It
 * then reads the parsed options back from the video, or the reported error from the captured
 * console output. No test writes the movie or sound files that the descriptions name, so loading
 * must succeed without them. Every video obtained is handed back to the manager that made it.
 */
#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/core/textures/RawImage.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"
#include "tests/libkestle/core/texanim/VideoTestSupport.h"

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace texanim_test;

namespace {

// Fixture that turns a description text into a video and gives it back. Both helpers use the
// fixture's own manager, so a video made by another manager must not go through Release.
class TexAnimVideoParseTest : public WithManagers {
protected:
    // The video of a description text written to v.video, or null when it does not load.
    CTexAnimVideoOgg* Load(const std::string& text) {
        WriteTestFile("v.video", text);
        std::unique_ptr<TexAnimDesc> desc = Named("v.video");
        // The descriptor carries only the file name, so everything the tests read back from the
        // video comes from the file just written.
        CTexAnimBasic* anim = manager_->Get(*desc, false);
        // The kind is checked before the downcast below. An animation of another kind is released
        // first, because the caller sees only null and could not give it back.
        if (anim == nullptr || anim->GetKind() != TAK_VIDEO) {
            if (anim != nullptr) manager_->Release(anim);
            return nullptr;
        }
        return static_cast<CTexAnimVideoOgg*>(anim);
    }
    void Release(CTexAnimVideoOgg* video) {
        CTexAnimBasic* anim = video;
        manager_->Release(anim);
    }
};

}  // namespace

// Uses every top-level option and every texture option once, each with a value that differs from
// the one the Defaults test expects, then follows the result through the video, the registry and
// the texture record.
TEST_F(TexAnimVideoParseTest, AFullDescriptionRegistersAndMakesItsTexture) {
    CTexAnimVideoOgg* video = Load(
        "VIDEO_ANIMATION \"intro\"\n"
        "OGG_FILE \"movies/intro.ogv\"\n"
        "AUDIO_FILE \"movies/intro.ogg\"\n"
        "AUDIO_GAIN_RATIO 0.5\n"
        "LOOP 1\n"
        "BUFFER\n"
        "CLEAR_AFTER_STOP\n"
        "TEXTURE_OPTIONS WIDTH 64 HEIGHT 32 FORMAT RGBA8 SHARED_TEXTURE \"screen\" END_OF_TEXTURE_OPTIONS\n"
        "END_OF_VIDEO_ANIMATION\n");
    // Stops the test here on a failed load, since all that follows dereferences the video.
    ASSERT_NE(nullptr, video);
    EXPECT_STREQ("movies/intro.ogv", video->GetOggFileName().GetText());
    EXPECT_STREQ("movies/intro.ogg", video->GetSoundFileName().GetText());
    EXPECT_FLOAT_EQ(0.5f, video->GetGain());
    EXPECT_TRUE(video->GetLoop());
    EXPECT_TRUE(video->IsBuffered());
    EXPECT_TRUE(video->GetClearAfterStop());
    // No sound engine here: the video plays without sound.
    EXPECT_FALSE(video->HasSound());
    EXPECT_STREQ("screen", video->GetSharedTextureName());
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_FALSE(video->IsInitialised());
    // No movie has been opened at this point, so this is the length a video has before anything
    // sets one.
    EXPECT_FLOAT_EQ(40.f, video->GetLength());
    EXPECT_EQ(0, video->Save(true));
    // The comparison is false even for the descriptor the video itself holds.
    EXPECT_FALSE(video->IsEqual(*video->GetDesc()));

    // The registry belongs to the manager, not to the video, which is why it can still be asked
    // for its count after the release below.
    COggVideoManager* registry = manager_->GetOggVideoManager();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(1, registry->GetRegisteredCount());
    EXPECT_TRUE(registry->IsBuffered(video->GetRegistryIndex()));

    const STextureRecord* record = texMan_->GetRecord(video->GetTextureId());
    ASSERT_NE(nullptr, record);
    // The name given by SHARED_TEXTURE becomes the name of the texture record.
    EXPECT_STREQ("screen", record->name);
    EXPECT_EQ(64, record->width);
    EXPECT_EQ(32, record->height);
    EXPECT_EQ(TEX_MUTABLE, record->mutability);
    EXPECT_FALSE(record->mipmaps);
    const STexParams expected = {1, 1, 0, 0, 0, 1};
    EXPECT_EQ(expected, record->texParams);
    EXPECT_EQ(GLenum(GL_RGBA8), record->image->GetInternalFormat());
    // The pixel format follows the FORMAT option: RGBA8 gives four-channel BGRA here, while the
    // default RGB8 gives BGR in the Defaults test.
    EXPECT_EQ(GLenum(GL_BGRA), record->image->GetFormat());
    Release(video);
    EXPECT_EQ(0, registry->GetRegisteredCount());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

// Only the movie is named; the size, format, gain and flags must come from the defaults, which
// make a 16 by 16 RGB8 texture.
TEST_F(TexAnimVideoParseTest, Defaults) {
    CTexAnimVideoOgg* video = Load("VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" END_OF_VIDEO_ANIMATION");
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(16, video->GetOptionWidth());
    EXPECT_EQ(16, video->GetOptionHeight());
    EXPECT_EQ(GLenum(GL_RGB8), video->GetOptionFormat());
    EXPECT_FLOAT_EQ(1.f, video->GetGain());
    EXPECT_FALSE(video->GetLoop());
    EXPECT_FALSE(video->IsBuffered());
    EXPECT_EQ(nullptr, video->GetSharedTextureName());
    const STextureRecord* record = texMan_->GetRecord(video->GetTextureId());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, record->kind);  // unnamed dynamic texture
    EXPECT_EQ(GLenum(GL_BGR), record->image->GetFormat());
    Release(video);
}

TEST_F(TexAnimVideoParseTest, DescriptionCases) {
    // The loop field is compared only for rows that load; in the others it is just a filler.
    struct SCase {
        const char* text;
        bool loads;
        bool loop;
    } kCases[] = {
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" LOOP 1 END_OF_VIDEO_ANIMATION", true, true},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" LOOP 2 END_OF_VIDEO_ANIMATION", true, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" LOOP 0 END_OF_VIDEO_ANIMATION", true, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" TEXTURE_OPTIONS FORMAT RGB5_A1 END_OF_TEXTURE_OPTIONS "
         "END_OF_VIDEO_ANIMATION", true, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" PRELOAD END_OF_VIDEO_ANIMATION", false, false},
        {"OGG_FILE \"a.ogv\" END_OF_VIDEO_ANIMATION", false, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\"", false, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE", false, false},
        {"VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" WIDTH 32 END_OF_VIDEO_ANIMATION", false, false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS FORMAT RGBA4 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION", false,
         false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS LOOP 1 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION", false, false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS WIDTH 32 END_OF_VIDEO_ANIMATION", false, false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS WIDTH 0 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION", false, false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS HEIGHT -5 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION", false,
         false},
        {"VIDEO_ANIMATION \"\" TEXTURE_OPTIONS WIDTH 100000 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION", false,
         false},
        {"video_animation \"\" END_OF_VIDEO_ANIMATION", false, false},
    };
    for (const SCase& c : kCases) {
        CTexAnimVideoOgg* video = Load(c.text);
        // Taken after every load, so that a parse error is matched against the text that caused it
        // and not against an earlier row's.
        const std::string out = TakeOutput();
        EXPECT_EQ(c.loads, video != nullptr) << c.text;
        if (video != nullptr) {
            EXPECT_EQ(c.loop, video->GetLoop()) << c.text;
            Release(video);
        } else {
            // Load also answers null for an animation of another kind, so the message is what
            // shows that parsing failed.
            EXPECT_TRUE(Contains(out, "Parse error in \"v.video\"")) << c.text << "\n" << out;
        }
    }
    // Released videos have left the registry, and failed loads have left nothing behind in it.
    EXPECT_EQ(0, manager_->GetOggVideoManager()->GetRegisteredCount());
}

// A file that cannot be opened gives null and its own message, distinct from a parse error.
TEST_F(TexAnimVideoParseTest, MissingDescriptionFile) {
    std::unique_ptr<TexAnimDesc> desc = Named("none.video");
    CTexAnimBasic* anim = manager_->Create(*desc, false);
    EXPECT_EQ(nullptr, anim);
    EXPECT_TRUE(Contains(TakeOutput(), "Can't open \"none.video\""));
}

// The binary form stores the keywords as words.
TEST_F(TexAnimVideoParseTest, BinaryFormInNamesMode) {
    // Words and ids are paired by position, and the count passed to SetKeywords must match both
    // arrays. WriteKeyInt(3, 1) therefore stands for LOOP 1, and WriteKeyInt(5, 24) for WIDTH 24.
    static const char* const kWords[] = {"VIDEO_ANIMATION", "OGG_FILE", "LOOP", "TEXTURE_OPTIONS", "WIDTH",
                                         "FORMAT", "RGB5_A1", "END_OF_TEXTURE_OPTIONS", "END_OF_VIDEO_ANIMATION"};
    static const int kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    {
        std::unique_ptr<SaveStream> s(CreateSaveStream(nullptr, nuk::CStr("v.video"), true, false));
        s->Begin("VIDEO_ANIMATION");
        s->SetKeywords(kWords, kIds, nullptr, 9);
        s->WriteKeyString(1, "bin");
        s->WriteKeyString(2, "a.ogv");
        s->WriteKeyInt(3, 1);
        s->WriteKey(4);
        s->WriteKeyInt(5, 24);
        // FORMAT takes its value as another keyword, so two bare keys in a row stand for FORMAT
        // RGB5_A1.
        s->WriteKey(6);
        s->WriteKey(7);
        s->WriteKey(8);
        s->WriteKey(9);
        // The stream is closed, and destroyed at the end of this block, before the manager reads
        // the file.
        ASSERT_EQ(0, s->Close());
    }
    std::unique_ptr<TexAnimDesc> desc = Named("v.video");
    CTexAnimBasic* anim = manager_->Get(*desc, false);
    ASSERT_NE(nullptr, anim) << TakeOutput();
    CTexAnimVideoOgg* video = static_cast<CTexAnimVideoOgg*>(anim);
    EXPECT_TRUE(video->GetLoop());
    EXPECT_EQ(24, video->GetOptionWidth());
    EXPECT_EQ(GLenum(GL_RGB5_A1), video->GetOptionFormat());
    EXPECT_STREQ("a.ogv", video->GetOggFileName().GetText());
    manager_->Release(anim);
}

// A description read kept for one manager's videos is that manager's: a video of another
// manager, named alike while reads are kept, is made from a read of its own, which finds the
// file as it is then (changed since the first read, or there only since), and makes the video
// that a read of it makes at any time.
TEST_F(TexAnimVideoParseTest, AReadKeptForOneManagersVideoIsNotAnothers) {
    // Differs from the first case's earlier text in movie, flags and size, so a video made from
    // the old read could not pass for one made from this.
    const std::string kNow = video_test::Description("b.ogv", "BUFFER", "WIDTH 32 HEIGHT 64 FORMAT RGBA8");
    const struct {
        const char* what;
        const char* before;  // the file the first manager's video reads (null: none)
    } kCases[] = {
        {"changed", "VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" LOOP 1 CLEAR_AFTER_STOP END_OF_VIDEO_ANIMATION"},
        {"made", nullptr},
    };
    // Shares the texture manager with the fixture's manager. Being local, it is destroyed before
    // TearDown resets that texture manager.
    CTexAnimManager other(texMan_.get());
    // The video of v.video that manager makes, or null.
    const auto load = [this](CTexAnimManager& manager) -> CTexAnimVideoOgg* {
        CTexAnimBasic* anim = manager.Get(*Named("v.video"), false);
        if (anim == nullptr || anim->GetKind() == TAK_VIDEO) return static_cast<CTexAnimVideoOgg*>(anim);
        manager.Release(anim);
        return nullptr;
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.before != nullptr)
            WriteTestFile("v.video", c.before);
        else
            std::remove("v.video");
        std::string taken;
        {
            // Only the lifetime of this object matters: reads are kept until the block ends, and
            // the comparison load comes after it.
            const CTexAnimScriptReads reads;
            CTexAnimBasic* first = load(*manager_);
            EXPECT_EQ(c.before != nullptr, first != nullptr);
            WriteTestFile("v.video", kNow);
            // Sampled after the first manager's load, so the difference counts the second
            // manager's reads alone. Zero would mean that it had used the kept one.
            const long long read = TexAnimVideoFilesRead();
            CTexAnimVideoOgg* second = load(other);
            EXPECT_EQ(1, TexAnimVideoFilesRead() - read);
            ASSERT_NE(nullptr, second) << TakeOutput();
            // Copied out as a string, because the video is released before the comparison.
            taken = video_test::Taken(*second);
            CTexAnimBasic* anim = second;
            other.Release(anim);
            if (first != nullptr) manager_->Release(first);
        }
        // The reference result: the same file loaded with no reads being kept.
        CTexAnimVideoOgg* now = load(other);
        ASSERT_NE(nullptr, now) << TakeOutput();
        EXPECT_EQ(video_test::Taken(*now), taken);
        CTexAnimBasic* anim = now;
        other.Release(anim);
    }
}

// Follows the time through changes of length. A time beyond a new length is pulled back to just
// under it, and one within it stays.
TEST_F(TexAnimVideoParseTest, LengthAndTime) {
    CTexAnimVideoOgg* video = Load("VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" END_OF_VIDEO_ANIMATION");
    ASSERT_NE(nullptr, video);
    // Unbound videos take a time; bound ones keep theirs.
    video->SetTime(3.f);
    EXPECT_FLOAT_EQ(0.f, video->GetTime());
    video->SetBoundToRealTime(false);
    video->SetTime(12.f);
    EXPECT_FLOAT_EQ(12.f, video->GetTime());
    // The time of 12 now lies past the end, so it must land between 9.999 and 10, short of the
    // length itself.
    video->SetLength(10.f);
    EXPECT_FLOAT_EQ(10.f, video->GetLength());
    EXPECT_LT(video->GetTime(), 10.f);
    EXPECT_GT(video->GetTime(), 9.999f);
    video->SetTime(5.f);
    // Lengthening leaves the time alone: 5 is inside both 10 and 20.
    video->SetLength(20.f);
    EXPECT_FLOAT_EQ(5.f, video->GetTime());
    Release(video);
}
