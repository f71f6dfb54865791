/*
 * Hands out vertex and index memory by integer id and sets up and draws arrays from it, through
 * plain client pointers, ARB buffer objects or ATI object buffers. An id is a slot in m_records,
 * and its record names a slot in m_buffers, where handle holds either a GL name or the caller's
 * own pointer. Allocate makes one buffer and one record and fills them through UpdateMem; FreeMem
 * takes both away. Init has to choose the mode before the first allocation, because later calls
 * read handle according to m_mode. Client memory is not copied, so the caller keeps it alive while
 * it is drawn from.
 */
#include "libkestle/core/render/VertexArrayManager.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/MainWndContext.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

constexpr unsigned kRecordGrowth = 42;
constexpr unsigned kBufferGrowth = 3;

// Usage 0 to 8 runs through stream, static and dynamic, each with draw, read and copy: 3 is
// GL_STATIC_DRAW_ARB and 7 is GL_DYNAMIC_READ_ARB. A number outside the range is reported and
// treated as static draw.
GLenum BufferUsage(int usage) {
    static const GLenum kUsages[] = {GL_STREAM_DRAW_ARB,  GL_STREAM_READ_ARB,  GL_STREAM_COPY_ARB,
                                     GL_STATIC_DRAW_ARB,  GL_STATIC_READ_ARB,  GL_STATIC_COPY_ARB,
                                     GL_DYNAMIC_DRAW_ARB, GL_DYNAMIC_READ_ARB, GL_DYNAMIC_COPY_ARB};
    if (usage < 0 || usage > 8) {
        NUK_ASSERT_RLS("invalid usage!\n");
        return GL_STATIC_DRAW_ARB;
    }
    return kUsages[usage];
}

const char* AddOffset(uintptr_t base, int offset) {
    return reinterpret_cast<const char*>(base) + offset;
}

// With a buffer object bound, GL reads its pointer arguments as byte offsets into that buffer, so
// offset 12 is passed as a pointer of value 12.
const void* OffsetPointer(int offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); }

}  // namespace

CVertexArrayManager::CVertexArrayManager() : m_records(kRecordGrowth), m_buffers(kBufferGrowth) {}

CVertexArrayManager::~CVertexArrayManager() {
    // Ids still allocated are reported but do not stop the cleanup: their buffers and records are
    // deleted below like the rest.
    if (m_records.LiveCount() != 0) NUK_ASSERT_RLS("nonfreed va memory!\n");
    // DeleteBuffer makes GL calls, so the main window's context is held around the loop.
    CMainWndContext bracket;
    for (unsigned i = 0; i < m_buffers.SlotCount(); ++i)
        if (m_buffers.IsSet(i)) DeleteBuffer(static_cast<int>(i));
    m_records.DeleteAll();
}

// ARB buffer objects win over ATI ones when both are enabled. oldMode or a null extensions pointer
// forces plain client arrays whatever the driver offers.
void CVertexArrayManager::Init(const CGLExtensions* extensions, bool oldMode) {
    const char* message = "vertex array manager mode: plain_vertex_arrays\n";
    m_mode = VA_plain;
    if (oldMode || extensions == nullptr) {
    } else if (extensions->IsEnabled(gle_GL_ARB_vertex_buffer_object)) {
        m_mode = VA_arb_vbo;
        message = "vertex array manager mode: ARB_vertex_buffer_object\n";
    } else if (extensions->IsEnabled(gle_GL_ATI_vertex_array_object)) {
        m_mode = VA_ati_vao;
        message = "vertex array manager mode: ATI_vertex_array_object\n";
    } else if (extensions->IsEnabled(gle_GL_NV_vertex_array_range)) {
        // The mode stays VA_plain in this case; only the console line is left out.
        message = nullptr;
    }
    if (message != nullptr) CConsole::Printf(AppConsole(), MT_INFO, 1, "%s", message);
}

// ---- Records ------------------------------------------------------------------------------

