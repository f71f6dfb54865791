#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/core/textures/RawImage.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"
#include "tests/libkestle/core/texanim/VideoTestSupport.h"
#include "support/WaitUntil.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "support/HeldBytes.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace texanim_test;
using namespace video_test;

namespace {

using test_support::HeldBytes;

std::atomic<int64_t> g_wall{1000000};
int64_t TestWall() { return g_wall.load(); }

// The decoding thread runs on its own: the tests wait for what it brings about.
using test_support::WaitUntil;

struct SBgr {
    int b, g, r;
};
constexpr SBgr kWhiteBgr = {255, 255, 255};
constexpr SBgr kBlackBgr = {0, 0, 0};
constexpr SBgr kRedBgr = {0, 0, 254};
constexpr SBgr kBlueBgr = {255, 0, 0};

// The codec is lossy: flat areas come back within a few steps.
::testing::AssertionResult Near(const uint8_t* pixel, SBgr want, const char* where) {
    const int got[3] = {pixel[0], pixel[1], pixel[2]};
    const int expected[3] = {want.b, want.g, want.r};
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - expected[i]) > 12)
            return ::testing::AssertionFailure() << where << ": (" << got[0] << ", " << got[1] << ", " << got[2]
                                                 << ") instead of (" << want.b << ", " << want.g << ", " << want.r
                                                 << ")";
    return ::testing::AssertionSuccess();
}

class TexAnimVideoPlayTest : public WithGlManagers {
protected:
    void SetUp() override {
        WithGlManagers::SetUp();
        g_wall = 1000000;
        CTexAnimVideoOgg::SetWallClock(&TestWall);
    }
    void TearDown() override {
        for (CTexAnimBasic* anim : held_) manager_->Release(anim);
        held_.clear();
        CTexAnimVideoOgg::SetWallClock(nullptr);
        WithGlManagers::TearDown();
    }

    // A video described by description (written to name) over the Ogg bytes in v.ogv.
    CTexAnimVideoOgg* Video(const std::string& description, const std::string& name = "v.video") {
        WriteTestFile(name, description);
        std::unique_ptr<TexAnimDesc> desc = Named(name.c_str());
        CTexAnimBasic* anim = manager_->Get(*desc, false);
        EXPECT_NE(nullptr, anim);
        if (anim == nullptr) return nullptr;
        EXPECT_EQ(TAK_VIDEO, anim->GetKind());
        held_.push_back(anim);
        return static_cast<CTexAnimVideoOgg*>(anim);
    }
    CRawImage* Image(CTexAnimVideoOgg* video) { return texMan_->GetTextureImage(video->GetTextureId()); }
    static const uint8_t* Pixel(CRawImage* image, int x, int y) {
        return image->GetImageData() + y * image->GetRowPitch() + x * image->GetBytesPerPixel();
    }
    // Shows the next frame: waits for the thread to decode it and moves the clock to its time.
    bool ShowNext(CTexAnimVideoOgg* video) {
        const int before = video->GetShownFrameCount();
        if (!WaitUntil([&] { return video->IsFrameReady(); })) return false;
        for (int step = 0; step < 100 && video->GetShownFrameCount() == before; ++step) {
            video->Update(10.f);
            g_wall += 10;
        }
        return video->GetShownFrameCount() == before + 1;
    }

    std::vector<CTexAnimBasic*> held_;
};

// Frame 0: the top two rows white, the rest black. Frame 1: top half red, bottom half blue.
// Frame 2: all black.
SVideoSpec Bands() {
    SVideoSpec spec;
    spec.pixel = [](int frame, int, int y) {
        if (frame == 0) return y < 2 ? kWhite : kBlack;
        if (frame == 1) return y < 16 ? kRed : kBlue;
        return kBlack;
    };
    return spec;
}

}  // namespace

