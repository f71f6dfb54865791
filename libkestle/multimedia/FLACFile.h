#pragma once
// CFLACFile: FLAC files decoded by libFLAC's stream decoder over the engine's file system.
// Delivers interleaved 16-bit signed little-endian PCM, mono or stereo; other sample sizes
// and channel counts are refused with a report.

#include <FLAC/stream_decoder.h>

#include "libkestle/multimedia/MusicFile.h"

class CFLACFile : public CMusicFile {
public:
    CFLACFile(nuk::CVirtualFileSystem* fs, const nuk::CStr& fileName);
    ~CFLACFile() override;

    // Decodes the whole stream into memory; false unless the stream held every sample that
    // its stream information announced.
    bool LoadToMemory() override;
    void Close() override;
    // Back to the first sample; decoded bytes left over from the last Read are dropped.
    void Rewind() override;
    unsigned Read(void* buffer, unsigned bytes) override;
    unsigned GetRemainingTime() override;
    // Sets up the decoder over the opened file. The format, frequency and sizes are known
    // once decoding has met the stream information.
    bool OpenStream() override;

private:
    // Where the write callback puts decoded frames.
    enum EWriteMode { WM_LOAD, WM_READ, WM_SEEK };

    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client);
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool EofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

    FLAC__StreamDecoderWriteStatus WriteFrame(const FLAC__Frame* frame, const FLAC__int32* const buffer[]);
    // Grows the in-memory data of a load so that it holds at least needed bytes.
    bool GrowLoadTarget(unsigned needed);
    bool AtEnd() const;
    void DropLeftOver();

    FLAC__StreamDecoder* m_decoder = nullptr;
    bool m_decoderOpen = false;      // initialised and not yet finished
    unsigned char* m_target = nullptr;
    unsigned m_targetSize = 0;       // bytes the target can take
    unsigned m_bytesWritten = 0;
    bool m_reading = false;
    unsigned char* m_leftOver = nullptr;
    unsigned m_leftOverSize = 0;
    EWriteMode m_mode = WM_LOAD;
    unsigned m_loadCapacity = 0;     // bytes allocated for the in-memory data
    bool m_refused = false;          // the stream information named a layout not decoded here
    unsigned char* m_block = nullptr; // one decoded block as bytes
    unsigned m_blockCapacity = 0;
};
