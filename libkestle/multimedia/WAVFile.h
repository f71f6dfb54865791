#pragma once
// CWAVFile: RIFF WAVE files (PCM of 8 or 16 bits, mono or stereo; IMA4 where OpenAL knows it).

#include "libkestle/multimedia/MusicFile.h"

class CWAVFile : public CMusicFile {
public:
    CWAVFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName) : CMusicFile(fs, fileName) {}
    ~CWAVFile() override;

    // Reads the whole file, walks its chunks and copies the data chunk into memory. True when
    // the header is good (a "fmt " with a usable format and a "data" chunk, each lying whole
    // in the file). The duration is not set on this path.
    bool LoadToMemory() override;
    unsigned GetRemainingTime() override;
    // Walks the chunks of the opened file and seeks to the first data byte. The duration is
    // set from the data size.
    bool OpenStream() override;

    int GetFormatTag() const { return m_formatTag; }

    // What a chunk walk found.
    struct SHeader {
        bool sawFormat = false;
        bool sawData = false;
        unsigned dataOffset = 0;  // file offset of the first data byte
        unsigned dataSize = 0;
    };

private:
    // Reads count bytes at offset into out; false when they cannot be read whole.
    using ReadAt = bool (*)(void* source, unsigned offset, void* out, unsigned count);
    // Walks the chunks of a file of fileLength bytes; fills the format fields of this object.
    SHeader WalkChunks(ReadAt read, void* source, unsigned fileLength);
    void ParseFormat(const unsigned char* fmt);

    int m_formatTag = 0;
};
