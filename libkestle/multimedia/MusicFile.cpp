/*
 * Picks a sound decoder by file extension and gives decoders their shared handling of files.
 * CreateMusicDecoder asks GetMusicFileType for the kind and hands the new object to the caller.
 * The base class then opens the file through the virtual file system and delivers the data part in
 * pieces, with m_position counting what has been read. A derived decoder supplies the header
 * values, such as m_dataSize and m_frequency, on which Read and GetLength depend.
 */
#include "libkestle/multimedia/MusicFile.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/multimedia/OGGFile.h"
#include "libkestle/multimedia/WAVFile.h"

namespace {
// Set before main by the FLAC library's registration, when the program links it.
MusicDecoderFactory g_flacFactory = nullptr;
}  // namespace

void RegisterFlacDecoder(MusicDecoderFactory factory) { g_flacFactory = factory; }

CMusicFile* CreateMusicDecoder(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName) {
    switch (GetMusicFileType(fileName)) {
        case MFT_WAV: return new CWAVFile(fs, fileName);
        case MFT_OGG: return new COGGFile(fs, fileName);
        // The factory cannot be null here, because GetMusicFileType answers MFT_FLAC only once one
        // is registered.
        case MFT_FLAC: return g_flacFactory(fs, fileName);
        default: return nullptr;
    }
}

int GetMusicFileType(const nuk::CStr& fileName) {
    const char* name = fileName.GetText();
    // The search for the dot starts after the last separator, so a dot in a directory name is no
    // extension: "a.ogg/track" has the base "track" and is unknown.
    const char* base = name;
    for (const char* p = name; *p != 0; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* dot = std::strrchr(base, '.');
    const char* extension = dot != nullptr ? dot + 1 : "";
    if (strcasecmp(extension, "wav") == 0) return MFT_WAV;
    if (strcasecmp(extension, "ogg") == 0) return MFT_OGG;
    if (strcasecmp(extension, "flac") == 0 && g_flacFactory != nullptr) return MFT_FLAC;
    return MFT_UNKNOWN;
}

CMusicFile::CMusicFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName)
    : m_fs(fs), m_fileName(fileName) {}

CMusicFile::~CMusicFile() {
    FreeData();
    if (m_fd != -1) {
        m_fs->Close(m_fd);
        m_fd = -1;
    }
}

void CMusicFile::FreeData() {
    delete[] m_data;
    m_data = nullptr;
}

bool CMusicFile::FileExists() { return m_fs != nullptr && m_fs->FileExists(m_fileName.GetText()) == 1; }

bool CMusicFile::LoadToMemory() { return false; }

bool CMusicFile::Open(bool asStream) {
    m_fd = m_fs != nullptr ? OpenInputFile(m_fs, m_fileName.GetText()) : -1;
    if (m_fd == -1) {
        NUK_ASSERT_FATAL("\"%s\": can't open wav file\n", m_fileName.GetText());
        return false;
    }
    m_dataStart = 0;
    m_position = 0;
    return asStream ? OpenStream() : true;
}

void CMusicFile::Close() {
    if (m_fd == -1) return;
    m_fs->Close(m_fd);
    m_fd = -1;
}

void CMusicFile::Rewind() {
    if (m_fd == -1) return;
    m_position = 0;
    m_fs->Seek(m_fd, static_cast<long>(m_dataStart), 0);
}

unsigned CMusicFile::Read(void* buffer, unsigned bytes) {
    if (m_fd == -1 || m_position >= m_dataSize) return 0;
    // Never reads past the data part into whatever follows it: with 1000 data bytes and 900
    // delivered, a request for 256 becomes 100.
    const unsigned wanted = std::min(bytes, m_dataSize - m_position);
    const int read = m_fs->Read(m_fd, buffer, wanted);
    if (read <= 0) return 0;
    m_position += static_cast<unsigned>(read);
    return static_cast<unsigned>(read);
}

int64_t CMusicFile::GetLength() {
    // Bytes over frequency is the time of 8-bit mono; each doubling of the sample halves it.
    // 176400 bytes of 16-bit stereo at 44100 Hz give 4, then 2, then 1 second, so 1000.
    float seconds = m_frequency != 0 ? static_cast<float>(m_dataSize) / static_cast<float>(m_frequency) : 0.0f;
    if (IsStereo()) seconds /= 2.0f;
    if (Is16Bit()) seconds /= 2.0f;
    if (IsIMA4()) seconds *= 1.75f;
    return static_cast<int64_t>(seconds * 1000.0f);
}

void CMusicFile::GetInfoText(nuk::CStr& out) {
    nuk::CStr::Format(out, "file name: %s\ndata size: %d B\nfrequency: %d Hz\ntime: %d:%d\n",
                      m_fileName.GetText(), static_cast<int>(m_dataSize), static_cast<int>(m_frequency),
                      static_cast<int>(m_duration / 60), static_cast<int>(m_duration % 60));
}
