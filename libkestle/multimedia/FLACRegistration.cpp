// Registers the FLAC decoder with the music-file factory when a program links the FLAC
// library (kestle_flac). Programs without it do not recognise FLAC files.

#include "libkestle/multimedia/FLACFile.h"

// Referenced by the library's link options, so that this object (and its registration) is
// part of every program that links the library.
extern "C" {
extern const int kestle_flac_linked;
const int kestle_flac_linked = 1;
}

namespace {

CMusicFile* CreateFlacDecoder(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName) {
    return new CFLACFile(fs, fileName);
}

const bool kRegistered = (RegisterFlacDecoder(&CreateFlacDecoder), true);

}  // namespace
