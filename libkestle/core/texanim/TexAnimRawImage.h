#pragma once
// The embedded image of a texture descriptor, seen from the descriptor: its RAW_IMAGE block
// read and written, copies and deletion. The descriptor only holds the pointer.

class CRawImage;
class LoadStream;
class SaveStream;

// Reads one RAW_IMAGE block (from its own RAW_IMAGE keyword on) into a new image; null when
// nothing could be made. Problems inside the block are reported by the image's reader.
CRawImage* ReadTexAnimRawImage(LoadStream* s);
// Whether image (null allowed) can be written: it holds its pixels.
bool CanWriteTexAnimRawImage(const CRawImage* image);
// Writes image as its RAW_IMAGE block. CanWriteTexAnimRawImage(image).
void WriteTexAnimRawImage(SaveStream* s, const CRawImage* image);
// A deep copy of image, or null for a null image.
CRawImage* CopyTexAnimRawImage(const CRawImage* image);
// Deletes image (null allowed).
void DeleteTexAnimRawImage(CRawImage* image);
