#pragma once
// COGGFile: Ogg Vorbis files decoded by libvorbisfile, read through the engine's file system.
// Delivers interleaved 16-bit signed little-endian PCM, mono or stereo.

#include <vorbis/vorbisfile.h>

#include "libkestle/multimedia/MusicFile.h"

class COGGFile : public CMusicFile {
public:
    COGGFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName);
    ~COGGFile() override;

    // Decodes the whole stream into memory; false unless every byte of it was decoded.
    bool LoadToMemory() override;
    void Close() override;
    void Rewind() override;
    unsigned Read(void* buffer, unsigned bytes) override;
    unsigned GetRemainingTime() override;
    // Sets up libvorbisfile over the opened file and reads the stream's format and length.
    // Streams of more than two channels are refused with a report.
    bool OpenStream() override;

private:
    static size_t ReadCallback(void* ptr, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, ogg_int64_t offset, int whence);
    static int CloseCallback(void* source);
    static long TellCallback(void* source);
    void ClearDecoder();

    OggVorbis_File m_vorbis;
    bool m_vorbisOpen = false;  // m_vorbis was set up by ov_open_callbacks
};
