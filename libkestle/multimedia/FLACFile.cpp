/*
 * Decodes FLAC audio through libFLAC into interleaved 16-bit PCM, with static callbacks that read
 * from the open file descriptor and get the object back through the client pointer. LoadToMemory
 * runs the stream to its end, Read decodes one step at a time and Rewind decodes as a side effect
 * of seeking; m_mode and m_target tell WriteFrame where the bytes go. MetadataCallback has to
 * accept the stream information before WriteFrame takes a frame. Bytes that a Read has no room for
 * wait in m_leftOver and open the next Read. OpenStream must have succeeded before Read or Rewind
 * use the decoder.
 */
#include "libkestle/multimedia/FLACFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"

namespace {
// The first allocation of a load covers at least this many bytes, or the announced length when
// that is shorter, so a huge announced length alone reserves no memory.
constexpr unsigned kFirstLoadChunk = 1u << 20;
}  // namespace

// libFLAC answers null when it cannot allocate a decoder; the object is still built, and
// OpenStream then fails.
CFLACFile::CFLACFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName)
    : CMusicFile(fs, fileName), m_decoder(FLAC__stream_decoder_new()) {}

CFLACFile::~CFLACFile() {
    DropLeftOver();
    delete[] m_block;
    if (m_decoder != nullptr) {
        if (m_decoderOpen) FLAC__stream_decoder_finish(m_decoder);
        FLAC__stream_decoder_delete(m_decoder);
    }
}

void CFLACFile::DropLeftOver() {
    delete[] m_leftOver;
    m_leftOver = nullptr;
    m_leftOverSize = 0;
}

FLAC__StreamDecoderReadStatus CFLACFile::ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client) {
    CFLACFile* file = static_cast<CFLACFile*>(client);
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    // The file system reports the count as an int, so one request is capped at 0x7FFFFFFF bytes;
    // the decoder asks again for the rest.
    const int read = file->m_fs->Read(file->m_fd, buffer, static_cast<unsigned>(std::min<size_t>(*bytes, 0x7FFFFFFF)));
    // An abort puts the decoder in a state that AtEnd counts as the end, so a read error stops
    // Read's loop as well.
    if (read < 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = static_cast<size_t>(read);
    // Zero bytes mark the end of the stream; a short read is no end, and the decoder goes on with
    // what it got.
    return read == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus CFLACFile::SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
    CFLACFile* file = static_cast<CFLACFile*>(client);
    // Seek takes a long, which has 32 bits on some platforms, so larger offsets are refused before
    // the cast could cut them.
    if (offset > 0x7FFFFFFFu) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    return file->m_fs->Seek(file->m_fd, static_cast<long>(offset), 0) == -1 ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
                                                                           : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus CFLACFile::TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    CFLACFile* file = static_cast<CFLACFile*>(client);
    const long position = file->m_fs->Tell(file->m_fd);
    if (position == -1) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus CFLACFile::LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client) {
    CFLACFile* file = static_cast<CFLACFile*>(client);
    const int bytes = file->m_fs->Length(file->m_fd);
    if (bytes == -1) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = static_cast<FLAC__uint64>(bytes);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool CFLACFile::EofCallback(const FLAC__StreamDecoder*, void* client) {
    CFLACFile* file = static_cast<CFLACFile*>(client);
    const int eof = file->m_fs->Eof(file->m_fd);
    // A result of -1 counts as the end too, so the decoder does not keep asking a failing file for
    // input.
    return eof == 1 || eof == -1;
}

void CFLACFile::MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    CFLACFile* file = static_cast<CFLACFile*>(client);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    // total_samples counts per channel and is 64 bits wide, so the product cannot wrap before the
    // test against the 32-bit m_dataSize. 441000 samples of 16-bit stereo make 441000 * 2 * 2 =
    // 1764000 bytes. A stream that leaves its total unknown (0) gives 0 bytes, which LoadToMemory
    // refuses, while Read does not depend on it.
    const uint64_t bytes = info.total_samples * (info.bits_per_sample / 8) * info.channels;
    if (info.bits_per_sample != 16 || info.channels < 1 || info.channels > 2 || bytes > 0xFFFFFFFFull) {
        // 8-bit OpenAL data is unsigned and holds one byte per sample: other sample sizes and
        // more channels than two would be played as noise.
        NUK_ASSERT_RLS("\"%s\": FLAC stream of %u bits per sample and %u channels is not supported\n",
                       file->m_fileName.GetText(), info.bits_per_sample, info.channels);
        // Either of these two makes WriteFrame abort at the first frame, so no sample of a refused
        // stream is delivered.
        file->m_refused = true;
        file->m_format = 0;
        return;
    }
    file->m_frequency = info.sample_rate;
    file->m_format = info.channels == 2 ? kFormatStereo16 : kFormatMono16;
    file->m_dataSize = static_cast<unsigned>(bytes);
    // During a Read m_targetSize is the room in the caller's buffer. The stream information can
    // turn up inside the first Read, and overwriting the size then would let WriteFrame run past
    // that buffer.
    if (!file->m_reading) file->m_targetSize = file->m_dataSize;
    // Bytes become seconds in steps: 1764000 bytes at 44100 Hz give 40, halved for stereo to 20
    // and for two-byte samples to 10. A zero frequency gives 0 instead of a division by zero.
    file->m_duration = file->m_frequency != 0 ? file->m_dataSize / file->m_frequency : 0;
    if (file->IsStereo()) file->m_duration /= 2;
    if (file->Is16Bit()) file->m_duration /= 2;
}

// Reports only: the callback has no result with which to stop the decoder, which looks for the
// next frame by itself.
void CFLACFile::ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*) {
    switch (status) {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
            NUK_ASSERT_RLS("FLAC decoding: An error in the stream caused the decoder to lose synchronization\n");
            break;
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
            NUK_ASSERT_RLS("FLAC decoding: The decoder encountered a corrupted frame header\n");
            break;
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
            NUK_ASSERT_RLS("FLAC decoding: The frame's data did not match the CRC in the footer\n");
            break;
        default:
            NUK_ASSERT_RLS("FLAC decoding: Unknown error\n");
            break;
    }
}