SVAMemRec* CVertexArrayManager::Record(int memId) const {
    // Rejects -1, the answer of a failed allocation, as well as ids past the table and, below,
    // empty slots, so the public methods can pass on an id unchecked and test for null.
    if (memId < 0 || static_cast<unsigned>(memId) >= m_records.SlotCount()) return nullptr;
    if (!m_records.IsSet(static_cast<unsigned>(memId))) return nullptr;
    return m_records.At(static_cast<unsigned>(memId));
}

// Takes a null record, which lets callers write BufferOf(Record(memId)) and test once for both an
// unknown id and an absent buffer.
SVABuffer* CVertexArrayManager::BufferOf(const SVAMemRec* record) const {
    if (record == nullptr || record->buffer < 0 || static_cast<unsigned>(record->buffer) >= m_buffers.SlotCount() ||
        !m_buffers.IsSet(static_cast<unsigned>(record->buffer)))
        return nullptr;
    return m_buffers.At(static_cast<unsigned>(record->buffer));
}

unsigned CVertexArrayManager::Target(const SVABuffer* buffer) const {
    return buffer->indexBuffer ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
}

// The answer is a GL name for a buffer object but the caller's own address for client memory, and
// 0 for an unknown id.
uintptr_t CVertexArrayManager::GetHandle(int memId) const {
    const SVABuffer* buffer = BufferOf(Record(memId));
    return buffer != nullptr ? buffer->handle : 0;
}

// ---- Allocation ---------------------------------------------------------------------------

int CVertexArrayManager::AllocMem(int size, const void* data, int usage) { return Allocate(size, data, usage, false); }

int CVertexArrayManager::AllocIndexMem(int size, const void* data, int usage) {
    return Allocate(size, data, usage, true);
}

// Builds in order the GL object, the buffer's slot, the record and the record's slot, then
// uploads. Answers the new id, or -1 when a step fails or size is not positive. With null data the
// memory is still reserved and can be filled later by UpdateMem.
int CVertexArrayManager::Allocate(int size, const void* data, int usage, bool index) {
    if (size <= 0) return -1;
    CMainWndContext bracket;
    SVABuffer* buffer = new SVABuffer;
    if (buffer == nullptr) return -1;
    buffer->size = size;
    buffer->usage = usage;
    buffer->indexBuffer = index;
    if (m_mode == VA_arb_vbo) {
        // Only the name is made here. The storage comes from glBufferDataARB in the UpdateMem call
        // at the end.
        GLuint name = 0;
        kgl::glGenBuffersARB(1, &name);
        KGL_CHECK();
        buffer->handle = name;
    } else if (m_mode == VA_ati_vao && index) {
        // ATI object buffers hold no indices: those stay in client memory.
        buffer->clientMemory = 1;
    } else if (m_mode == VA_ati_vao) {
        // Unlike the ARB path, this call creates the storage as well. Only usage 3, static draw,
        // asks for a static object; every other usage gives a dynamic one.
        const GLuint object =
            kgl::glNewObjectBufferATI(size, data, usage == 3 ? GL_STATIC_ATI : GL_DYNAMIC_ATI);
        KGL_CHECK();
        // The buffer is not in m_buffers yet, so it is deleted directly rather than through
        // DeleteBuffer.
        if (object == 0) {
            NUK_ASSERT_FATAL("Unable to allocate ATI vertex array object of size:%i\n", size);
            delete buffer;
            return -1;
        }
        buffer->handle = object;
    }

    // The table grows only when every slot is live: 3 live buffers in 3 slots make it 6.
    if (m_buffers.LiveCount() == m_buffers.SlotCount()) m_buffers.Resize(m_buffers.SlotCount() + kBufferGrowth);
    auto placed = m_buffers.Add(buffer);
    if (placed == m_buffers.end()) {
        if (m_mode == VA_arb_vbo) {
            GLuint name = static_cast<GLuint>(buffer->handle);
            kgl::glDeleteBuffersARB(1, &name);
        }
        delete buffer;
        return -1;
    }
    // A new buffer is exactly one record long: the record starts at its offset 0.
    SVAMemRec* record = new SVAMemRec{static_cast<int>(placed.Index()), 0, size};
    if (record == nullptr) {
        // The buffer is in its table by now, so undoing goes through DeleteBuffer, which empties
        // the slot as well as freeing the GL object.
        DeleteBuffer(static_cast<int>(placed.Index()));
        return -1;
    }
    // Records grow by the same rule, so the slot of a freed record can be used again. A caller
    // must drop its copy of an id after FreeMem, since the number may later name other memory.
    if (m_records.LiveCount() == m_records.SlotCount()) m_records.Resize(m_records.SlotCount() + kRecordGrowth);
    auto slot = m_records.Add(record);
    if (slot == m_records.end()) {
        delete record;
        DeleteBuffer(static_cast<int>(placed.Index()));
        return -1;
    }
    const int memId = static_cast<int>(slot.Index());
    // The size equals the record's, so the bounds check passes. This call gives an ARB buffer its
    // storage and client memory its pointer.
    UpdateMem(memId, size, data);
    return memId;
}

