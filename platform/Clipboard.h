#pragma once
// The clipboard: one in-process store of text blocks by format, shared by every window of the
// process and guarded for use from any thread.
//
// The engine's order is that of a system clipboard: OpenClipboard, then EmptyClipboard and
// SetClipboardData, or IsClipboardFormatAvailable and GetClipboardData, then CloseClipboard.
// Only one opener holds the clipboard at a time; a second OpenClipboard fails until it is
// closed. Setting data empties nothing by itself: EmptyClipboard removes every format first.
//
// A block is an array of bytes of known size, copied in and handed out read-only; the texts
// in it end with a terminator as their writer put it there, but a reader must not rely on
// one: GetClipboardData gives the block's size, and nothing may be read past it.

#include <cstddef>

namespace platform {

// Formats of clipboard texts.
enum {
    kClipboardText = 1,         // narrow text of the system code page
    kClipboardOemText = 7,      // narrow text of the console code page
    kClipboardUnicodeText = 13  // UTF-16 text
};

// Takes the clipboard for the caller. False when it is held already (or when a test made
// opening fail).
bool OpenClipboard();
// Gives the clipboard back; false when it was not open.
bool CloseClipboard();
// Removes every format. False when the clipboard is not open.
bool EmptyClipboard();
// Stores a copy of size bytes at data as format, replacing what that format held. False when
// the clipboard is not open or data is null.
bool SetClipboardData(int format, const void* data, size_t size);
// Whether format holds a block; answers without opening.
bool IsClipboardFormatAvailable(int format);
// The block of format: its bytes in *data and its size in *size, valid until the clipboard
// changes or closes. False (outputs untouched) when the clipboard is not open or holds no
// such format.
bool GetClipboardData(int format, const unsigned char** data, size_t* size);

// For tests: while set, OpenClipboard fails as when another program holds the clipboard.
void SetClipboardOpenFails(bool fail);
// For tests: closes the clipboard if it is open and removes every format.
void ResetClipboard();

}  // namespace platform
