/*
 * Keeps byte blocks in a map by format behind one process-wide object. Its mutex protects each
 * single call, while the open flag spans the whole sequence from OpenClipboard to CloseClipboard.
 * Reading, storing and emptying are refused unless that flag is set. Closing leaves the blocks in
 * place for the next opener.
 */
#include "platform/Clipboard.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct SClipboard {
    std::mutex lock;
    bool open = false;
    // Set by tests; ResetClipboard does not clear it.
    bool openFails = false;
    std::map<int, std::vector<unsigned char>> blocks;
};

SClipboard& TheClipboard() {
    // Built on first use; C++ makes this initialisation safe when several threads arrive together.
    static SClipboard clipboard;
    return clipboard;
}

}  // namespace

bool OpenClipboard() {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.open || c.openFails) return false;
    c.open = true;
    return true;
}

bool CloseClipboard() {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.open) return false;
    c.open = false;
    return true;
}

bool EmptyClipboard() {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.open) return false;
    c.blocks.clear();
    return true;
}

bool SetClipboardData(int format, const void* data, size_t size) {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.open || data == nullptr) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Overwrites the block in place, so a pointer handed out earlier for this format may no longer
    // be valid.
    c.blocks[format].assign(bytes, bytes + size);
    return true;
}

bool IsClipboardFormatAvailable(int format) {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    // A block of size 0 counts as present too.
    return c.blocks.count(format) != 0;
}

// Hands out a pointer into the stored block, not a copy. The mutex is released on return and does
// not protect the bytes while the caller reads them.
bool GetClipboardData(int format, const unsigned char** data, size_t* size) {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.open) return false;
    const auto found = c.blocks.find(format);
    if (found == c.blocks.end()) return false;
    *data = found->second.data();
    *size = found->second.size();
    return true;
}

void SetClipboardOpenFails(bool fail) {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    c.openFails = fail;
}

void ResetClipboard() {
    SClipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    c.open = false;
    c.blocks.clear();
}

}  // namespace platform