// An id of -1 makes this a first allocation. A record of 600 bytes given 600 new bytes keeps its
// id and its old usage; given 800 it is freed and allocated anew, so the caller must store the
// returned id. A size of 0 frees the old memory and answers -1.
int CVertexArrayManager::ReallocIndexMem(int memId, int size, const void* data, int usage) {
    if (memId == -1) return AllocIndexMem(size, data, usage);
    SVAMemRec* record = Record(memId);
    if (record == nullptr) {
        NUK_ASSERT_FATAL("nonexistent memId\n");
        return -1;
    }
    if (record->size == size) {
        UpdateMem(memId, size, data);
        return memId;
    }
    FreeMem(memId);
    return AllocIndexMem(size, data, usage);
}

// Replaces the contents from the start of the record. The record's size is the upper limit and
// never changes, while buffer->size may follow a shorter update: a 1200-byte ARB record updated
// with 300 bytes has 300 to draw from, and can still take 1200 later.
int CVertexArrayManager::UpdateMem(int memId, int size, const void* data) {
    SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr) {
        NUK_ASSERT_FATAL("nonexistent memId\n");
        return -1;
    }
    if (size > record->size || size < 0) {
        NUK_ASSERT_FATAL("size (%i) exceeds buffer (size: %i, id: %i)\n", size, record->size, memId);
        return -1;
    }
    CMainWndContext bracket;
    if (buffer->clientMemory || m_mode == VA_plain) {
        // Only the pointer is kept, so the caller's data must outlive its use here, until another
        // update replaces it or the id is freed.
        buffer->handle = reinterpret_cast<uintptr_t>(data);
        // Only the bytes given now can be drawn from.
        buffer->size = data != nullptr ? size : 0;
    } else if (m_mode == VA_arb_vbo) {
        // glBufferDataARB replaces the whole store, so the buffer is now exactly this long.
        buffer->size = size;
        const GLenum usage = BufferUsage(buffer->usage);
        const GLenum target = Target(buffer);
        kgl::glBindBufferARB(target, static_cast<GLuint>(buffer->handle));
        KGL_CHECK();
        kgl::glBufferDataARB(target, size, data, usage);
        KGL_CHECK();
        // A buffer left bound would make GL take later client pointers for offsets into it.
        kgl::glBindBufferARB(target, 0);
        KGL_CHECK();
    } else if (data != nullptr) {
        // GL_PRESERVE_ATI keeps the bytes outside the written range, so buffer->size stays as it
        // was. With null data nothing is sent.
        kgl::glUpdateObjectBufferATI(static_cast<GLuint>(buffer->handle), static_cast<GLuint>(record->offset), size,
                                     data, GL_PRESERVE_ATI);
        KGL_CHECK();
    }
    return 0;
}

