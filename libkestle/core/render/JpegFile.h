#pragma once
// JPEG files of the engine's pictures (screenshots, video dump frames), written through
// FreeImage.

struct FIBITMAP;

// Writes bitmap as a JPEG file (FreeImage's JPEG flags) to name, made at its own name as written
// in folders found without regard to case (platform::ResolvePathForCreate); a pipe put at the
// name is refused, not waited on for a reader. True when every byte was written and the file
// closed; else false, errno the system's reason where it gave one.
bool SaveJpegFile(FIBITMAP* bitmap, const char* name, int flags);
