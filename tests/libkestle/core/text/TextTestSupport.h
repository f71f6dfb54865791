#pragma once
// Test helpers of the text tests: a desktop window with its real GL context and managers over
// a temporary folder that is the process file system, Debian's DejaVu fonts copied into it
// under the names a font table gives, and pixels read back in the GUI's top-down rows.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "libkestle/ConsoleCapture.h"
#include "libkestle/core/render/RenderTestSupport.h"

namespace text_test {

// How many release reports printed on the console hold fragment (one line each).
inline int RlsWith(const std::string& out, const std::string& fragment) {
    int count = 0;
    for (size_t at = out.find("<RLS_ASSERT> file:"); at != std::string::npos;
         at = out.find("<RLS_ASSERT> file:", at + 1)) {
        const size_t end = out.find('\n', at);  // the line with its line feed
        const size_t length = end == std::string::npos ? std::string::npos : end + 1 - at;
        if (out.substr(at, length).find(fragment) != std::string::npos) ++count;
    }
    return count;
}

// How many reports of a kind ("<RLS_ASSERT> file:", "<FATAL_ASSERT> ver:") were printed.
inline int ReportCount(const std::string& out, const std::string& head) {
    int count = 0;
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) ++count;
    return count;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Debian's DejaVu fonts (package fonts-dejavu-core).
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kSans = "DejaVuSans.ttf";
constexpr const char* kSansBold = "DejaVuSans-Bold.ttf";
constexpr const char* kMono = "DejaVuSansMono.ttf";
constexpr const char* kSerif = "DejaVuSerif.ttf";

class TextTest : public render_test::RenderTestWithFiles {
protected:
    // The application with its console on standard output, a desktop of width x height made
    // the main window, and the GUI's projection: y grows downwards, one unit per pixel.
    void MakeGuiWindow(int width = 128, int height = 64) {
        MakeApp(true);
        console_.Start();
        ASSERT_EQ(0, MakeDesktop(width, height));
        console_.Forget();
        width_ = width;
        height_ = height;
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        app_.reset();
        console_.Stop(HasFailure());
        RenderTestWithFiles::TearDown();
    }

    // What the console (messages and reports) printed since the last call of Fresh, and
    // since the window was made.
    std::string Fresh() { return console_.Fresh(); }
    const std::string& Printed() { return console_.Printed(); }

    // Copies DejaVu font source to path (folders made as needed).
    static void InstallFont(const std::string& path, const char* source = kSans) {
        const std::filesystem::path target(path);
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::string(kDejaVuFolder) + source, target,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Writes text to path (folders made as needed).
    static void WriteText(const std::string& path, const std::string& text) {
        const std::filesystem::path target(path);
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
        WriteTestFile(path, text);
    }

    // The red channel at GUI pixel (x, y) (row 0 at the top).
    int RedAt(int x, int y) const { return LitPixels(x, y, x + 1, y + 1, -1); }
    // The number of pixels in the GUI rectangle [x0, x1) x [y0, y1), clipped to the window,
    // whose red channel is above threshold; a threshold of -1 answers the red of the one
    // pixel at (x0, y0) instead.
    int LitPixels(int x0, int y0, int x1, int y1, int threshold = 64) const {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width_);
        y1 = std::min(y1, height_);
        if (x0 >= x1 || y0 >= y1) return 0;
        std::vector<unsigned char> rgba(static_cast<size_t>((x1 - x0) * (y1 - y0) * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, height_ - y1, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (threshold < 0) return rgba[static_cast<size_t>((y1 - y0 - 1) * (x1 - x0) * 4)];
        int lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] > threshold) ++lit;
        return lit;
    }

    int width_ = 0;
    int height_ = 0;
    kestle_test::ConsoleCapture console_;
};

}  // namespace text_test