// The first frames of a generated video, in the image and in the GL texture.
TEST_F(TexAnimVideoPlayTest, FirstFramesReachTheTexture) {
    WriteTestFile("v.ogv", EncodeTheora(Bands()));
    CTexAnimVideoOgg* video = Video(Description("v.ogv"));
    ASSERT_NE(nullptr, video);
    video->Start();
    ASSERT_TRUE(video->IsPlaying()) << TakeOutput();
    EXPECT_TRUE(video->IsInitialised());
    EXPECT_TRUE(video->HasDecodingThread());
    EXPECT_EQ(32, video->GetPictureWidth());
    EXPECT_EQ(1, video->GetShownFrameCount());
    CRawImage* image = Image(video);
    ASSERT_NE(nullptr, image);
    // Each image row comes from its own picture row: the top row first.
    for (int x : {0, 13, 31}) {
        EXPECT_TRUE(Near(Pixel(image, x, 0), kWhiteBgr, "row 0"));
        EXPECT_TRUE(Near(Pixel(image, x, 1), kWhiteBgr, "row 1"));
        EXPECT_TRUE(Near(Pixel(image, x, 2), kBlackBgr, "row 2"));
        EXPECT_TRUE(Near(Pixel(image, x, 31), kBlackBgr, "row 31"));
    }
    const STextureRecord* record = texMan_->GetRecord(video->GetTextureId());
    ASSERT_TRUE(record->modified);

    ASSERT_TRUE(ShowNext(video));
    EXPECT_TRUE(Near(Pixel(image, 5, 0), kRedBgr, "red top"));
    EXPECT_TRUE(Near(Pixel(image, 5, 15), kRedBgr, "red above the middle"));
    EXPECT_TRUE(Near(Pixel(image, 5, 17), kBlueBgr, "blue below the middle"));
    EXPECT_TRUE(Near(Pixel(image, 31, 31), kBlueBgr, "blue bottom"));

    // Uploaded at the next preparation, and read back from the context.
    texMan_->PrepareTexture(video->GetTextureId());
    std::vector<uint8_t> back(32 * 32 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_TRUE(Near(&back[(0 * 32 + 5) * 3], kRedBgr, "texture row 0"));
    EXPECT_TRUE(Near(&back[(31 * 32 + 5) * 3], kBlueBgr, "texture row 31"));
    texMan_->UnPrepareTexture(video->GetTextureId());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));

    // Released while its thread waits: the thread is ended, joined and the end reported.
    manager_->Release(held_.back());
    held_.pop_back();
    EXPECT_TRUE(Contains(TakeOutput(), "ogg decode thread killed"));
    EXPECT_EQ(0, manager_->GetOggVideoManager()->GetRegisteredCount());
}

