/*
 * Plays music files of any length by cycling a small ring of OpenAL buffers through a sound engine
 * source. Open registers a stream, Play creates its decoder and queues the first buffers, and a
 * worker thread then refills whatever the source has finished until the decoder runs dry. Stream
 * ids are positions in m_streams, and m_lock guards the list and the records against the worker.
 * Start has to come before Open and Play, since streams take their engine from it.
 */
#include "libkestle/multimedia/SoundStream.h"

#include <AL/al.h>

#include <cstring>
#include <new>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/multimedia/LockScope.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundLog.h"
#include "libkestle/multimedia/MusicFile.h"

namespace {

// The audio queued on a source has to outlast this pause, or the source runs out between passes. A
// 65,536-byte buffer of 44,100 Hz 16-bit stereo, for example, holds about 370 ms.
constexpr unsigned kWorkerPeriodMs = 100;

}  // namespace

CSoundStream::~CSoundStream() {
    Shutdown(true);
    m_streams.Clear();
}

// On failure stream.buffers goes back to null, so it is either null or a full set; the null tests
// in FillBuffer, DeleteBuffers and Start rely on this.
bool CSoundStream::GenerateBuffers(SStream& stream) {
    stream.buffers = new unsigned[SStream::kBufferCount]();
    if (stream.buffers == nullptr) return false;
    ClearALError();
    alGenBuffers(SStream::kBufferCount, stream.buffers);
    if (!CheckALError()) {
        delete[] stream.buffers;
        stream.buffers = nullptr;
        return false;
    }
    return true;
}

void CSoundStream::DeleteBuffers(SStream& stream) {
    if (stream.buffers == nullptr) return;
    ClearALError();
    alDeleteBuffers(SStream::kBufferCount, stream.buffers);
    CheckALError();
    delete[] stream.buffers;
    stream.buffers = nullptr;
}

void CSoundStream::DeleteDecoder(SStream& stream) {
    if (stream.decoder == nullptr) return;
    stream.decoder->Close();
    delete stream.decoder;
    stream.decoder = nullptr;
}

void CSoundStream::Start(CSoundEngine* engine, bool vorbisExtension) {
    // The engine is still set after a shutdown that kept the streams. The id counter must then go
    // on from where it was, as the list still holds the old positions.
    if (m_engine == nullptr) {
        m_engine = engine;
        m_nextId = 0;
    }
    m_vorbisExtension = vorbisExtension;
    m_lock.Init();
    {
        CLockScope lock(m_lock);
        if (m_streams.Size() == 0) {
            // Takes position 0, so real streams start at 1 and Open can return 0 for failure.
            SStream* placeholder = new SStream;
            if (placeholder != nullptr) {
                placeholder->id = m_nextId++;
                placeholder->engine = m_engine;
                m_streams.Insert(m_streams.end(), 1, placeholder);
            }
        } else {
            // A start after a shutdown that kept the streams: their buffers are made again.
            for (unsigned i = 1; i < m_streams.Size(); ++i)
                if (m_streams[i] != nullptr && m_streams[i]->buffers == nullptr) GenerateBuffers(*m_streams[i]);
        }
    }
    // Started last, because the first pass already needs the lock and the list.
    m_worker.Start(&CSoundStream::WorkerEntry, this, kWorkerPeriodMs, "SoundStream thread started\n");
}

const SStream* CSoundStream::FindStream(int id) const {
    CLockScope lock(m_lock);
    return id > 0 && static_cast<unsigned>(id) < m_streams.Size() ? m_streams[static_cast<unsigned>(id)] : nullptr;
}

// Call with m_lock held. Id 0, which a failed Open returns, gives null without a report; other ids
// that are out of range or closed are reported.
SStream* CSoundStream::GetStream(int id) const {
    if (id == 0) return nullptr;
    SStream* stream = id > 0 && static_cast<unsigned>(id) < m_streams.Size() ? m_streams[static_cast<unsigned>(id)] : nullptr;
    if (stream == nullptr) NUK_ASSERT_RLS("%i: invalid stream id\n", id);
    return stream;
}

