// Fuzz target: OGG files through COGGFile, loaded whole and streamed.

#include <cstddef>
#include <cstdint>

#include "SoundFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/multimedia/OGGFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = sound_fuzz::InputPath("ogg");
    sound_fuzz::WriteInput(path, data, size);
    sound_fuzz::Exercise(path, [](nuk::CVirtualFileSystem* fs, const char* name) -> CMusicFile* {
        return new COGGFile(fs, name);
    });
    return 0;
}

// Seeds: Ogg Vorbis written by libvorbisenc, mono and stereo, short and a few pages long.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    using namespace sound_encoding;
    sink.Add("vorbis-mono-short", EncodeVorbis(1, 8000, Sine(1, 8000, 800)));
    sink.Add("vorbis-stereo", EncodeVorbis(2, 22050, Sine(2, 22050, 22050 / 2)));
}
