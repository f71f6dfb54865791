#pragma once
// Shared by the fuzz targets of window descriptions: the input read as a description file,
// and a window's description written to a file below the work folder.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/Wnd.h"

namespace fuzz {

// wnd's description written to Work()/name in the text or binary form; the file's bytes.
inline std::string WriteDescription(CGUIWnd& wnd, const char* name, bool binary) {
    const std::string path = WorkPath(name);
    SaveStream* stream = CreateSaveStream(&FileSystem(), nuk::CStr(path.c_str()), binary, false);
    if (binary) stream->Begin("GUI");
    wnd.SaveComponent(stream);
    stream->Close();
    delete stream;
    return ReadWholeFile(path);
}

// The input, written to Work()/input.txt, read by wnd as a description file: what
// LoadFromFile answers; -1 without reading for an input longer than any description is.
inline int LoadDescriptionInput(CGUIWnd& wnd, const uint8_t* data, size_t size) {
    if (size > 8192) return -1;
    FileSystem();
    ClearWork();
    const std::string input = WorkPath("input.txt");
    WriteWholeFile(input, data, size);
    return wnd.LoadFromFile(input.c_str());
}

}  // namespace fuzz
