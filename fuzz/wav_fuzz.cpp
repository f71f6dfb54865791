// Fuzz target: WAV files through CWAVFile, loaded whole and streamed.

#include <cstddef>
#include <cstdint>

#include "SoundFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/multimedia/WAVFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = sound_fuzz::InputPath("wav");
    sound_fuzz::WriteInput(path, data, size);
    sound_fuzz::Exercise(path, [](nuk::CVirtualFileSystem* fs, const char* name) -> CMusicFile* {
        return new CWAVFile(fs, name);
    });
    return 0;
}

// Seeds: 8-bit mono and 16-bit stereo PCM, IMA4 mono and stereo, and a file with a chunk the
// reader skips before its data.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    using namespace sound_encoding;
    const std::vector<int16_t> tone = Sine(1, 8000, 400);
    std::string bytes8;
    for (int16_t sample : tone) bytes8 += static_cast<char>((sample >> 8) + 128);
    sink.Add("pcm8-mono", PcmWav(1, 8000, 8, bytes8));
    sink.Add("pcm16-stereo", PcmWav(2, 11025, 16, Bytes(Sine(2, 11025, 300))));
    // IMA4 blocks: a 4-byte header per channel, then 4-bit codes of any value.
    const std::string codes = Bytes(tone).substr(0, 512);
    for (unsigned channels : {1u, 2u})
        sink.Add(channels == 1 ? "ima4-mono" : "ima4-stereo",
                 Riff(Chunk("fmt ", FmtPayload(0xFFFE, channels, 22050, 4)) + Chunk("data", codes)));
    sink.Add("pcm16-with-list-chunk",
             Riff(Chunk("fmt ", FmtPayload(1, 1, 8000, 16)) + Chunk("LIST", "INFOname") + Chunk("data", Bytes(tone))));
}