// Overwrites size bytes from offset and leaves the rest of a buffer object alone. Unlike UpdateMem
// it needs data, since there would be nothing to copy.
int CVertexArrayManager::PartialUpdateMem(int memId, int offset, int size, const void* data) {
    SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr) {
        NUK_ASSERT_FATAL("nonexistent memId: %i\n", memId);
        return -1;
    }
    // Subtracting instead of adding offset and size keeps the test free of integer overflow. In a
    // 100-byte record, 40 bytes may start at 0 to 60.
    if (offset < 0 || size < 0 || offset > record->size - size) {
        NUK_ASSERT_FATAL("out of bounds\n");
        return -1;
    }
    if (data == nullptr) {
        NUK_ASSERT_FATAL("PartialUpdateMem requires valid pointer!\n");
        return -1;
    }
    CMainWndContext bracket;
    if (buffer->clientMemory || m_mode == VA_plain) {
        // Client memory is the caller's pointer: only a whole new pointer can replace it.
        if (offset != 0) return -1;
        buffer->handle = reinterpret_cast<uintptr_t>(data);
        buffer->size = size;
    } else if (m_mode == VA_arb_vbo) {
        const GLenum target = Target(buffer);
        kgl::glBindBufferARB(target, static_cast<GLuint>(buffer->handle));
        KGL_CHECK();
        kgl::glBufferSubDataARB(target, offset, size, data);
        KGL_CHECK();
        kgl::glBindBufferARB(target, 0);
        KGL_CHECK();
    } else {
        kgl::glUpdateObjectBufferATI(static_cast<GLuint>(buffer->handle),
                                     static_cast<GLuint>(record->offset + offset), size, data, GL_PRESERVE_ATI);
        KGL_CHECK();
    }
    return 0;
}

// Detach empties the slot and leaves the buffer to be deleted here; an empty slot is ignored. The
// callers hold the main window's context, which the GL deletes need.
void CVertexArrayManager::DeleteBuffer(int index) {
    SVABuffer* buffer = m_buffers.Detach(static_cast<unsigned>(index));
    if (buffer == nullptr) return;
    // For client memory the handle is the caller's pointer and is not freed here. In VA_plain mode
    // neither branch below applies, for the same reason.
    if (!buffer->clientMemory && buffer->handle != 0) {
        if (m_mode == VA_arb_vbo) {
            GLuint name = static_cast<GLuint>(buffer->handle);
            kgl::glDeleteBuffersARB(1, &name);
            KGL_CHECK();
        } else if (m_mode == VA_ati_vao) {
            kgl::glFreeObjectBufferATI(static_cast<GLuint>(buffer->handle));
            KGL_CHECK();
        }
    }
    delete buffer;
}

