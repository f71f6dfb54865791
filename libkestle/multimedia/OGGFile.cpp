/*
 * Decodes Ogg Vorbis into 16-bit PCM through libvorbisfile, which reaches the file only through
 * four static callbacks that receive the COGGFile as their source pointer. OpenStream sets the
 * decoder up over the open descriptor m_fd and works out format, length and duration; Read then
 * decodes on demand, and LoadToMemory repeats Read until the whole stream is in one buffer.
 * Lengths and m_position count decoded bytes, not file bytes. m_vorbisOpen records whether
 * ov_clear is still owed.
 */
#include "libkestle/multimedia/OGGFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"

namespace {
// The first allocation of an in-memory decode; it grows with the data actually decoded, so a
// header that claims more than the stream holds costs no more than the stream.
constexpr unsigned kFirstLoadChunk = 1u << 20;
}  // namespace

COGGFile::COGGFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName) : CMusicFile(fs, fileName) {
    std::memset(&m_vorbis, 0, sizeof m_vorbis);
}

// Has to happen here, as ov_clear calls back into this object and uses its m_fs and m_fd.
COGGFile::~COGGFile() { ClearDecoder(); }

void COGGFile::ClearDecoder() {
    if (!m_vorbisOpen) return;
    // The close callback gives the descriptor back to the file system.
    ov_clear(&m_vorbis);
    m_vorbisOpen = false;
}

size_t COGGFile::ReadCallback(void* ptr, size_t size, size_t count, void* source) {
    COGGFile* file = static_cast<COGGFile*>(source);
    if (file->m_fd == -1) return 0;
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    const int read = file->m_fs->Read(file->m_fd, ptr, static_cast<unsigned>(std::min<size_t>(bytes, 0x7FFFFFFF)));
    return read > 0 ? static_cast<size_t>(read) : 0;
}

// Returns 0 or -1 as fseek does, not the new position. If the first probing seek fails,
// libvorbisfile treats the stream as unseekable, ov_pcm_total gives a negative length and
// OpenStream refuses the file.
int COGGFile::SeekCallback(void* source, ogg_int64_t offset, int whence) {
    COGGFile* file = static_cast<COGGFile*>(source);
    if (file->m_fd == -1) return -1;
    return file->m_fs->Seek(file->m_fd, static_cast<long>(static_cast<int32_t>(offset)), whence) < 0 ? -1 : 0;
}

int COGGFile::CloseCallback(void* source) {
    COGGFile* file = static_cast<COGGFile*>(source);
    if (file->m_fd == -1) return 0;
    const int result = file->m_fs->Close(file->m_fd);
    // Marks the descriptor as gone, so that a later callback does not close the same number twice.
    file->m_fd = -1;
    return result;
}

long COGGFile::TellCallback(void* source) {
    COGGFile* file = static_cast<COGGFile*>(source);
    return file->m_fd == -1 ? -1 : file->m_fs->Tell(file->m_fd);
}

bool COGGFile::OpenStream() {
    if (m_fd == -1) {
        NUK_ASSERT_RLS("trying to read unopend file\n");
        return false;
    }
    ClearDecoder();
    std::memset(&m_vorbis, 0, sizeof m_vorbis);
    m_vorbisOpen = true;
    const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (ov_open_callbacks(this, &m_vorbis, nullptr, 0, callbacks) != 0) {
        // A failed set-up leaves nothing to clear; the descriptor stays ours to close.
        m_vorbisOpen = false;
        NUK_ASSERT_RLS("\"%s:\": unable to open ogg music file; bad format\n", m_fileName.GetText());
        return false;
    }
    // From here on a refusal leaves m_vorbisOpen set, so Close or the destructor still frees the
    // decoder.
    const vorbis_info* info = ov_info(&m_vorbis, -1);
    if (info == nullptr) {
        NUK_ASSERT_RLS("can't get ov info\n");
        return false;
    }
    if (info->channels < 1 || info->channels > 2) {
        NUK_ASSERT_RLS("\"%s\": %i channels are not supported\n", m_fileName.GetText(), info->channels);
        return false;
    }
    const ogg_int64_t samples = ov_pcm_total(&m_vorbis, -1);
    // Two bytes per sample and channel: 441,000 stereo samples make 1,764,000 bytes. The total has
    // to fit the 32-bit m_dataSize, so longer streams are refused.
    const ogg_int64_t bytes = samples * info->channels * 2;
    if (samples < 0 || bytes > 0xFFFFFFFFll || info->rate <= 0) {
        NUK_ASSERT_RLS("\"%s:\": unable to open ogg music file; bad format\n", m_fileName.GetText());
        return false;
    }
    const double seconds = ov_time_total(&m_vorbis, -1);
    // Whole seconds, rounded down: 61.9 becomes 61. A length outside the range becomes 0, for
    // which GetRemainingTime answers 0.
    m_duration = seconds > 0.0 && seconds < 4294967295.0 ? static_cast<unsigned>(seconds) : 0;
    m_frequency = static_cast<unsigned>(info->rate);
    m_dataSize = static_cast<unsigned>(bytes);
    m_dataStart = 0;
    m_format = info->channels == 1 ? kFormatMono16 : kFormatStereo16;
    return true;
}

