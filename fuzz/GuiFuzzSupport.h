#pragma once
// Shared by the fuzz targets of window descriptions: the input read as a description file,
// a window's description written to a file below the work folder, and the descriptions of the
// GUI example as seeds.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The most bytes of a description input: room for the largest descriptions of the GUI
// example (about 12 KB) written in either form, several times over.
constexpr size_t kMaxDescriptionBytes = 1u << 16;

// The input, written to Work()/input.txt, read by wnd as a description file: what
// LoadFromFile answers; -1 without reading for an input longer than kMaxDescriptionBytes.
inline int LoadDescriptionInput(CGUIWnd& wnd, const uint8_t* data, size_t size) {
    if (size > kMaxDescriptionBytes) return -1;
    FileSystem();
    ClearWork();
    const std::string input = WorkPath("input.txt");
    WriteWholeFile(input, data, size);
    return wnd.LoadFromFile(input.c_str());
}

// text with every whole number outside quotes replaced by value.
inline std::string WithNumbersAt(const std::string& text, const std::string& value) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            const size_t close = text.find('"', at + 1);
            const size_t end = close == std::string::npos ? text.size() : close + 1;
            out.append(text, at, end - at);
            at = end;
            continue;
        }
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        size_t end = at + (c == '-' ? 1 : 0);
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const bool ends = end == text.size() || std::isspace(static_cast<unsigned char>(text[end]));
        if (starts && ends && end > at + (c == '-' ? 1 : 0)) {
            out += value;
            at = end;
            continue;
        }
        out += c;
        ++at;
    }
    return out;
}

// Seeds from every window description of the GUI example (examples/gui and its windows/):
// each file as it is, with every number at an int's extremes and at a large negative value,
// and, when it loads, as the engine writes it in both forms.
inline void AddExampleDescriptions(SeedSink& sink) {
    FileSystem();
    const std::filesystem::path gui = std::filesystem::path(MORVANE_EXAMPLES) / "gui";
    std::error_code ignored;
    for (const std::filesystem::path& folder : {gui, gui / "windows"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::filesystem::path& path = entry.path();
            if (!entry.is_regular_file() || path.extension() != ".txt" || path.filename() == "fonttable.txt" ||
                path.filename() == "CMakeLists.txt")
                continue;
            const std::string name = "example-" + path.stem().string();
            sink.AddFile(name + ".txt", path.string());
            const std::string text = ReadWholeFile(path.string());
            sink.Add(name + "-max.txt", WithNumbersAt(text, "2147483647"));
            sink.Add(name + "-min.txt", WithNumbersAt(text, "-2147483648"));
            sink.Add(name + "-negative.txt", WithNumbersAt(text, "-100000"));
            CGUIWnd wnd(nullptr);
            if (wnd.LoadFromFile(path.c_str()) != 0) continue;
            sink.Add(name + "-written.txt", WriteDescription(wnd, "example.txt", false));
            sink.Add(name + "-written.bin", WriteDescription(wnd, "example.bin", true));
        }
    }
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
