// Fuzz target: FLAC files through CFLACFile, loaded whole and streamed.

#include <cstddef>
#include <cstdint>

#include "SoundFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/multimedia/FLACFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = sound_fuzz::InputPath("flac");
    sound_fuzz::WriteInput(path, data, size);
    sound_fuzz::Exercise(path, [](nuk::CVirtualFileSystem* fs, const char* name) -> CMusicFile* {
        return new CFLACFile(fs, name);
    });
    return 0;
}

// Seeds: FLAC written by libFLAC's encoder: 16-bit mono, 8-bit stereo and 24-bit mono.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    using namespace sound_encoding;
    const std::string path = fuzz::Work() + "/seed.flac";
    const struct {
        const char* name;
        unsigned channels, bits, rate;
    } kLayouts[] = {{"flac16-mono", 1, 16, 8000}, {"flac8-stereo", 2, 8, 11025}, {"flac24-mono", 1, 24, 44100}};
    for (const auto& l : kLayouts) {
        std::vector<int32_t> samples = Widen(Sine(l.channels, l.rate, 1500));
        for (int32_t& s : samples) s = l.bits == 8 ? s >> 8 : l.bits == 24 ? s * 256 : s;
        if (WriteFlac(path, l.channels, l.bits, l.rate, samples)) sink.AddFile(l.name, path);
    }
}
