// Fuzz target: FLAC files through CFLACFile, loaded whole and streamed.

#include <cstddef>
#include <cstdint>

#include "SoundFuzzSupport.h"
#include "libkestle/multimedia/FLACFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = sound_fuzz::InputPath("flac");
    sound_fuzz::WriteInput(path, data, size);
    sound_fuzz::Exercise(path, [](nuk::CVirtualFileSystem* fs, const char* name) -> CMusicFile* {
        return new CFLACFile(fs, name);
    });
    return 0;
}