int CSoundStream::Open(const nuk::CStr& fileName) {
    if (g_vfs == nullptr || g_vfs->FileExists(fileName.GetText()) == 0) {
        NUK_ASSERT_RLS("%s: stream file doesn't exist\n", fileName.GetText());
        return 0;
    }
    SStream* stream = new SStream;
    if (stream == nullptr) return 0;
    stream->fileName = fileName;
    stream->bufferSize = m_bufferSize;
    stream->engine = m_engine;
    stream->vorbisExtension = m_vorbisExtension;
    GenerateBuffers(*stream);
    CLockScope lock(m_lock);
    // Drawing the id and appending the record under one lock keeps each id equal to its position.
    stream->id = m_nextId++;
    m_streams.Insert(m_streams.end(), 1, stream);
    return stream->id;
}

bool CSoundStream::FillBuffer(SStream& stream, int index) {
    if (stream.decoder == nullptr || stream.buffers == nullptr) return false;
    unsigned char* data = new (std::nothrow) unsigned char[static_cast<unsigned>(stream.bufferSize)]();
    if (data == nullptr) return false;
    unsigned read = stream.decoder->Read(data, static_cast<unsigned>(stream.bufferSize));
    // Only a read that delivers nothing rewinds, and only once, so an empty file cannot loop
    // forever here. With 65,536-byte buffers, a looping stream of 70,000 bytes fills 65,536, then
    // 4,464, then starts again from the top.
    if (read == 0 && stream.looping) {
        stream.decoder->Rewind();
        read = stream.decoder->Read(data, static_cast<unsigned>(stream.bufferSize));
    }
    bool filled = false;
    if (read > 0) {
        ClearALError();
        alBufferData(stream.buffers[index], stream.decoder->GetFormat(), data, static_cast<ALsizei>(read),
                     static_cast<ALsizei>(stream.decoder->GetFrequency()));
        filled = CheckALError();
    }
    // alBufferData has copied the samples by now, so the scratch block can go.
    delete[] data;
    return filled;
}

void CSoundStream::Play(int id, int source) {
    CLockScope lock(m_lock);
    SStream* stream = GetStream(id);
    if (stream == nullptr || stream->engine == nullptr) return;
    // A decoder marks the stream as in use; it has to be stopped, or finish, before it can be
    // played again.
    if (stream->decoder != nullptr) {
        NUK_ASSERT_RLS("%s: trying to reopen file\n", stream->fileName.GetText());
        return;
    }
    if (GetMusicFileType(stream->fileName) == MFT_UNKNOWN) {
        SoundPrintf(MT_ERROR, "\"%s\": unknown music file type\n", stream->fileName.GetText());
        return;
    }
    stream->decoder = CreateMusicDecoder(g_vfs, stream->fileName);
    if (stream->decoder == nullptr) return;
    if (!stream->decoder->Open(true)) {
        NUK_ASSERT_RLS("%s: can't open stream file for reading\n", stream->fileName.GetText());
        DeleteDecoder(*stream);
        return;
    }
    stream->source = source;
    for (int i = 0; i < SStream::kBufferCount; ++i)
        if (FillBuffer(*stream, i)) stream->engine->QueueSourceBuffer(source, stream->buffers[i]);
    // A source finishes its buffers in the order they were queued, so buffer 0 is the first to
    // come back for refilling.
    stream->ringIndex = 0;
    stream->playing = stream->engine->PlaySource(source);
}

void CSoundStream::StopLocked(SStream& stream) {
    if (stream.playing) {
        stream.playing = false;
        if (stream.engine != nullptr && stream.source >= 0) {
            // Stopping comes before the count, because OpenAL treats all buffers queued on a
            // stopped source as processed and only processed ones can be unqueued.
            stream.engine->StopSource(stream.source);
            for (int n = stream.engine->GetSourceProcessedBuffers(stream.source); n > 0; --n)
                stream.engine->UnqueueSourceBuffer(stream.source);
        }
    }
    // A decoder left by a play that did not start goes as well.
    DeleteDecoder(stream);
}

