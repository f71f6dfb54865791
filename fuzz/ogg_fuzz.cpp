// Fuzz target: OGG files through COGGFile, loaded whole and streamed.

#include <cstddef>
#include <cstdint>

#include "SoundFuzzSupport.h"
#include "libkestle/multimedia/OGGFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = sound_fuzz::InputPath("ogg");
    sound_fuzz::WriteInput(path, data, size);
    sound_fuzz::Exercise(path, [](nuk::CVirtualFileSystem* fs, const char* name) -> CMusicFile* {
        return new COGGFile(fs, name);
    });
    return 0;
}
