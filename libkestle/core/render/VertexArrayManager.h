#pragma once
// CVertexArrayManager: the memory that vertex, colour, normal, texture-coordinate,
// generic-attribute and index data are drawn from, behind integer memory ids. It hides
// which GL mechanism holds the memory: plain client-side arrays (mode 0), ARB vertex
// buffer objects (mode 1) or ATI object buffers (mode 2).
//
// In mode 0, and for ATI-mode index buffers, the manager copies nothing: the memory is the
// caller's pointer, which must stay alive and unchanged until the id is freed or updated
// with another pointer. Every operation runs on the thread of the main window's context,
// bracketed by its SetContext/ReSetContext, with the GL check after each GL call.

#include <cstdint>

#include "NUK/Vector.h"
#include "NUK/array_ptr.h"

class CGLExtensions;
class CMemUsageList;

// One memory id: a byte range of a buffer.
struct SVAMemRec {
    int buffer;  // index into the buffer array
    int offset;  // bytes
    int size;    // bytes
};

// A free byte range of a buffer.
struct SVAFreeRange {
    int offset;
    int size;
};

struct SVABuffer {
    int clientMemory = 0;   // set for ATI-mode index buffers, whose indices stay in client memory
    uintptr_t handle = 0;   // GL buffer name (mode 1), ATI object (mode 2), data pointer (mode 0, client)
    int size = 0;           // bytes; the bytes the last update supplied
    int usage = 3;          // 0..8
    bool indexBuffer = false;
    nuk::CVector<SVAFreeRange> freeRanges;
};

class CVertexArrayManager {
public:
    enum { VA_plain = 0, VA_arb_vbo = 1, VA_ati_vao = 2 };
    // Highest texture unit + 1 that SetUpArray and DisableArray accept.
    static constexpr int MAX_TEXTURE_COUNT = 16;

    // Mode 0, 42 record slots, 3 buffer slots.
    CVertexArrayManager();
    // Reports "nonfreed va memory!\n" when memory ids are still allocated, then frees every
    // remaining buffer (with its GL object) and record. Call it with the context current.
    virtual ~CVertexArrayManager();
    CVertexArrayManager(const CVertexArrayManager&) = delete;
    CVertexArrayManager& operator=(const CVertexArrayManager&) = delete;

    // Chooses the mode from the enabled extensions (oldMode forces plain arrays) and says
    // which as an INFO message.
    void Init(const CGLExtensions* extensions, bool oldMode);

    // A new vertex buffer of exactly size bytes as one memory id, filled from data (may be
    // null). -1 for size 0 (or below) or when the buffer cannot be made.
    int AllocMem(int size, const void* data, int usage);
    // The same for index data.
    int AllocIndexMem(int size, const void* data, int usage);
    // memId -1: AllocIndexMem. Same size: updated in place (same id). Otherwise freed and
    // allocated anew (new id). A memId without a record is reported, -1.
    int ReallocIndexMem(int memId, int size, const void* data, int usage);
    // Replaces the contents (size at most the record's). 0 or -1 (reported).
    int UpdateMem(int memId, int size, const void* data);
    // Replaces size bytes at offset. 0 or -1 (reported; in mode 0 only offset 0 is possible).
    int PartialUpdateMem(int memId, int offset, int size, const void* data);
    // Frees a memory id. 0, or -1 for -1 or a free id (reported).
    int FreeMem(int memId);

    // Binds the id's buffer as the array buffer (mode 1); callers bind before SetUpArray.
    int BindArrayBuffer(int memId);
    // Enables a fixed-function array (GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY or
    // GL_TEXTURE_COORD_ARRAY of texture unit 0..15) and points it at the id's memory + offset.
    int SetUpArray(unsigned array, int count, unsigned type, int stride, int memId, int offset, int texture);
    int DisableArray(unsigned array, int texture);
    // The same for generic vertex attribute index.
    int SetUpGeneticArray(unsigned index, int count, unsigned type, int stride, int memId, int offset);
    int DisableGeneticArray(unsigned index);
    int BindIndexBuffer(int memId);
    int UnbindIndexBuffer(int memId);
    // glDrawElements from the bound index buffer (mode 1) or the id's memory; count 0 draws
    // nothing.
    int DrawElements(unsigned mode, int count, unsigned type, int memId, int offset);
    // A self-contained indexed draw: -1 for an id that is not index memory; an unknown index
    // type or indices beyond the id's data are reported and draw nothing (-1).
    int DrawIndexed(unsigned mode, int count, unsigned type, int memId, int offset);

    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    int GetMode() const { return m_mode; }
    // For tests and reports: slots and live entries of the two arrays.
    unsigned GetRecordSlotCount() const { return m_records.SlotCount(); }
    unsigned GetBufferSlotCount() const { return m_buffers.SlotCount(); }
    unsigned GetRecordCount() const { return m_records.LiveCount(); }
    unsigned GetBufferCount() const { return m_buffers.LiveCount(); }
    // The GL buffer name (mode 1), ATI object or data pointer behind memId; 0 for none.
    uintptr_t GetHandle(int memId) const;

private:
    int Allocate(int size, const void* data, int usage, bool index);
    // The record of memId, or null when memId is -1, outside the slots or free.
    SVAMemRec* Record(int memId) const;
    SVABuffer* BufferOf(const SVAMemRec* record) const;
    void DeleteBuffer(int index);
    unsigned Target(const SVABuffer* buffer) const;
    bool UsesBufferObject(const SVABuffer* buffer) const { return m_mode == VA_arb_vbo && !buffer->clientMemory; }

    int m_mode = VA_plain;
    nuk::CArrayPtr<SVAMemRec> m_records;
    nuk::CArrayPtr<SVABuffer> m_buffers;
};
