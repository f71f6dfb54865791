#pragma once
// Test helpers of the video texture tests: small Ogg/Theora files made with libtheora's own
// encoder (optionally beside a Vorbis stream in the same file), the description files that
// name them, and what a video took from its description.

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libkestle/core/texanim/OggVideoManager.h"
#include "libkestle/core/texanim/TexAnimManager.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "libkestle/core/textures/RawImage.h"
#include "libkestle/core/textures/TextureManager.h"

namespace video_test {

// One Y'CbCr sample of a picture.
struct SYuv {
    uint8_t y, cb, cr;
};

inline constexpr SYuv kWhite = {235, 128, 128};
inline constexpr SYuv kBlack = {16, 128, 128};
inline constexpr SYuv kRed = {81, 90, 240};
inline constexpr SYuv kBlue = {41, 240, 110};

struct SVideoSpec {
    int width = 32;       // picture
    int height = 32;
    int offsetX = 0;      // the picture within the coded frame (whose size is rounded up to 16)
    int offsetY = 0;
    int frames = 3;
    int fps = 25;
    bool vorbisStream = false;  // a Vorbis stream's headers in the same file, its BOS page first
    SYuv padding = kBlack;      // the coded frame outside the picture
    // The colour of picture pixel (x, y) in frame; y = 0 is the top row.
    std::function<SYuv(int frame, int x, int y)> pixel = [](int, int, int) { return kWhite; };
};

inline void AppendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// The header pages of a Vorbis stream: the BOS page and the pages of the other two headers.
inline void VorbisHeaderPages(std::string* bosPage, std::string* otherPages) {
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(0, vorbis_encode_init_vbr(&info, 1, 22050, 0.1f));
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 77);
    ogg_page page;
    ogg_stream_packetin(&stream, &header);
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(*bosPage, page);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(*otherPages, page);
    ogg_stream_clear(&stream);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

// The bytes of an Ogg file holding spec's frames as Theora 4:2:0 at the highest quality.
inline std::string EncodeTheora(const SVideoSpec& spec) {
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>((spec.width + spec.offsetX + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((spec.height + spec.offsetY + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(spec.width);
    info.pic_height = static_cast<ogg_uint32_t>(spec.height);
    info.pic_x = static_cast<ogg_uint32_t>(spec.offsetX);
    info.pic_y = static_cast<ogg_uint32_t>(spec.offsetY);
    info.fps_numerator = static_cast<ogg_uint32_t>(spec.fps);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = 63;
    info.target_bitrate = 0;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    EXPECT_NE(nullptr, encoder);
    if (encoder == nullptr) return std::string();
    th_comment comment;
    th_comment_init(&comment);

    std::string vorbisBos, vorbisHeaders;
    if (spec.vorbisStream) VorbisHeaderPages(&vorbisBos, &vorbisHeaders);

    std::string out = vorbisBos;
    ogg_stream_state stream;
    ogg_stream_init(&stream, 4242);
    ogg_page page;
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        // The identification header alone on the beginning-of-stream page.
        if (first) {
            while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
            out += vorbisHeaders;
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    const int frameWidth = static_cast<int>(info.frame_width);
    const int frameHeight = static_cast<int>(info.frame_height);
    std::vector<uint8_t> y(static_cast<size_t>(frameWidth * frameHeight));
    std::vector<uint8_t> cb(static_cast<size_t>(frameWidth * frameHeight / 4));
    std::vector<uint8_t> cr(cb.size());
    for (int frame = 0; frame < spec.frames; ++frame) {
        std::fill(y.begin(), y.end(), spec.padding.y);
        std::fill(cb.begin(), cb.end(), spec.padding.cb);
        std::fill(cr.begin(), cr.end(), spec.padding.cr);
        for (int row = 0; row < spec.height; ++row) {
            for (int x = 0; x < spec.width; ++x) {
                const SYuv c = spec.pixel(frame, x, row);
                const int fx = x + spec.offsetX, fy = row + spec.offsetY;
                y[static_cast<size_t>(fy * frameWidth + fx)] = c.y;
                cb[static_cast<size_t>((fy / 2) * (frameWidth / 2) + fx / 2)] = c.cb;
                cr[static_cast<size_t>((fy / 2) * (frameWidth / 2) + fx / 2)] = c.cr;
            }
        }
        th_ycbcr_buffer buffer;
        buffer[0] = {frameWidth, frameHeight, frameWidth, y.data()};
        buffer[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, cb.data()};
        buffer[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, cr.data()};
        EXPECT_EQ(0, th_encode_ycbcr_in(encoder, buffer));
        while (th_encode_packetout(encoder, frame == spec.frames - 1, &packet) > 0) {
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

// A text description of a video of oggFile; body holds further keywords.
inline std::string Description(const std::string& oggFile, const std::string& body = "",
                               const std::string& options = "WIDTH 32 HEIGHT 32") {
    return "VIDEO_ANIMATION \"v\"\nOGG_FILE \"" + oggFile + "\"\n" + body + "\nTEXTURE_OPTIONS " + options +
           " END_OF_TEXTURE_OPTIONS\nEND_OF_VIDEO_ANIMATION\n";
}

// What video took from its description, one field a line: its Ogg file, its sound file and
// whether the sound plays, the gain, LOOP, BUFFER (as the video and its registry hold it),
// CLEAR_AFTER_STOP, the texture options, and the texture made for them.
inline std::string Taken(CTexAnimVideoOgg& video) {
    std::ostringstream out;
    out << "ogg file: " << video.GetOggFileName().GetText() << "\nsound file: " << video.GetSoundFileName().GetText()
        << (video.HasSound() ? " (plays)" : "") << "\ngain: " << video.GetGain() << "\nloop: " << video.GetLoop()
        << "\nbuffered: " << video.IsBuffered();
    CTexAnimManager* manager = video.GetManager();
    COggVideoManager* registry = manager != nullptr ? manager->GetOggVideoManager() : nullptr;
    if (registry != nullptr && video.GetRegistryIndex() != -1)
        out << " (registry: " << registry->IsBuffered(video.GetRegistryIndex()) << ")";
    out << "\nclear after stop: " << video.GetClearAfterStop() << "\nsize: " << video.GetOptionWidth() << "x"
        << video.GetOptionHeight() << "\nformat: " << video.GetOptionFormat() << "\nshared texture: "
        << (video.GetSharedTextureName() != nullptr ? video.GetSharedTextureName() : "(none)");
    const CTextureManager* textures = manager != nullptr ? manager->GetTextureManager() : nullptr;
    const STextureRecord* record = textures != nullptr ? textures->GetRecord(video.GetTextureId()) : nullptr;
    if (record == nullptr) return out.str() + "\ntexture: (none)\n";
    // An unnamed texture's name is its address: only a named one's tells.
    out << "\ntexture: " << (record->kind == 1 ? record->name : "(unnamed)") << " " << record->width << "x"
        << record->height << " " << (record->image != nullptr ? record->image->GetInternalFormat() : 0u) << "\n";
    return out.str();
}

}  // namespace video_test
