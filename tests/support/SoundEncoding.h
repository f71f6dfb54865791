/*
 * Builds sound data from interleaved samples, as byte strings or as a file. The WAV side nests:
 * little-endian writers fill a format payload, chunks wrap payloads and a RIFF header wraps the
 * chunks, so other layouts can be put together from the inner pieces. The same 16-bit samples can
 * become WAV data bytes, go to the Vorbis encoder directly, or be widened to 32 bits for the FLAC
 * encoder. No state is kept between calls.
 */
#pragma once
// Sound files made in memory or on disk for tests and fuzz seeds: WAV bytes (PCM and the
// chunks around them), Ogg Vorbis through libvorbisenc and FLAC through libFLAC's encoder.
// Users link libvorbisenc besides what the engine links.

#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sound_encoding {

// Keeps only the low 16 bits of v; higher bits are dropped without notice.
inline void PutLe16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first: 0x00012345 comes out as the bytes 45 23 01 00.
inline void PutLe32(std::string& out, unsigned v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}
// id has to be four characters, since it is written as it stands.
inline std::string Chunk(const std::string& id, const std::string& payload) {
    std::string out = id;
    PutLe32(out, static_cast<unsigned>(payload.size()));
    out += payload;
    // RIFF chunks start on even offsets, so an odd payload gets a pad byte that the size field
    // does not count: 3 bytes of payload give size 3 and a 12-byte chunk.
    if (payload.size() % 2 != 0) out += '\0';
    return out;
}
inline std::string FmtPayload(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
    std::string fmt;
    PutLe16(fmt, tag);
    PutLe16(fmt, channels);
    PutLe32(fmt, rate);
    // Bytes per second, then bytes per frame: 2 channels at 44100 Hz and 16 bits give 176400 and
    // 4.
    PutLe32(fmt, rate * channels * bits / 8);
    PutLe16(fmt, channels * bits / 8);
    PutLe16(fmt, bits);
    return fmt;
}
// A RIFF file of the given chunks.
inline std::string Riff(const std::string& chunks) {
    std::string out = "RIFF";
    // The size counts the "WAVE" tag (4 bytes) and the chunks, but not the 8 bytes of "RIFF" and
    // the size itself.
    PutLe32(out, static_cast<unsigned>(chunks.size() + 4));
    out += "WAVE";
    out += chunks;
    return out;
}
// A PCM WAV of data bytes.
inline std::string PcmWav(unsigned channels, unsigned rate, unsigned bits, const std::string& data) {
    return Riff(Chunk("fmt ", FmtPayload(1, channels, rate, bits)) + Chunk("data", data));
}
inline std::string Bytes(const std::vector<int16_t>& samples) {
    std::string out;
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE, written FE FF.
    for (int16_t s : samples) PutLe16(out, static_cast<uint16_t>(s));
    return out;
}
// Interleaved frames of a sine tone (each channel its own phase offset).
inline std::vector<int16_t> Sine(unsigned channels, unsigned rate, unsigned frames, double hz = 441.0,
                                 double amplitude = 12000.0) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    // The channel number is added as radians, so channels differ from the first frame on: with the
    // default amplitude, frame 0 holds 0 on channel 0 and 10097 on channel 1.
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * hz * i / rate + c)));
    return out;
}

// Ogg Vorbis bytes of interleaved 16-bit samples; empty when the encoder refuses the layout.
inline std::string EncodeVorbis(unsigned channels, unsigned rate, const std::vector<int16_t>& samples) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), 0.4f) != 0) {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // With a single stream any serial number serves; a fixed one adds no variation between runs.
    ogg_stream_init(&stream, 1234);
    std::string out;
    ogg_page page;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing here closes the header pages, because Vorbis audio must begin on a fresh page. Page
    // pointers lead into the stream's own buffers, so the bytes are copied out before the next
    // call on it.
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.append(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len));
    }
    // Samples that do not fill a last frame are left out.
    const size_t frames = samples.size() / channels;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // 10000 frames go in as 4096, 4096 and 1808; the next round finds 0 and announces the end.
        const size_t count = std::min<size_t>(4096, frames - done);
        if (count == 0) {
            // Zero frames tell the encoder that the input is over, so it releases the samples it
            // still holds and marks the last packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            // Splits the interleaved frames into one float array per channel, scaled so that
            // -32768 becomes -1.0.
            for (size_t i = 0; i < count; ++i)
                for (unsigned c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // A block comes out only once enough samples have gathered, so one round of input may
        // yield none or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    out.append(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
                    out.append(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len));
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Ends the loop after the closing round even if no page carried the end mark.
        if (count == 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.append(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len));
    }
    // Torn down in reverse order of setup: the block refers to the dsp state, and that state to
    // info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Writes a FLAC file of interleaved samples (of bits bits each) to path.
inline bool WriteFlac(const std::string& path, unsigned channels, unsigned bits, unsigned rate,
                      const std::vector<int32_t>& samples) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr) return false;
    // The settings must come before the init call, which fixes them for the stream.
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, samples.size() / channels);
    bool ok = FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) ==
              FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The encoder counts samples per channel, so 8 stereo values are passed as 4.
    if (ok)
        ok = FLAC__stream_encoder_process_interleaved(encoder, samples.data(),
                                                      static_cast<unsigned>(samples.size() / channels));
    // finish stands first so that it runs even after a failure; it writes out the last block and
    // closes the file, and its own failure also makes the result false.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}
// Values are kept, not rescaled, so the result goes with 16 bits in WriteFlac.
inline std::vector<int32_t> Widen(const std::vector<int16_t>& samples) {
    return std::vector<int32_t>(samples.begin(), samples.end());
}

}  // namespace sound_encoding