FLAC__StreamDecoderWriteStatus CFLACFile::WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client) {
    return static_cast<CFLACFile*>(client)->WriteFrame(frame, buffer);
}

// Moves the m_bytesWritten bytes stored so far into a larger block and points m_data and m_target
// at it. On failure the old block and its capacity stay as they were, and WriteFrame aborts the
// decode. The caller never asks for more than m_dataSize, so the final clamp to m_dataSize still
// leaves room for needed.
bool CFLACFile::GrowLoadTarget(unsigned needed) {
    if (needed <= m_loadCapacity) return true;
    unsigned capacity = std::max(needed, m_loadCapacity == 0 ? std::min(m_dataSize, kFirstLoadChunk) : m_loadCapacity);
    while (capacity < needed) capacity = capacity > m_dataSize / 2 ? m_dataSize : capacity * 2;
    capacity = std::min(std::max(capacity, needed), m_dataSize);
    unsigned char* larger = new (std::nothrow) unsigned char[capacity];
    if (larger == nullptr) {
        NUK_ASSERT_RLS("FLAC decoder: can't allocate buffer for audio decompression");
        return false;
    }
    if (m_data != nullptr) std::memcpy(larger, m_data, m_bytesWritten);
    delete[] m_data;
    m_data = larger;
    m_target = larger;
    m_loadCapacity = capacity;
    return true;
}

