// Fuzz target: ".video" descriptions and the Ogg/Theora streams they name, played through a
// video texture (headers, decoding on the video's thread, conversion into the texture).
//
// The first byte picks what the rest is: even, a description (naming "in.ogv", which holds a
// small valid video); odd, the Ogg file of a fixed description (bit 1: buffered). Invariants
// beyond crashes: loading answers a video with its texture of the described size or nothing;
// Start never hangs (the process would) and a video that plays has shown a frame; shown
// frames only grow; every video unregisters and leaves no file open.

#include <unistd.h>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TexAnimFuzzSupport.h"
#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

namespace {

std::atomic<int64_t> g_wall{0};
int64_t FuzzWall() { return g_wall.load(); }

// The shared managers, with the videos on the harness's wall clock.
struct SManagers : texanim_fuzz::SManagers {
    SManagers() : texanim_fuzz::SManagers(1) { CTexAnimVideoOgg::SetWallClock(&FuzzWall); }
};

SManagers& Managers() {
    static SManagers managers;
    return managers;
}

void AppendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// A small Theora video made by libtheora's encoder: frames of a moving gradient.
std::string EncodeVideo(int width, int height, int frames) {
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>((width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(width);
    info.pic_height = static_cast<ogg_uint32_t>(height);
    info.fps_numerator = 25;
    info.fps_denominator = 1;
    info.pixel_fmt = TH_PF_420;
    info.quality = 40;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    std::string out;
    if (encoder == nullptr) return out;
    th_comment comment;
    th_comment_init(&comment);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    ogg_page page;
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
    const int fw = static_cast<int>(info.frame_width), fh = static_cast<int>(info.frame_height);
    std::vector<unsigned char> y(static_cast<size_t>(fw * fh)), c(static_cast<size_t>(fw * fh / 4), 128);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < fw * fh; ++i)
            y[static_cast<size_t>(i)] = static_cast<unsigned char>(16 + (i + f * 9) % 200);
        th_ycbcr_buffer buffer;
        buffer[0] = {fw, fh, fw, y.data()};
        buffer[1] = {fw / 2, fh / 2, fw / 2, c.data()};
        buffer[2] = {fw / 2, fh / 2, fw / 2, c.data()};
        th_encode_ycbcr_in(encoder, buffer);
        while (th_encode_packetout(encoder, f == frames - 1, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return out;
}

const std::string& ValidVideo() {
    static const std::string video = EncodeVideo(20, 12, 3);
    return video;
}

// Plays video a bounded number of steps, waiting for its thread between them.
void Play(CTexAnimVideoOgg* video) {
    video->Start();
    if (!video->IsPlaying()) return;
    FUZZ_CHECK(video->GetShownFrameCount() >= 1, "a playing video has shown its first frame");
    int shown = video->GetShownFrameCount();
    for (int step = 0; step < 40 && video->IsPlaying(); ++step) {
        const auto deadline = std::chrono::steady_clock::now() + fuzz::ThreadWaitLimit();
        while (!video->IsFrameReady() && !video->HasReachedEnd()) {
            FUZZ_CHECK(std::chrono::steady_clock::now() < deadline, "the decoding thread neither decodes nor ends");
            std::this_thread::yield();
        }
        g_wall += 200;
        video->Update(10.f);
        FUZZ_CHECK(video->GetShownFrameCount() >= shown, "shown frames only grow");
        shown = video->GetShownFrameCount();
    }
}

void Check(SManagers& m, CTexAnimBasic* anim, int width, int height) {
    if (anim == nullptr) return;
    FUZZ_CHECK(anim->GetKind() == TAK_VIDEO, "a .video file makes a video");
    CTexAnimVideoOgg* video = static_cast<CTexAnimVideoOgg*>(anim);
    const CRawImage* image = m.texMan.GetTextureImage(video->GetTextureId());
    FUZZ_CHECK(image != nullptr, "a loaded video has its texture");
    if (width > 0) FUZZ_CHECK(image->GetWidth() == width && image->GetHeight() == height, "the described size");
    Play(video);
    delete anim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    SManagers& m = Managers();
    fuzz::InputReader in(data, size);
    const unsigned char selector = in.Byte();
    const std::string bytes = in.Rest();
    TexAnimDesc desc(&m.texMan);
    desc.fileName = "in.video";
    if (selector % 2 == 0) {
        if (!fuzz::WriteWholeFile("in.ogv", ValidVideo().data(), ValidVideo().size())) return 0;
        if (!fuzz::WriteWholeFile("in.video", bytes.data(), bytes.size())) return 0;
        Check(m, m.anims.Create(desc, false), 0, 0);
    } else {
        const std::string description = std::string("VIDEO_ANIMATION \"f\" OGG_FILE \"in.ogv\" LOOP 1 ") +
                                        ((selector & 2) != 0 ? "BUFFER " : "") +
                                        "TEXTURE_OPTIONS WIDTH 24 HEIGHT 16 END_OF_TEXTURE_OPTIONS "
                                        "END_OF_VIDEO_ANIMATION";
        if (!fuzz::WriteWholeFile("in.video", description.data(), description.size())) return 0;
        if (!fuzz::WriteWholeFile("in.ogv", bytes.data(), bytes.size())) return 0;
        CTexAnimBasic* anim = m.anims.Create(desc, false);
        FUZZ_CHECK(anim != nullptr, "the fixed description loads");
        Check(m, anim, 24, 16);
    }
    FUZZ_CHECK(m.anims.GetOggVideoManager()->GetRegisteredCount() == 0, "every video unregistered");
    FUZZ_CHECK(m.anims.GetOggVideoManager()->GetCacheUsed() == 0, "no buffer left in the cache");
    m.texMan.DeleteUnusedTextures();
    FUZZ_CHECK(m.files.GetOpenFileCount() == 0, "files left open");
    return 0;
}

// A description naming every keyword, and videos made by the encoder, streamed and buffered.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("description",
             std::string(1, '\0') +
                 "VIDEO_ANIMATION \"seed\" OGG_FILE \"in.ogv\" AUDIO_FILE \"in.ogg\" AUDIO_GAIN_RATIO 0.5 LOOP 1 "
                 "BUFFER CLEAR_AFTER_STOP TEXTURE_OPTIONS WIDTH 16 HEIGHT 8 FORMAT RGB5_A1 SHARED_TEXTURE \"t\" "
                 "END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION");
    sink.Add("description-rgba", std::string(1, '\0') +
                                     "VIDEO_ANIMATION \"seed\" OGG_FILE \"in.ogv\" TEXTURE_OPTIONS FORMAT RGBA8 "
                                     "WIDTH 30 HEIGHT 10 END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION");
    sink.Add("video-streamed", std::string(1, '\1') + ValidVideo());
    sink.Add("video-buffered", std::string(1, '\3') + EncodeVideo(40, 24, 5));
}
