#pragma once
// CSoundStream: the stream player. It plays long files (music tracks and effects, the sound of
// video textures) without decoding them whole: each opened stream owns a ring of 10 OpenAL
// buffers of 131072 bytes, fills them from a decoder chosen by the file's extension and queues
// them on a reserved source of the sound engine. A worker refills processed buffers every
// 100 ms and finishes streams that have played out.
//
// Stream ids are positions in the player's list; 0 is a placeholder that Play, Stop and Close
// ignore. The player's lock is taken after the music engine's and before the sound engine's.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/lock.h"
#include "libkestle/multimedia/WatcherThread.h"

class CSoundEngine;
class CMusicFile;

struct SStream {
    static constexpr int kBufferCount = 10;

    int id = 0;
    nuk::CStr fileName;
    int source = -1;          // engine source handle, -1 until played
    int bufferSize = 0;
    unsigned* buffers = nullptr;  // kBufferCount OpenAL buffers; null for the placeholder
    int ringIndex = 0;        // the buffer that will be processed next
    bool playing = false;
    bool looping = false;
    CSoundEngine* engine = nullptr;
    CMusicFile* decoder = nullptr;  // null while not playing
    bool vorbisExtension = false;
};

class CSoundStream {
public:
    static constexpr int kBufferSize = 0x20000;

    CSoundStream() = default;
    // Stops the worker, closes every stream's decoder and deletes its buffers.
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // Takes the engine (the first time), adds the placeholder stream or makes the buffers of
    // the kept streams again, and starts the worker.
    void Start(CSoundEngine* engine, bool vorbisExtension);
    // Opens fileName of the global file system as a stream: its id, or 0 when it does not
    // exist ("%s: stream file doesn't exist\n").
    int Open(const nuk::CStr& fileName);
    // Opens the decoder, fills and queues the buffers on source (a reserved engine source) and
    // plays.
    void Play(int id, int source);
    // Stops the stream and closes its decoder.
    void Stop(int id);
    bool IsPlaying(int id) const;
    void SetLoop(int id, bool loop);
    // Stops the stream, deletes its buffers and frees it.
    void Close(int id);
    // Stops the worker and closes every decoder and buffer; full also frees the streams and
    // forgets the engine. The engine's sources are left as they are: callers stop first.
    void Shutdown(bool full);

    // One worker pass: refills and finishes every playing stream.
    void WorkerPass();

    CSoundEngine* GetEngine() const { return m_engine; }
    // The record of a live stream id, else null (no report).
    const SStream* FindStream(int id) const;
    bool IsWorkerRunning() const { return m_worker.IsRunning(); }

private:
    static void WorkerEntry(void* player);
    // The record of id, or null: id 0 silently, other ids after "%i: invalid stream id\n".
    SStream* GetStream(int id) const;
    // Fills the buffer at index from the stream's decoder; false when nothing was put in it.
    bool FillBuffer(SStream& stream, int index);
    void Refill(SStream& stream);
    void StopLocked(SStream& stream);
    static bool GenerateBuffers(SStream& stream);
    static void DeleteBuffers(SStream& stream);
    static void DeleteDecoder(SStream& stream);

    bool m_vorbisExtension = false;
    CSoundEngine* m_engine = nullptr;
    int m_bufferSize = kBufferSize;
    int m_nextId = 0;
    nuk::CVector<SStream*> m_streams;
    mutable nuk::CCriticalSection m_lock;
    CWatcherThread m_worker;
};
