#pragma once
// Shared by the fuzz targets of window descriptions: a window's description written to a
// file below the work folder.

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

}  // namespace fuzz
