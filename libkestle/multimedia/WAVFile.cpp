/*
 * Reads RIFF WAVE headers by walking the chunks, either over an open file or over a copy of the
 * file in memory. OpenStream and LoadToMemory both go through WalkChunks and differ only in the
 * read function they pass in. The walk hands a "fmt " chunk to ParseFormat, which sets the format,
 * tag and frequency of the object, and returns the place of the sample data. OpenStream then
 * leaves the file positioned on that data, while LoadToMemory copies it out and closes the file. A
 * format of 0 means that the samples cannot be played, and both callers refuse it.
 */
#include "libkestle/multimedia/WAVFile.h"

#include <AL/al.h>

#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"

namespace {

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// processor matters. Each byte is widened to unsigned first, since shifting a promoted int left by
// 24 could run into its sign bit.
unsigned Le32(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 |
           static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[3]) << 24;
}
unsigned Le16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

struct SMemory {
    const unsigned char* bytes;
    unsigned length;
};

// The source is an SMemory. The second test subtracts instead of adding offset and count, because
// that sum could wrap around and pass.
bool ReadFromMemory(void* source, unsigned offset, void* out, unsigned count) {
    const SMemory* memory = static_cast<const SMemory*>(source);
    if (offset > memory->length || count > memory->length - offset) return false;
    std::memcpy(out, memory->bytes + offset, count);
    return true;
}

struct SDescriptor {
    nuk::CVirtualFileSystem* fs;
    int fd;
};

// The source is an SDescriptor. A short read counts as a failure, so the walk never looks at a
// partly filled header.
bool ReadFromFile(void* source, unsigned offset, void* out, unsigned count) {
    const SDescriptor* file = static_cast<const SDescriptor*>(source);
    if (file->fs->Seek(file->fd, static_cast<long>(offset), 0) != static_cast<long>(offset)) return false;
    return file->fs->Read(file->fd, out, count) == static_cast<int>(count);
}

constexpr unsigned kHeaderSize = 12;
constexpr unsigned kChunkHeaderSize = 8;
constexpr unsigned kFormatSize = 16;  // the fields read from a "fmt " chunk

// RIFF chunks start on even offsets: a chunk of 5 bytes takes up 6, one of 6 bytes stays at 6.
unsigned Padded(unsigned size) { return size + (size & 1u); }

}  // namespace

CWAVFile::~CWAVFile() = default;

// Expects kFormatSize readable bytes. An unusable combination leaves m_format at 0 instead of
// reporting an error, and the callers test for that after the walk.
void CWAVFile::ParseFormat(const unsigned char* fmt) {
    const unsigned tag = Le16(fmt);
    const unsigned channels = Le16(fmt + 2);
    const unsigned samplesPerSecond = Le32(fmt + 4);
    const unsigned bitsPerSample = Le16(fmt + 14);
    if (tag == 1) {
        m_formatTag = 1;
        m_frequency = samplesPerSecond;
        if (channels == 1)
            m_format = bitsPerSample == 8 ? kFormatMono8 : bitsPerSample == 16 ? kFormatMono16 : 0;
        else if (channels == 2)
            m_format = bitsPerSample == 8 ? kFormatStereo8 : bitsPerSample == 16 ? kFormatStereo16 : 0;
        else
            m_format = 0;
    } else if (tag == 0xFFFE) {
        m_formatTag = 0xFFFE;
        m_frequency = samplesPerSecond;
        // IMA4 is an OpenAL extension, so its enum name is looked up at run time; 0 means that
        // this OpenAL does not know it. Only 4-bit samples are accepted under this tag.
        if (channels == 1)
            m_format = alGetEnumValue("AL_FORMAT_MONO_IMA4") != 0 && bitsPerSample == 4 ? kFormatMonoIMA4 : 0;
        else if (channels == 2)
            m_format = alGetEnumValue("AL_FORMAT_STEREO_IMA4") != 0 && bitsPerSample == 4 ? kFormatStereoIMA4 : 0;
        else
            m_format = 0;
    } else {
        m_format = 0;
        m_formatTag = 0;
    }
}