// An id of -1 is quietly refused, so memory that was never allocated can be passed; any other
// unknown id is reported. The record's bytes go back to the buffer's free ranges, and the buffer
// is deleted once the first range covers it.
int CVertexArrayManager::FreeMem(int memId) {
    if (memId == -1) return -1;
    SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (record == nullptr) {
        NUK_ASSERT_RLS("memId %i is not used!\n", memId);
        return -1;
    }
    CMainWndContext bracket;
    if (buffer != nullptr) {
        nuk::CVector<SVAFreeRange>& ranges = buffer->freeRanges;
        const int begin = record->offset;
        const int end = record->offset + record->size;
        bool merged = false;
        // Looks for a free range that ends where the record begins, extends it, then joins the
        // range that follows. With {0, 100} and {150, 50} free, freeing bytes 100 to 150 gives {0,
        // 150} and then {0, 200}.
        for (SVAFreeRange* r = ranges.begin(); r != ranges.end() && !merged; ++r) {
            if (r->offset + r->size == begin) {
                r->size += record->size;
                for (SVAFreeRange* n = ranges.begin(); n != ranges.end(); ++n)
                    if (n != r && n->offset == r->offset + r->size) {
                        r->size += n->size;
                        // Erasing may move the ranges that r and n point to, so the break and the
                        // merged flag end both loops before another range is read.
                        ranges.Erase(n);
                        break;
                    }
                merged = true;
            }
        }
        // Reached without a merge, this pass looks for a range that starts at the record's end and
        // extends it backwards: {150, 50} becomes {100, 100} when bytes 100 to 150 are freed.
        for (SVAFreeRange* r = ranges.begin(); r != ranges.end() && !merged; ++r) {
            if (r->offset == end) {
                r->offset = begin;
                r->size += record->size;
                for (SVAFreeRange* n = ranges.begin(); n != ranges.end(); ++n)
                    if (n != r && n->offset + n->size == r->offset) {
                        r->offset = n->offset;
                        r->size += n->size;
                        ranges.Erase(n);
                        break;
                    }
                merged = true;
            }
        }
        // With no free neighbour the record becomes a range of its own. A buffer with a single
        // record takes this path and gets one range of the record's full size.
        if (!merged) ranges.Insert(ranges.end(), 1, SVAFreeRange{begin, record->size});
    }
    m_records.Detach(static_cast<unsigned>(memId));
    // Read before the record is deleted, because DeleteBuffer needs the index afterwards.
    const int bufferIndex = record->buffer;
    delete record;
    // A buffer of which nothing is used any more goes with its GL object (every buffer holds
    // one record, so that is every buffer whose record is freed).
    if (buffer != nullptr && buffer->freeRanges.Size() != 0 && buffer->freeRanges[0].size >= buffer->size)
        DeleteBuffer(bufferIndex);
    return 0;
}

// ---- Arrays and drawing -------------------------------------------------------------------

int CVertexArrayManager::BindArrayBuffer(int memId) {
    // In ARB mode this must come before SetUpArray or SetUpGeneticArray for the same memory, since
    // those pass only an offset and GL applies it to the buffer bound at that moment.
    SVABuffer* buffer = BufferOf(Record(memId));
    if (buffer == nullptr) {
        NUK_ASSERT_FATAL("nonexistent buffer\n");
        return -1;
    }
    if (UsesBufferObject(buffer)) {
        CMainWndContext bracket;
        kgl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(buffer->handle));
        KGL_CHECK();
    }
    return 0;
}

// Enables one client array and points it at the memory. count is the number of components per
// element and offset is in bytes; texture matters only for texture coordinates.
int CVertexArrayManager::SetUpArray(unsigned array, int count, unsigned type, int stride, int memId, int offset,
                                    int texture) {
    const SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr) {
        NUK_ASSERT_FATAL("nonexistent buffer\n");
        return -1;
    }
    CMainWndContext bracket;
    if (array == GL_TEXTURE_COORD_ARRAY) {
        if (texture < 0 || texture >= MAX_TEXTURE_COUNT) {
            NUK_ASSERT_RLS("texture >=0 && texture < MAX_TEXTURE_COUNT");
            return -1;
        }
        // GL keeps the texture coordinate array separately for each unit, so the unit has to be
        // selected before the array is enabled and pointed. Without the multitexture entry point
        // no unit can be selected and the call is skipped.
        if (kgl::glClientActiveTextureARB != nullptr) kgl::glClientActiveTextureARB(GL_TEXTURE0_ARB + texture);
        KGL_CHECK();
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        KGL_CHECK();
    } else if (array == GL_VERTEX_ARRAY || array == GL_NORMAL_ARRAY || array == GL_COLOR_ARRAY) {
        glEnableClientState(array);
        KGL_CHECK();
    } else {
        NUK_ASSERT_RLS("invalid array\n");
        return 0;
    }

    const void* pointer = nullptr;
    if (buffer->clientMemory || m_mode == VA_plain) {
        // The handle is the caller's address here, so the result is a real pointer.
        pointer = AddOffset(buffer->handle, record->offset + offset);
    } else if (m_mode == VA_arb_vbo) {
        pointer = OffsetPointer(record->offset + offset);
    } else {
        // The ATI call names the object itself, so neither a bind nor one of the pointer calls
        // below is needed.
        kgl::glArrayObjectATI(array, count, type, stride, static_cast<GLuint>(buffer->handle),
                              static_cast<GLuint>(record->offset + offset));
        KGL_CHECK();
        return 0;
    }
    switch (array) {
    case GL_VERTEX_ARRAY: glVertexPointer(count, type, stride, pointer); break;
    // Normals have three components by definition, so count is not passed.
    case GL_NORMAL_ARRAY: glNormalPointer(type, stride, pointer); break;
    case GL_COLOR_ARRAY: glColorPointer(count, type, stride, pointer); break;
    case GL_TEXTURE_COORD_ARRAY: glTexCoordPointer(count, type, stride, pointer); break;
    default: break;
    }
    KGL_CHECK();
    return 0;
}