// Turns one decoded block into bytes in m_block, copies what fits to the current target and keeps
// the rest for the next Read. Frames are checked against the announced layout, since a frame
// header carries its own channel count and sample size; a mismatch ends the decode.
FLAC__StreamDecoderWriteStatus CFLACFile::WriteFrame(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) {
    if (m_refused || m_format == 0 || frame->header.channels != (IsStereo() ? 2u : 1u) ||
        frame->header.bits_per_sample != 16)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const unsigned channels = frame->header.channels;
    // Two bytes per sample: a block of 4096 stereo samples takes 4096 * 2 * 2 = 16384 bytes.
    const unsigned blockBytes = frame->header.blocksize * 2 * channels;

    // The block as interleaved little-endian bytes.
    if (blockBytes > m_blockCapacity) {
        // m_block is reused from frame to frame and replaced only by a larger one. Its old
        // contents are not copied, because each frame fills it from the start.
        unsigned char* block = new (std::nothrow) unsigned char[blockBytes];
        if (block == nullptr) {
            NUK_ASSERT_RLS("FLAC decoder: can't allocate buffer for audio decompression");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        delete[] m_block;
        m_block = block;
        m_blockCapacity = blockBytes;
    }
    unsigned char* out = m_block;
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            // libFLAC hands over one array per channel. Taking the bytes out by shifts gives low
            // byte first on any host: -2 becomes FE FF.
            const FLAC__int32 sample = buffer[c][i];
            *out++ = static_cast<unsigned char>(sample & 0xFF);
            *out++ = static_cast<unsigned char>((sample >> 8) & 0xFF);
        }

    // What fits the target goes there, byte for byte.
    unsigned fitting = 0;
    if (m_mode == WM_LOAD) {
        // The inner min keeps the unsigned subtraction from wrapping once the announced length is
        // reached; from then on nothing fits.
        fitting = std::min(blockBytes, m_dataSize - std::min(m_bytesWritten, m_dataSize));
        if (fitting > 0 && !GrowLoadTarget(m_bytesWritten + fitting)) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    } else if (m_mode == WM_READ && m_target != nullptr) {
        // With room for 10000 bytes and a block of 16384, 10000 go to the caller and 6384 become
        // left-over bytes.
        fitting = std::min(blockBytes, m_targetSize - std::min(m_bytesWritten, m_targetSize));
    }
    if (fitting > 0) {
        std::memcpy(m_target + m_bytesWritten, m_block, fitting);
        m_bytesWritten += fitting;
    }
    // The rest waits for the next Read; a whole-file load drops bytes beyond the announced
    // length. Bytes delivered while seeking follow those already kept.
    const unsigned rest = blockBytes - fitting;
    if (rest > 0 && m_mode != WM_LOAD) {
        // The new bytes are appended, because a seek may deliver samples while earlier ones are
        // still held; within Read the old part is empty, as its loop decodes only when nothing is
        // left over.
        unsigned char* leftOver = new (std::nothrow) unsigned char[m_leftOverSize + rest];
        if (leftOver == nullptr) {
            NUK_ASSERT_RLS("FLAC decoder: can't create backup buffer\n");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        if (m_leftOverSize > 0) std::memcpy(leftOver, m_leftOver, m_leftOverSize);
        std::memcpy(leftOver + m_leftOverSize, m_block + fitting, rest);
        delete[] m_leftOver;
        m_leftOver = leftOver;
        m_leftOverSize += rest;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

bool CFLACFile::OpenStream() {
    if (m_fd == -1) {
        NUK_ASSERT_FATAL("trying to read unopend file\n");
        return false;
    }
    if (m_decoder == nullptr) return false;
    // libFLAC refuses to initialise a decoder that is already initialised, so an earlier stream is
    // finished first.
    if (m_decoderOpen) {
        FLAC__stream_decoder_finish(m_decoder);
        m_decoderOpen = false;
    }
    m_refused = false;
    if (FLAC__stream_decoder_init_stream(m_decoder, &ReadCallback, &SeekCallback, &TellCallback, &LengthCallback,
                                         &EofCallback, &WriteCallback, &MetadataCallback, &ErrorCallback,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        NUK_ASSERT_RLS("\"%s:\": unable to open ogg music file; bad format\n", m_fileName.GetText());
        return false;
    }
    m_decoderOpen = true;
    // Initialising decodes nothing yet; these values stay zero until MetadataCallback meets the
    // stream information.
    m_duration = 0;
    m_dataSize = 0;
    m_dataStart = 0;
    return true;
}

void CFLACFile::Close() {
    if (m_fd == -1) return;
    CMusicFile::Close();
    // The decoder is finished but not deleted, so a later OpenStream can initialise it again.
    if (m_decoderOpen) {
        FLAC__stream_decoder_finish(m_decoder);
        m_decoderOpen = false;
    }
    DropLeftOver();
}

// Relies on the order of libFLAC's states: those from END_OF_STREAM upwards are the end, the
// errors, the abort and the uninitialised state, and none of them yields more samples.
bool CFLACFile::AtEnd() const {
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_decoder);
    return state >= FLAC__STREAM_DECODER_END_OF_STREAM;
}

void CFLACFile::Rewind() {
    if (m_fd == -1) return;
    CMusicFile::Rewind();
    if (!m_decoderOpen) return;
    DropLeftOver();
    // The samples of the frame that the seek lands in are delivered at once: they are kept
    // as left-over bytes for the next Read.
    m_mode = WM_SEEK;
    m_target = nullptr;
    m_bytesWritten = 0;
    // After a failed seek libFLAC needs a flush or reset before it will work again.
    if (FLAC__stream_decoder_get_state(m_decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(m_decoder);
    if (!FLAC__stream_decoder_seek_absolute(m_decoder, 0)) {
        // A stream that cannot seek starts again from its first byte.
        FLAC__stream_decoder_reset(m_decoder);
        // A seek that failed midway may already have delivered samples from elsewhere in the
        // stream; they would be heard before the first one.
        DropLeftOver();
    }
    m_mode = WM_READ;
}

// Serves left-over bytes first, then decodes until the buffer is full, a block overflows it or the
// stream ends. The result is below bytes only when the decoder stops early, and 0 when nothing is
// left.
unsigned CFLACFile::Read(void* buffer, unsigned bytes) {
    if (m_fd == -1 || !m_decoderOpen || bytes == 0) return 0;
    // The decoder reaches its end while the tail of the last block may still be waiting, so both
    // must be exhausted.
    if (AtEnd() && m_leftOverSize == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    m_mode = WM_READ;
    m_target = out;
    m_targetSize = bytes;
    m_reading = true;
    m_bytesWritten = 0;
    if (m_leftOverSize > 0) {
        const unsigned taken = std::min(m_leftOverSize, bytes);
        std::memcpy(out, m_leftOver, taken);
        m_bytesWritten = taken;
        if (taken == m_leftOverSize) {
            DropLeftOver();
        } else {
            // The ranges overlap, hence memmove. The bytes still held do not fit this buffer, so
            // the loop below decodes nothing.
            std::memmove(m_leftOver, m_leftOver + taken, m_leftOverSize - taken);
            m_leftOverSize -= taken;
        }
    }
    // A block that does not fit leaves its rest as left-over bytes, which ends the loop.
    while (m_bytesWritten < bytes && m_leftOverSize == 0 && !AtEnd()) {
        // One step handles a single metadata block or frame, so early steps may add no bytes and
        // the loop simply goes on.
        if (!FLAC__stream_decoder_process_single(m_decoder)) break;
    }
    // The buffer belongs to the caller, so no later decode may find it as the target.
    m_target = nullptr;
    m_reading = false;
    const unsigned delivered = m_bytesWritten;
    m_position += delivered;
    return delivered;
}

bool CFLACFile::LoadToMemory() {
    if (!Open(true)) {
        NUK_ASSERT_RLS("can't load flac file data into memory; unable to read file format");
        return false;
    }
    FreeData();
    m_dataSize = 0;
    m_bytesWritten = 0;
    // Must go to zero together with m_data: a stale capacity would make GrowLoadTarget skip the
    // allocation and leave m_target null for the copy.
    m_loadCapacity = 0;
    m_target = nullptr;
    m_mode = WM_LOAD;
    // The result is not looked at; the byte count below decides whether the load succeeded.
    FLAC__stream_decoder_process_until_end_of_stream(m_decoder);
    m_target = nullptr;
    m_mode = WM_READ;
    // Every announced sample must have arrived; a stream cut short is refused instead of
    // leaving the end of the buffer undecoded.
    if (m_refused || m_format == 0 || m_dataSize == 0 || m_bytesWritten != m_dataSize) {
        FreeData();
        m_loadCapacity = 0;
        return false;
    }
    return true;
}

unsigned CFLACFile::GetRemainingTime() {
    if (m_frequency == 0) return 0;
    // m_position counts the bytes Read has delivered, and the min keeps the difference from
    // wrapping. With 882000 of 1764000 bytes played at 44100 Hz, 16-bit stereo, this is 20, then
    // 10, then 5 seconds.
    unsigned seconds = (m_dataSize - std::min(m_position, m_dataSize)) / m_frequency;
    if (IsStereo()) seconds /= 2;
    if (Is16Bit()) seconds /= 2;
    return seconds;
}