// Returns whatever was found before the walk ended, so a caller must check both saw flags. When a
// chunk type occurs twice, the later one overwrites the earlier. With a RIFF size of 136,
// remaining starts at 132, because the size also counts the 4-byte form type; a 16-byte "fmt "
// chunk takes 24 and leaves 108, and a 100-byte "data" chunk takes 108 and ends the loop at 0.
CWAVFile::SHeader CWAVFile::WalkChunks(ReadAt read, void* source, unsigned fileLength) {
    SHeader header;
    unsigned char riff[kHeaderSize];
    if (!read(source, 0, riff, kHeaderSize)) return header;
    // Signed arithmetic: a RIFF size smaller than a chunk ends the walk instead of wrapping.
    int64_t remaining = static_cast<int64_t>(Padded(Le32(riff + 4))) - 4;
    unsigned offset = kHeaderSize;
    while (remaining > 0) {
        unsigned char chunk[kChunkHeaderSize];
        if (!read(source, offset, chunk, kChunkHeaderSize)) break;
        const unsigned size = Le32(chunk + 4);
        // The sum cannot wrap: offset stays within fileLength, and both callers pass a length that
        // came from a non-negative int.
        const unsigned payload = offset + kChunkHeaderSize;
        // A chunk must lie whole in the file, its payload included.
        if (payload > fileLength || size > fileLength - payload) break;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[kFormatSize];
            // A "fmt " chunk shorter than 16 bytes is passed over without setting sawFormat.
            // Longer ones are accepted and their extra fields ignored.
            if (size >= kFormatSize && read(source, payload, fmt, kFormatSize)) {
                ParseFormat(fmt);
                header.sawFormat = true;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            m_dataSize = size;
            header.sawData = true;
            header.dataOffset = payload;
            header.dataSize = size;
        }
        const int64_t step = static_cast<int64_t>(kChunkHeaderSize) + Padded(size);
        remaining -= step;
        // The last chunk may lack its padding byte, which puts the next offset one past the end of
        // the file. What was found so far still counts.
        if (static_cast<int64_t>(offset) + step > static_cast<int64_t>(fileLength)) break;
        offset += static_cast<unsigned>(step);
    }
    return header;
}

bool CWAVFile::OpenStream() {
    if (m_fd == -1) {
        NUK_ASSERT_FATAL("trying to read unopend file\n");
        return false;
    }
    const int length = m_fs->Length(m_fd);
    if (length < 0) return false;
    SDescriptor file{m_fs, m_fd};
    const SHeader header = WalkChunks(&ReadFromFile, &file, static_cast<unsigned>(length));
    if (!header.sawFormat || !header.sawData || m_format == 0) return false;
    m_dataStart = header.dataOffset;
    // Whole seconds, with each division rounding down. For 352800 bytes of 16-bit stereo at 44100
    // Hz, the first division gives 8, stereo halves it to 4 and the 16-bit samples to 2.
    m_duration = m_frequency != 0 ? m_dataSize / m_frequency : 0;
    if (IsStereo()) m_duration /= 2;
    if (Is16Bit()) m_duration /= 2;
    if (IsIMA4()) m_duration *= 2;
    // The walk goes on after the data chunk and moves the file position, so the position has to be
    // set back to the first sample here.
    m_fs->Seek(m_fd, static_cast<long>(m_dataStart), 0);
    return true;
}

// The file is open only during this call: every path after a successful Open closes it and frees
// the temporary copy, if one was made.
bool CWAVFile::LoadToMemory() {
    if (!Open(false)) return false;
    const int length = m_fs->Length(m_fd);
    if (length <= 0) {
        NUK_ASSERT_FATAL("\"%s\": can't allocate zero wav file\n", m_fileName.GetText());
        Close();
        return false;
    }
    unsigned char* file = new (std::nothrow) unsigned char[static_cast<unsigned>(length)];
    if (file == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": can't allocate %i bytes of memory for wav file\n", m_fileName.GetText(), length);
        Close();
        return false;
    }
    if (m_fs->Read(m_fd, file, static_cast<unsigned>(length)) != length) {
        NUK_ASSERT_FATAL("\"%s\": error reading wav file\n", m_fileName.GetText());
        Close();
        delete[] file;
        return false;
    }
    SMemory memory{file, static_cast<unsigned>(length)};
    const SHeader header = WalkChunks(&ReadFromMemory, &memory, static_cast<unsigned>(length));
    bool good = header.sawFormat && header.sawData && m_format != 0;
    if (good && (m_formatTag == 1 || m_formatTag == 0xFFFE)) {
        // Drops the samples of an earlier load before m_data is overwritten, which would otherwise
        // leak them.
        FreeData();
        // An empty data chunk still gets a one-byte buffer, so m_data is not null after a
        // successful load.
        m_data = new (std::nothrow) unsigned char[header.dataSize > 0 ? header.dataSize : 1];
        if (m_data == nullptr) {
            NUK_ASSERT_FATAL("\"%s\": can't allocate %i bytes of memmory for wav file data\n", m_fileName.GetText(),
                             static_cast<int>(header.dataSize));
            good = false;
        } else {
            // The range is valid because the walk accepts only chunks that lie whole in the file.
            std::memcpy(m_data, file + header.dataOffset, header.dataSize);
        }
    }
    Close();
    delete[] file;
    return good;
}

// Needs m_position, counted in bytes, to be no greater than m_dataSize, as the subtraction is
// unsigned. A frequency of 0, as before any header was parsed, gives 0 instead of a division by
// zero.
unsigned CWAVFile::GetRemainingTime() {
    if (m_frequency == 0) return 0;
    unsigned seconds = (m_dataSize - m_position) / m_frequency;
    if (IsStereo()) seconds /= 2;
    if (Is16Bit()) seconds /= 2;
    if (IsIMA4()) seconds = seconds * 7 / 4;
    return seconds;
}