// Undoes the enabling done by SetUpArray. Texture coordinates need the same unit number as before,
// because GL disables only the array of the selected unit. The array buffer binding is left as it
// is.
int CVertexArrayManager::DisableArray(unsigned array, int texture) {
    CMainWndContext bracket;
    if (array == GL_TEXTURE_COORD_ARRAY) {
        if (texture < 0 || texture >= MAX_TEXTURE_COUNT) {
            NUK_ASSERT_RLS("texture >= 0 && texture < MAX_TEXTURE_COUNT");
            return 0;
        }
        if (kgl::glClientActiveTextureARB != nullptr) kgl::glClientActiveTextureARB(GL_TEXTURE0_ARB + texture);
        KGL_CHECK();
    } else if (array != GL_VERTEX_ARRAY && array != GL_NORMAL_ARRAY && array != GL_COLOR_ARRAY) {
        NUK_ASSERT_RLS("invalid array\n");
        return 0;
    }
    glDisableClientState(array);
    KGL_CHECK();
    return 0;
}

// The counterpart of SetUpArray for a numbered vertex-program attribute, with the same need for
// BindArrayBuffer first in ARB mode.
int CVertexArrayManager::SetUpGeneticArray(unsigned index, int count, unsigned type, int stride, int memId,
                                           int offset) {
    const SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr) {
        NUK_ASSERT_FATAL("nonexistent buffer\n");
        return -1;
    }
    // Generic attributes come with the vertex-program extension; without it there are none.
    if (kgl::glEnableVertexAttribArrayARB == nullptr || kgl::glVertexAttribPointerARB == nullptr) return -1;
    CMainWndContext bracket;
    kgl::glEnableVertexAttribArrayARB(index);
    KGL_CHECK();
    if (m_mode == VA_ati_vao && !buffer->clientMemory) {
        NUK_ASSERT_RLS("SetUpGeneticArray using ATI_vertex_array_object - not implemented!\n");
        return 0;
    }
    const void* pointer = buffer->clientMemory || m_mode == VA_plain ? AddOffset(buffer->handle, record->offset + offset)
                                                                     : OffsetPointer(record->offset + offset);
    // GL_FALSE passes integer data on unnormalised: an unsigned byte of 255 arrives as 255.0, not
    // 1.0.
    kgl::glVertexAttribPointerARB(index, count, type, GL_FALSE, stride, pointer);
    KGL_CHECK();
    return 0;
}

int CVertexArrayManager::DisableGeneticArray(unsigned index) {
    // Without the extension no attribute array was enabled by SetUpGeneticArray, so there is
    // nothing to undo and the answer is 0.
    if (kgl::glDisableVertexAttribArrayARB == nullptr) return 0;
    CMainWndContext bracket;
    kgl::glDisableVertexAttribArrayARB(index);
    KGL_CHECK();
    return 0;
}

// The first step of a BindIndexBuffer, DrawElements, UnbindIndexBuffer sequence, which lets
// several draws share one bind. Memory from AllocMem is refused.
int CVertexArrayManager::BindIndexBuffer(int memId) {
    SVABuffer* buffer = BufferOf(Record(memId));
    if (buffer == nullptr || !buffer->indexBuffer) return -1;
    if (UsesBufferObject(buffer)) {
        CMainWndContext bracket;
        kgl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(buffer->handle));
        KGL_CHECK();
    }
    return 0;
}

