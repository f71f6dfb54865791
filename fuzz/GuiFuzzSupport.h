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

// Whether child is one of parent's own children.
inline bool IsChildOf(const CGUIHierarchyObject* parent, const CGUIHierarchyObject* child) {
    for (int i = 0; i < parent->GetControlCount(); ++i)
        if (parent->GetControl(i) == child) return true;
    return false;
}

// The input read as a description file into a window; when it loads, check(window), then the
// window written in the text form must read back, and check(the window read back).
template <class Check>
void ReadWriteRead(const uint8_t* data, size_t size, Check check) {
    CGUIWnd wnd(nullptr);
    if (LoadDescriptionInput(wnd, data, size) != 0) return;
    check(wnd);
    WriteDescription(wnd, "out.txt", false);
    CGUIWnd again(nullptr);
    FUZZ_CHECK(again.LoadFromFile(WorkPath("out.txt").c_str()) == 0, "the written description does not read back");
    check(again);
}

}  // namespace fuzz