// The size a description announces costs nothing until its video needs the pixels: loading
// holds no room for them, the first frame shown makes them (the part of the texture the
// picture does not cover is black) and a video never played is uploaded black.
TEST_F(TexAnimVideoPlayTest, AnnouncedTextureSizeIsHeldOnlyOnceNeeded) {
    WriteTestFile("v.ogv", EncodeTheora(Bands()));
    constexpr int kSide = 1024;
    constexpr long long kCanvasBytes = 3LL * kSide * kSide;
    const std::string size = "WIDTH " + std::to_string(kSide) + " HEIGHT " + std::to_string(kSide);
    const long long before = HeldBytes();
    CTexAnimVideoOgg* played = Video(Description("v.ogv", "", size + " FORMAT RGB8"), "a.video");
    CTexAnimVideoOgg* idle = Video(Description("v.ogv", "LOOP 1", size + " FORMAT RGB8"), "b.video");
    CTexAnimVideoOgg* other = Video(Description("v.ogv", "", size + " FORMAT RGBA8"), "c.video");
    ASSERT_TRUE(played != nullptr && idle != nullptr && other != nullptr);
    const long long loaded = HeldBytes();
    EXPECT_LT(loaded - before, kCanvasBytes / 4) << "three loaded descriptions hold " << loaded - before << " bytes";

    played->Start();
    ASSERT_TRUE(played->IsPlaying()) << TakeOutput();
    EXPECT_EQ(1, played->GetShownFrameCount());
    EXPECT_GE(HeldBytes() - loaded, kCanvasBytes);
    CRawImage* image = Image(played);
    ASSERT_TRUE(image != nullptr && image->GetImageData() != nullptr);
    EXPECT_EQ(kSide, image->GetWidth());
    EXPECT_TRUE(Near(Pixel(image, 7, 0), kWhiteBgr, "picture row 0"));
    EXPECT_TRUE(Near(Pixel(image, 7, 2), kBlackBgr, "picture row 2"));
    EXPECT_TRUE(Near(Pixel(image, 40, 0), kBlackBgr, "beside the picture"));
    EXPECT_TRUE(Near(Pixel(image, kSide - 1, kSide - 1), kBlackBgr, "below the picture"));
    ASSERT_TRUE(ShowNext(played));
    EXPECT_TRUE(Near(Pixel(image, 5, 0), kRedBgr, "second frame"));

    texMan_->PrepareTexture(idle->GetTextureId());
    std::vector<uint8_t> back(static_cast<size_t>(kCanvasBytes), 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(0, back[0]);
    EXPECT_EQ(0, back[back.size() / 2]);
    EXPECT_EQ(0, back.back());
    texMan_->UnPrepareTexture(idle->GetTextureId());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

// Formats other than RGB8 get the pixels in their own layout.
TEST_F(TexAnimVideoPlayTest, OtherFormatsGetTheirOwnPixelLayout) {
    WriteTestFile("v.ogv", EncodeTheora(Bands()));
    CTexAnimVideoOgg* rgba = Video(Description("v.ogv", "", "WIDTH 32 HEIGHT 32 FORMAT RGBA8"), "a.video");
    CTexAnimVideoOgg* rgb5 = Video(Description("v.ogv", "", "WIDTH 32 HEIGHT 32 FORMAT RGB5_A1"), "b.video");
    ASSERT_TRUE(rgba != nullptr && rgb5 != nullptr);
    rgba->Start();
    rgb5->Start();
    const uint8_t* white = Pixel(Image(rgba), 3, 0);
    EXPECT_TRUE(Near(white, kWhiteBgr, "BGRA"));
    EXPECT_EQ(255, white[3]);
    const uint8_t* black = Pixel(Image(rgba), 3, 20);
    EXPECT_TRUE(Near(black, kBlackBgr, "BGRA"));
    const uint8_t* packed = Pixel(Image(rgb5), 3, 0);
    EXPECT_EQ(0xFFFF, packed[0] | packed[1] << 8);
    const uint8_t* packedBlack = Pixel(Image(rgb5), 3, 20);
    EXPECT_EQ(0x8000, packedBlack[0] | packedBlack[1] << 8);
}

// A frame larger than the texture is cut to it; widths that are not a multiple of four are
// converted whole without reading past a row.
TEST_F(TexAnimVideoPlayTest, FramesAreCutToTheTextureAndOddWidthsConvert) {
    SVideoSpec large;
    large.width = 48;
    large.height = 40;
    large.frames = 1;
    large.pixel = [](int, int x, int y) { return x < 16 && y < 8 ? kWhite : kBlack; };
    WriteTestFile("large.ogv", EncodeTheora(large));
    CTexAnimVideoOgg* cut = Video(Description("large.ogv", "", "WIDTH 24 HEIGHT 16"), "large.video");
    ASSERT_NE(nullptr, cut);
    cut->Start();
    ASSERT_TRUE(cut->IsPlaying());
    EXPECT_TRUE(Near(Pixel(Image(cut), 0, 0), kWhiteBgr, "top left"));
    EXPECT_TRUE(Near(Pixel(Image(cut), 12, 3), kWhiteBgr, "inside the white block"));
    EXPECT_TRUE(Near(Pixel(Image(cut), 23, 15), kBlackBgr, "bottom right of the texture"));

    SVideoSpec odd;
    odd.width = 30;
    odd.height = 18;
    odd.offsetX = 1;
    odd.offsetY = 3;
    odd.frames = 1;
    odd.pixel = [](int, int x, int) { return x >= 26 ? kRed : kBlack; };
    WriteTestFile("odd.ogv", EncodeTheora(odd));
    for (const char* options : {"WIDTH 30 HEIGHT 18", "WIDTH 29 HEIGHT 17", "WIDTH 35 HEIGHT 20"}) {
        CTexAnimVideoOgg* video = Video(Description("odd.ogv", "", options), "odd.video");
        ASSERT_NE(nullptr, video);
        video->Start();
        ASSERT_TRUE(video->IsPlaying()) << options;
        const int lastColumn = std::min(29, video->GetOptionWidth() - 1);
        const int lastRow = std::min(17, video->GetOptionHeight() - 1);
        EXPECT_TRUE(Near(Pixel(Image(video), lastColumn, lastRow), kRedBgr, options));
        EXPECT_TRUE(Near(Pixel(Image(video), 0, 0), kBlackBgr, options));
        if (video->GetOptionWidth() > 30) {
            // Outside the picture the texture keeps its fill.
            const uint8_t* outside = Pixel(Image(video), 33, 5);
            EXPECT_EQ(0, outside[0] + outside[1] + outside[2]) << options;
        }
    }

    // An odd picture width in a wider texture: the column after the picture keeps its fill.
    SVideoSpec narrow;
    narrow.width = 29;
    narrow.height = 8;
    narrow.frames = 1;
    narrow.padding = kWhite;
    WriteTestFile("narrow.ogv", EncodeTheora(narrow));
    CTexAnimVideoOgg* wide = Video(Description("narrow.ogv", "", "WIDTH 33 HEIGHT 8"), "narrow.video");
    ASSERT_NE(nullptr, wide);
    wide->Start();
    ASSERT_TRUE(wide->IsPlaying());
    EXPECT_TRUE(Near(Pixel(Image(wide), 28, 4), kWhiteBgr, "the last picture column"));
    const uint8_t* after = Pixel(Image(wide), 29, 4);
    EXPECT_EQ(0, after[0] + after[1] + after[2]);
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

// The clock: frames are shown at their time; a pause is taken out of the clock; a stall of
// the application does not make the video skip.
TEST_F(TexAnimVideoPlayTest, PauseAndStallKeepTheVideoTime) {
    SVideoSpec spec;
    spec.frames = 6;
    WriteTestFile("v.ogv", EncodeTheora(spec));
    CTexAnimVideoOgg* video = Video(Description("v.ogv"));
    ASSERT_NE(nullptr, video);
    video->Start();
    ASSERT_TRUE(video->IsPlaying());
    ASSERT_TRUE(WaitUntil([&] { return video->IsFrameReady(); }));
    const float second = video->GetTime();
    EXPECT_GT(second, 0.f);
    // The clock starts at the first update; the frame waits for its time.
    video->Update(10.f);
    EXPECT_EQ(1, video->GetShownFrameCount());
    g_wall += static_cast<int64_t>(second * 1000) + 1;
    video->Update(10.f);
    EXPECT_EQ(2, video->GetShownFrameCount());

    // Paused for five seconds: the next frame is not due after resuming.
    ASSERT_TRUE(WaitUntil([&] { return video->IsFrameReady(); }));
    const float third = video->GetTime();
    video->Pause();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_TRUE(video->IsPaused());
    g_wall += 5000;
    video->Update(10.f);
    EXPECT_EQ(2, video->GetShownFrameCount());
    video->Resume();
    EXPECT_TRUE(video->IsPlaying());
    video->Update(10.f);
    EXPECT_EQ(2, video->GetShownFrameCount());
    g_wall += static_cast<int64_t>((third - second) * 1000) + 1;
    video->Update(10.f);
    EXPECT_EQ(3, video->GetShownFrameCount());

    // A stall of two seconds: the clock goes on from where it was.
    ASSERT_TRUE(WaitUntil([&] { return video->IsFrameReady(); }));
    const float fourth = video->GetTime();
    g_wall += 2000;
    video->Update(10.f);
    EXPECT_EQ(3, video->GetShownFrameCount());
    g_wall += static_cast<int64_t>((fourth - third) * 1000) + 1;
    video->Update(10.f);
    EXPECT_EQ(4, video->GetShownFrameCount());
}

// At the end a video stops (and clears its texture when asked to); a looping one starts
// again from its first frame.
TEST_F(TexAnimVideoPlayTest, EndStopsOrLoops) {
    WriteTestFile("v.ogv", EncodeTheora(Bands()));
    for (bool buffered : {false, true}) {
        const std::string buffer = buffered ? "BUFFER" : "";
        CTexAnimVideoOgg* once = Video(Description("v.ogv", "CLEAR_AFTER_STOP " + buffer), "once.video");
        CTexAnimVideoOgg* looping = Video(Description("v.ogv", "LOOP 1 " + buffer), "loop.video");
        ASSERT_TRUE(once != nullptr && looping != nullptr);
        for (CTexAnimVideoOgg* video : {once, looping}) {
            video->Start();
            ASSERT_TRUE(ShowNext(video));
            ASSERT_TRUE(ShowNext(video));
            ASSERT_TRUE(WaitUntil([&] { return video->HasReachedEnd(); }));
            video->Update(10.f);
            EXPECT_FALSE(video->HasReachedEnd());
            if (video == once) {
                EXPECT_FALSE(video->IsPlaying());
                EXPECT_FALSE(video->IsInitialised());
                const CRawImage* image = Image(video);
                for (int i = 0; i < image->GetDataSize(); ++i) ASSERT_EQ(0, image->GetImageData()[i]) << i;
            } else {
                EXPECT_TRUE(video->IsPlaying());
                EXPECT_EQ(4, video->GetShownFrameCount());
                EXPECT_TRUE(Near(Pixel(Image(video), 4, 0), kWhiteBgr, "first frame again"));
                EXPECT_TRUE(Near(Pixel(Image(video), 4, 2), kBlackBgr, "first frame again"));
                EXPECT_EQ(buffered, manager_->GetOggVideoManager()->HasHeaderSnapshot(video->GetRegistryIndex()));
                // And the second round plays on.
                ASSERT_TRUE(ShowNext(video));
                EXPECT_TRUE(Near(Pixel(Image(video), 4, 0), kRedBgr, "second frame again"));
            }
        }
        // A stopped video starts again.
        once->Start();
        EXPECT_TRUE(once->IsPlaying());
        EXPECT_TRUE(Near(Pixel(Image(once), 4, 0), kWhiteBgr, "restarted"));
        for (CTexAnimBasic* anim : held_) manager_->Release(anim);
        held_.clear();
    }
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

// Start on a stream that has no frame, or no video at all, reports and does not play.
TEST_F(TexAnimVideoPlayTest, StartOnExhaustedOrCorruptStreamsReports) {
    SVideoSpec headersOnly;
    headersOnly.frames = 0;
    WriteTestFile("headers.ogv", EncodeTheora(headersOnly));
    std::string noise(40000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteTestFile("noise.ogv", noise);
    WriteTestFile("empty.ogv", "");
    std::string vorbisOnly, vorbisRest;
    VorbisHeaderPages(&vorbisOnly, &vorbisRest);
    WriteTestFile("vorbis.ogv", vorbisOnly + vorbisRest);
    std::string truncated = EncodeTheora(Bands());
    truncated.resize(60);
    WriteTestFile("truncated.ogv", truncated);
    const struct {
        const char* file;
        const char* report;
    } kCases[] = {
        {"headers.ogv", "\"headers.ogv\": end of file before the first video frame"},
        {"noise.ogv", "\"noise.ogv\": end of file while searching for codec headers."},
        {"empty.ogv", "\"empty.ogv\": end of file while searching for codec headers."},
        {"vorbis.ogv", "\"vorbis.ogv\": error parsing ogg video headers; corrupt stream?"},
        {"truncated.ogv", "\"truncated.ogv\": end of file while searching for codec headers."},
        {"missing.ogv", "\"missing.ogv\": unable to open ogg video file"},
    };
    for (const auto& c : kCases) {
        for (const char* buffer : {"", "BUFFER"}) {
            CTexAnimVideoOgg* video = Video(Description(c.file, buffer), "bad.video");
            ASSERT_NE(nullptr, video);
            video->Start();
            EXPECT_FALSE(video->IsPlaying()) << c.file;
            const std::string out = TakeOutput();
            if (std::string(buffer).empty() || std::string(c.file) != "missing.ogv") {
                EXPECT_TRUE(Contains(out, c.report)) << c.file << " " << buffer << "\n" << out;
            }
            // Starting again reports again and still does not hang.
            video->Play();
            EXPECT_FALSE(video->IsPlaying()) << c.file;
            video->Update(10.f);
        }
    }
}

// A Vorbis stream beside the video in one file is passed over.
TEST_F(TexAnimVideoPlayTest, OtherStreamsInTheFileArePassedOver) {
    SVideoSpec spec = Bands();
    spec.vorbisStream = true;
    WriteTestFile("v.ogv", EncodeTheora(spec));
    CTexAnimVideoOgg* video = Video(Description("v.ogv"));
    ASSERT_NE(nullptr, video);
    video->Start();
    ASSERT_TRUE(video->IsPlaying()) << TakeOutput();
    EXPECT_TRUE(Near(Pixel(Image(video), 0, 0), kWhiteBgr, "top"));
    ASSERT_TRUE(ShowNext(video));
    EXPECT_TRUE(Near(Pixel(Image(video), 0, 31), kBlueBgr, "bottom"));
}

// Several buffered videos decoding at once through a cache that holds one file: evictions
// never free a buffer that another decoder copies (the address sanitizer would see it), and
// every video shows its own frames.
TEST_F(TexAnimVideoPlayTest, ManyVideosDecodeAtOnceThroughASmallCache) {
    std::vector<std::string> files;
    for (int f = 0; f < 3; ++f) {
        SVideoSpec spec;
        spec.frames = 12;
        spec.pixel = [f](int frame, int, int) { return (frame + f) % 2 == 0 ? kWhite : kBlack; };
        files.push_back("v" + std::to_string(f) + ".ogv");
        WriteTestFile(files.back(), EncodeTheora(spec));
    }
    unsigned largest = 0;
    for (const std::string& file : files) largest = std::max<unsigned>(largest, unsigned(ReadTestFile(file).size()));
    manager_->GetOggVideoManager()->SetCacheCapacity(largest);
    std::vector<CTexAnimVideoOgg*> videos;
    for (int v = 0; v < 6; ++v) {
        videos.push_back(Video(Description(files[v % 3], "BUFFER LOOP 1"), "v" + std::to_string(v) + ".video"));
        ASSERT_NE(nullptr, videos.back());
    }
    for (CTexAnimVideoOgg* video : videos) video->Start();
    for (int round = 0; round < 30; ++round) {
        for (CTexAnimVideoOgg* video : videos) {
            ASSERT_TRUE(WaitUntil([&] { return video->IsFrameReady() || video->HasReachedEnd(); }));
        }
        g_wall += 40;
        for (size_t v = 0; v < videos.size(); ++v) {
            videos[v]->Update(10.f);
            ASSERT_TRUE(videos[v]->IsPlaying());
        }
    }
    for (size_t v = 0; v < videos.size(); ++v) {
        EXPECT_GE(videos[v]->GetShownFrameCount(), 20) << v;
        // Every frame is white or black all over.
        const uint8_t* pixel = Pixel(Image(videos[v]), 8, 8);
        EXPECT_TRUE(Near(pixel, pixel[0] > 128 ? kWhiteBgr : kBlackBgr, "a whole frame")) << v;
    }
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}