void COGGFile::Close() {
    if (m_fd == -1 && !m_vorbisOpen) return;
    CMusicFile::Close();
    ClearDecoder();
}

void COGGFile::Rewind() {
    if (m_fd == -1) return;
    CMusicFile::Rewind();
    // The decoder keeps its own position and buffered data, so it is sent back to time zero
    // separately; it moves the descriptor through SeekCallback.
    if (m_vorbisOpen) ov_time_seek(&m_vorbis, 0.0);
}

unsigned COGGFile::Read(void* buffer, unsigned bytes) {
    if (m_fd == -1 || !m_vorbisOpen || m_position >= m_dataSize) return 0;
    char* out = static_cast<char*>(buffer);
    unsigned total = 0;
    // One ov_read call usually delivers far less than was asked for, at most one decoded packet,
    // hence the loop. The arguments 0, 2, 1 select little-endian, 16-bit, signed samples.
    while (total < bytes) {
        int section = 0;
        const unsigned missing = std::min(bytes - total, 0x7FFFFFFFu);
        const long result = ov_read(&m_vorbis, out + total, static_cast<int>(missing), 0, 2, 1, &section);
        if (result == 0) break;
        if (result == OV_HOLE) {
            NUK_ASSERT_RLS("\"%s\": there was an interruption in the data\n", m_fileName.GetText());
            return 0;
        }
        if (result == OV_EBADLINK) {
            NUK_ASSERT_RLS("\"%s\": invalid stream section was supplied to libvorbisfile, or the requested link is corrupt\n",
                           m_fileName.GetText());
            return 0;
        }
        if (result < 0) break;
        total += static_cast<unsigned>(result);
    }
    m_position += total;
    return total;
}

bool COGGFile::LoadToMemory() {
    if (!Open(true)) {
        NUK_ASSERT_RLS("can't load ogg file data into memory; unable to read file format");
        return false;
    }
    FreeData();
    const unsigned size = m_dataSize;
    unsigned capacity = std::min(size, kFirstLoadChunk);
    unsigned char* data = new (std::nothrow) unsigned char[capacity > 0 ? capacity : 1];
    if (data == nullptr) {
        NUK_ASSERT_RLS("can't load ogg file data into memory; unable to allocate %i bytes", static_cast<int>(size));
        return false;
    }
    Rewind();
    unsigned filled = 0;
    while (filled < size) {
        if (filled == capacity) {
            // Doubles only while the result cannot pass size, so the product never overflows. For
            // 5,000,000 bytes the capacity goes 1,048,576, 2,097,152, 4,194,304 and then exactly
            // 5,000,000.
            const unsigned grown = capacity > size / 2 ? size : capacity * 2;
            unsigned char* larger = new (std::nothrow) unsigned char[grown];
            if (larger == nullptr) {
                NUK_ASSERT_RLS("can't load ogg file data into memory; unable to allocate %i bytes", static_cast<int>(size));
                delete[] data;
                return false;
            }
            std::memcpy(larger, data, filled);
            delete[] data;
            data = larger;
            capacity = grown;
        }
        const unsigned read = Read(data + filled, capacity - filled);
        if (read == 0) break;
        filled += read;
    }
    // A stream that ends before its announced length is refused: the buffer would otherwise
    // hold bytes that were never decoded.
    if (filled != size || size == 0) {
        NUK_ASSERT_RLS("can't load ogg file data into memory; error while reading");
        delete[] data;
        return false;
    }
    m_data = data;
    return true;
}

unsigned COGGFile::GetRemainingTime() {
    if (m_dataSize == 0 || m_duration == 0) return 0;
    // The product needs 64 bits: at byte 26,460,000 of 35,280,000 in a 200-second stream it is
    // 5,292,000,000, beyond 32 bits. The division gives 150 seconds played, so 50 remain.
    return m_duration - static_cast<unsigned>(static_cast<uint64_t>(m_position) * m_duration / m_dataSize);
}
