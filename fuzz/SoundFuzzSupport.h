#pragma once
// Shared by the sound file fuzz targets: the input is written to a file in a private temporary
// directory and decoded through the engine's file system, both whole and streamed, checking
// what the decoders promise.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/multimedia/MusicFile.h"
#include "tests/support/SoundEncoding.h"

namespace sound_fuzz {

// The file every input is written to (absolute, in the process's scratch folder).
inline const std::string& InputPath(const char* extension) {
    static const std::string path = fuzz::Scratch() + "/input." + extension;
    return path;
}

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

// Decodes the file with a fresh decoder made by make (whole, then streamed twice with a rewind)
// and checks the decoders' promises.
template <class Make>
void Exercise(const std::string& path, Make make) {
    nuk::CVirtualFileSystem fs;
    {
        CMusicFile* whole = make(&fs, path.c_str());
        if (whole->LoadToMemory()) {
            if (whole->GetData() == nullptr && whole->GetDataSize() > 0) std::abort();
            if (whole->GetFormat() == 0) std::abort();
            // Every byte of the decode is readable.
            volatile unsigned char sum = 0;
            for (unsigned i = 0; i < whole->GetDataSize(); ++i) sum = sum + whole->GetData()[i];
        }
        delete whole;
    }
    CMusicFile* stream = make(&fs, path.c_str());
    if (stream->Open(true)) {
        static unsigned char buffer[4099];
        for (int pass = 0; pass < 2; ++pass) {
            uint64_t total = 0;
            for (int reads = 0; reads < 100000; ++reads) {
                const unsigned asked = 1 + static_cast<unsigned>(reads * 977) % sizeof buffer;
                const unsigned got = stream->Read(buffer, asked);
                if (got > asked) std::abort();  // never more than asked
                if (got == 0) break;
                total += got;
            }
            (void)total;
            stream->Rewind();
        }
        stream->Close();
    }
    delete stream;
}

}  // namespace sound_fuzz