void CSoundStream::Stop(int id) {
    CLockScope lock(m_lock);
    SStream* stream = GetStream(id);
    if (stream != nullptr) StopLocked(*stream);
}

bool CSoundStream::IsPlaying(int id) const {
    const SStream* stream = FindStream(id);
    return stream != nullptr && stream->playing && stream->source >= 0;
}

void CSoundStream::SetLoop(int id, bool loop) {
    CLockScope lock(m_lock);
    if (id == 0) {
        if (m_streams.Size() > 0 && m_streams[0] != nullptr) m_streams[0]->looping = loop;
        return;
    }
    SStream* stream = GetStream(id);
    if (stream != nullptr) stream->looping = loop;
}

void CSoundStream::Close(int id) {
    CLockScope lock(m_lock);
    SStream* stream = GetStream(id);
    if (stream == nullptr) return;
    // This touches the source only if the stream was playing. Buffers queued by a play that did
    // not start are covered by the separate stop below.
    StopLocked(*stream);
    // Buffers still attached to the source cannot be deleted: the source lets them go first.
    if (stream->engine != nullptr && stream->source >= 0 && stream->engine->IsSourceValid(stream->source))
        stream->engine->StopSource(stream->source);
    DeleteBuffers(*stream);
    // The slot is emptied rather than erased, which would shift later streams away from their ids.
    m_streams[static_cast<unsigned>(id)] = nullptr;
    delete stream;
}

void CSoundStream::Refill(SStream& stream) {
    CSoundEngine* engine = stream.engine;
    const int processed = engine->GetSourceProcessedBuffers(stream.source);
    // All finished buffers are unqueued before any is filled, as OpenAL refuses new data for a
    // buffer that is still queued.
    for (int n = 0; n < processed; ++n) engine->UnqueueSourceBuffer(stream.source);
    for (int n = 0; n < processed; ++n) {
        // At the end of a stream that does not loop nothing more is queued, and ringIndex stays
        // put while the remaining buffers play out.
        if (!FillBuffer(stream, stream.ringIndex)) break;
        engine->QueueSourceBuffer(stream.source, stream.buffers[stream.ringIndex]);
        stream.ringIndex = (stream.ringIndex + 1) % SStream::kBufferCount;
    }
}

void CSoundStream::WorkerEntry(void* player) { static_cast<CSoundStream*>(player)->WorkerPass(); }

void CSoundStream::WorkerPass() {
    CLockScope lock(m_lock);
    for (SStream* stream : m_streams) {
        if (stream == nullptr || !stream->playing || stream->source < 0 || stream->engine == nullptr) continue;
        Refill(*stream);
        // Running out of data does not end a stream by itself; it ends once its source has
        // stopped. Freeing the decoder then lets Play open the file again.
        if (!stream->engine->IsSourcePlaying(stream->source)) {
            stream->playing = false;
            stream->engine->StopSource(stream->source);
            for (int n = stream->engine->GetSourceProcessedBuffers(stream->source); n > 0; --n)
                stream->engine->UnqueueSourceBuffer(stream->source);
            DeleteDecoder(*stream);
        }
    }
}

void CSoundStream::Shutdown(bool full) {
    // The worker is stopped before m_lock is taken, since its pass takes the same lock, and before
    // the lock is deleted below.
    if (!m_worker.Stop()) NUK_ASSERT_RLS("can't kill sound stream watcher\n");
    SoundPrintf(MT_INFO, "SoundStream thread killed\n");
    {
        CLockScope lock(m_lock);
        for (SStream* stream : m_streams) {
            if (stream == nullptr) continue;
            stream->source = -1;
            stream->playing = false;
            DeleteDecoder(*stream);
            DeleteBuffers(*stream);
        }
        // Without full, the records keep their ids, file names and loop flags, and the next Start
        // only makes their buffers again. With it, a null m_engine makes the next Start count ids
        // from 0.
        if (full) {
            for (SStream* stream : m_streams) delete stream;
            m_streams.Clear();
            m_engine = nullptr;
        }
    }
    m_lock.Delete();
}