// memId only tells whether a buffer object was involved. An unknown id still answers 0.
int CVertexArrayManager::UnbindIndexBuffer(int memId) {
    SVABuffer* buffer = BufferOf(Record(memId));
    if (buffer != nullptr && UsesBufferObject(buffer)) {
        CMainWndContext bracket;
        kgl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        KGL_CHECK();
    }
    return 0;
}

// Draws from indices the caller has already bound with BindIndexBuffer; offset is in bytes. The
// caller answers for count and offset staying inside the memory, which DrawIndexed checks itself.
// A count of 0 returns before the id is looked at.
int CVertexArrayManager::DrawElements(unsigned mode, int count, unsigned type, int memId, int offset) {
    if (count == 0) return 0;
    const SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr) return -1;
    CMainWndContext bracket;
    const void* pointer = UsesBufferObject(buffer) ? OffsetPointer(offset) : AddOffset(buffer->handle, offset);
    glDrawElements(mode, count, type, pointer);
    KGL_CHECK();
    return 0;
}

// Binds, draws and unbinds in one call, after checking that the indices lie inside the memory.
int CVertexArrayManager::DrawIndexed(unsigned mode, int count, unsigned type, int memId, int offset) {
    if (count == 0) return 0;
    const SVAMemRec* record = Record(memId);
    SVABuffer* buffer = BufferOf(record);
    if (buffer == nullptr || !buffer->indexBuffer) return -1;
    int indexSize = 0;
    // The index size turns count into bytes for the range check, so a type other than these two is
    // refused.
    if (type == GL_UNSIGNED_SHORT) {
        indexSize = 2;
    } else if (type == GL_UNSIGNED_INT) {
        indexSize = 4;
    } else {
        NUK_ASSERT_RLS("huh co je to za typ: %x\n", type);
        return -1;
    }
    // Only the bytes the record holds, and that its last update supplied, are indices.
    const int64_t needed = static_cast<int64_t>(count) * indexSize + offset;
    // For 300 short indices at offset 100, needed is 700. A 1200-byte record last updated with 600
    // bytes has 600 available, so the draw is refused. The 64-bit sum keeps a huge count from
    // wrapping round and passing.
    const int available = buffer->size < record->size ? buffer->size : record->size;
    if (count < 0 || offset < 0 || needed > available) {
        NUK_ASSERT_RLS("crash imminent\n");
        return -1;
    }
    CMainWndContext bracket;
    if (UsesBufferObject(buffer)) {
        kgl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(buffer->handle));
        KGL_CHECK();
        glDrawElements(mode, count, type, OffsetPointer(offset));
        KGL_CHECK();
        // Unbound again so that a later draw with client indices is not read as an offset into
        // this buffer.
        kgl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        KGL_CHECK();
    } else {
        glDrawElements(mode, count, type, AddOffset(buffer->handle, offset));
        KGL_CHECK();
    }
    return 0;
}

// Counts the bookkeeping only: the manager, both slot tables, the records, and the buffers with
// their free ranges. The vertex and index data itself is not included.
CMemUsageList& CVertexArrayManager::GetMemUsage(CMemUsageList& list) {
    size_t bytes = sizeof(*this) + sizeof(void*) * (m_records.SlotCount() + m_buffers.SlotCount());
    bytes += sizeof(SVAMemRec) * m_records.LiveCount();
    for (unsigned i = 0; i < m_buffers.SlotCount(); ++i) {
        if (!m_buffers.IsSet(i)) continue;
        bytes += sizeof(SVABuffer) + sizeof(SVAFreeRange) * m_buffers.At(i)->freeRanges.Size();
    }
    list.AddEntry(static_cast<int>(bytes), "VertexArrayManager", false);
    return list;
}
