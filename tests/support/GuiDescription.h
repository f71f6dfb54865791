#pragma once
// Test helpers for window descriptions: writing a component's description in either form
// and splitting a text form into its tokens.

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/Wnd.h"

namespace gui_test {

// The component's description written by SaveComponent to file (text or binary form); the
// file's bytes.
inline std::string SaveDescription(CGUIWnd* wnd, const std::string& file, bool binary) {
    SaveStream* stream = CreateSaveStream(nullptr, nuk::CStr(file.c_str()), binary, false);
    if (binary) stream->Begin("GUI");
    wnd->SaveComponent(stream);
    stream->Close();
    delete stream;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// White-space separated tokens; a quoted string (no escapes in these tests) is one token.
inline std::vector<std::string> DescriptionTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (text[i] == '"') {
            end = text.find('"', i + 1);
            end = end == std::string::npos ? text.size() : end + 1;
        } else {
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        }
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

}  // namespace gui_test
