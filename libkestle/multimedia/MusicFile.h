#pragma once
// CMusicFile: the decoder interface of sound and music files. A decoder opens its file through
// a virtual file system, reads the header into an OpenAL format, a frequency and a data size,
// and either decodes the whole file into memory (LoadToMemory, for the buffer cache) or hands
// out decoded PCM piece by piece (Open(true), Read until 0, Rewind to loop, Close; for the
// stream player). It is deleted after either use.

#include <cstdint>

#include "NUK/Str.h"

namespace nuk {
class CVirtualFileSystem;
}

// OpenAL formats of the decoders; 0 means no usable format.
enum : int {
    kFormatMono8 = 0x1100,
    kFormatMono16 = 0x1101,
    kFormatStereo8 = 0x1102,
    kFormatStereo16 = 0x1103,
    kFormatMonoIMA4 = 0x1300,
    kFormatStereoIMA4 = 0x1301,
};

// Decoder kinds by extension.
enum : int { MFT_UNKNOWN = 0, MFT_WAV = 1, MFT_OGG = 2, MFT_FLAC = 3 };

// The decoder kind of a file name: the text after the last '.' that follows the last '/' or
// '\', compared without regard to case: "wav" 1, "ogg" 2, "flac" 3, anything else 0. "flac"
// counts only in a program that links the FLAC decoder (see RegisterFlacDecoder).
int GetMusicFileType(const nuk::CStr& fileName);

class CMusicFile;
using MusicDecoderFactory = CMusicFile* (*)(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName);
// The FLAC decoder lives in a library of its own (kestle_flac) that only programs with FLAC
// support link; linking it registers its factory before main. Without it, FLAC files are not
// recognised.
void RegisterFlacDecoder(MusicDecoderFactory factory);
// A new decoder of the kind GetMusicFileType gives, or null for an unknown kind.
CMusicFile* CreateMusicDecoder(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName);

class CMusicFile {
public:
    CMusicFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName);
    // Frees the in-memory data and closes the file when it is open.
    virtual ~CMusicFile();
    CMusicFile(const CMusicFile&) = delete;
    CMusicFile& operator=(const CMusicFile&) = delete;

    // Whether the file system can open the file for reading.
    virtual bool FileExists();
    // Decodes the whole file into the in-memory data; this class decodes nothing.
    virtual bool LoadToMemory();
    // Opens the file for reading (a failure is a fatal report naming the file); with asStream
    // the stream header is read too (OpenStream) and decides the result.
    virtual bool Open(bool asStream);
    virtual void Close();
    virtual const unsigned char* GetData() { return m_data; }
    virtual int GetFormat() { return m_format; }
    virtual unsigned GetDataSize() { return m_dataSize; }
    virtual unsigned GetFrequency() { return m_frequency; }
    virtual bool IsMono() { return m_format == kFormatMono8 || m_format == kFormatMono16; }
    virtual bool IsStereo() { return m_format == kFormatStereo8 || m_format == kFormatStereo16; }
    virtual bool Is16Bit() { return m_format == kFormatMono16 || m_format == kFormatStereo16; }
    virtual bool Is8Bit() { return m_format == kFormatMono8 || m_format == kFormatStereo8; }
    virtual bool IsIMA4() { return m_format == kFormatMonoIMA4; }
    // When open: back to the first data byte.
    virtual void Rewind();
    // Up to bytes bytes of the data from the current position; 0 at the end of the data or
    // when the file is not open.
    virtual unsigned Read(void* buffer, unsigned bytes);
    virtual unsigned GetDuration() { return m_duration; }
    // Length in milliseconds.
    virtual int64_t GetLength();
    virtual unsigned GetRemainingTime() { return 0; }
    virtual void GetInfoText(nuk::CStr& out);
    // Reads the stream header of an opened file; this class has none.
    virtual bool OpenStream() { return false; }

    const nuk::CStr& GetFileName() const { return m_fileName; }
    bool IsOpen() const { return m_fd != -1; }
    unsigned GetPosition() const { return m_position; }

protected:
    // Frees the in-memory data.
    void FreeData();

    nuk::CVirtualFileSystem* m_fs;
    nuk::CStr m_fileName;
    int m_format = 0;
    unsigned m_dataSize = 0;
    unsigned m_frequency = 0;
    unsigned m_duration = 0;  // whole seconds
    int m_fd = -1;
    unsigned m_dataStart = 0;
    unsigned m_position = 0;  // bytes delivered by Read since Open or Rewind
    unsigned char* m_data = nullptr;
};
