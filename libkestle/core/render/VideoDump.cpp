/*
 * Records a window into an array of frame slots and writes them out as numbered image files.
 * Toggle starts a recording, which allocates the slots and a stopwatch; CaptureFrame then fills
 * one slot whenever enough drawing time has passed. Stopping takes two steps: a flag is raised
 * first, and the next CaptureFrame goes back through Toggle, which sees the flag and calls Flush.
 * Flush writes the slots, frees them and returns the object to idle, so a later Toggle can start
 * the next dump. The pixels are read with glReadPixels, so CaptureFrame needs the window's GL
 * context to be current.
 */
#include "libkestle/core/render/VideoDump.h"

#include <FreeImage.h>
#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/JpegFile.h"
#include "libkestle/core/render/TgaWriter.h"
#include "platform/Files.h"

namespace {

constexpr int kMaxPath = 260;

CTimer* FrameTimer() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetFrameTimer() : nullptr;
}

}  // namespace

CVideoDump::CVideoDump(CDesktopWnd* window) : m_window(window) {}

CVideoDump::~CVideoDump() {
    CTimer* timer = FrameTimer();
    // A stopwatch of -1 means none is held, either because no dump is running or because there was
    // no timer at the start.
    if (m_stopwatch >= 0 && timer != nullptr) timer->RemoveMeasurement(m_stopwatch);
    FreeFrames();
}

// Walks all the slots, not just the captured ones; unused slots hold null from their initialisers.
// Resetting the pointer makes a second call do nothing, as when the destructor runs after a flush.
void CVideoDump::FreeFrames() {
    if (m_frames == nullptr) return;
    for (int i = 0; i < kMaxFrames; ++i) {
        if (m_frames[i].jpeg != nullptr) FreeImage_CloseMemory(m_frames[i].jpeg);
        delete m_frames[i].tga;
    }
    delete[] m_frames;
    m_frames = nullptr;
}

void CVideoDump::Toggle(bool tga) {
    if (!m_running) {
        Start(tga);
    } else if (m_flushRequested) {
        Flush();
    } else {
        m_flushRequested = true;
    }
}

void CVideoDump::Start(bool tga) {
    m_frames = new SVideoFrame[kMaxFrames];
    if (m_frames == nullptr) return;
    CConsole::Printf(AppConsole(), MT_WARNING, 0, "starting video dump\n");
    m_running = true;
    m_tga = tga;
    m_frameCount = 0;
    m_accumulated = 0;
    m_flushRequested = false;
    CTimer* timer = FrameTimer();
    m_stopwatch = timer != nullptr ? timer->AddMeasurement(false) : -1;
}

void CVideoDump::CaptureFrame() {
    if (m_flushRequested) {
        // With the request already set, Toggle takes its flush branch; the format argument is only
        // used when starting.
        Toggle(m_tga);
        return;
    }
    if (!m_running) return;
    if (m_frameCount >= kMaxFrames) {
        // 2500 frames at 40 ms are 100 seconds of recording. The files are written by the next
        // call, not this one.
        m_flushRequested = true;
        return;
    }
    uint64_t elapsed = 0;
    CTimer* timer = FrameTimer();
    if (timer != nullptr && m_stopwatch >= 0) timer->RestartMeasurement(m_stopwatch, &elapsed);
    // With 16 ms between calls the sums are 16, 32 and 48, so the third call captures. Without a
    // timer elapsed stays 0 and nothing is captured.
    if (m_accumulated + elapsed < kFrameMs) {
        m_accumulated += elapsed;
        return;
    }

    const int width = m_window != nullptr && m_window->GetWidth() > 0 ? m_window->GetWidth() : 0;
    const int height = m_window != nullptr && m_window->GetHeight() > 0 ? m_window->GetHeight() : 0;
    SVideoFrame& frame = m_frames[m_frameCount];
    if (m_tga) {
        frame.tga = new CTgaWriter(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 24, 0, 0, 0);
        if (frame.tga != nullptr && frame.tga->GetPixels() != nullptr) {
            // The writer's rows are packed: no padding at their ends.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, frame.tga->GetPixels());
            KGL_CHECK();
            // Puts back GL's default alignment for other code that reads pixels.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
        }
    } else {
        frame.jpeg = FreeImage_OpenMemory(nullptr, 0);
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        if (bitmap != nullptr) {
            // FreeImage rows are padded to 4 bytes, as GL packs them by default.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, FreeImage_GetBits(bitmap));
            KGL_CHECK();
            // Compressing at once means that only the JPEG stream stays in memory, not the raw
            // bitmap.
            if (frame.jpeg == nullptr || !FreeImage_SaveToMemory(FIF_JPEG, bitmap, frame.jpeg, JPEG_QUALITYGOOD))
                NUK_ASSERT_RLS("FreeImage_SaveToMemory");
            FreeImage_Unload(bitmap);
        }
    }
    // Only the remainder is kept: 48 leaves 8, and a 100 ms gap yields one frame and leaves 20, so
    // missed frames are not made up.
    m_accumulated = (m_accumulated + elapsed) % kFrameMs;
    ++m_frameCount;
}

void CVideoDump::Flush() {
    CConsole::Printf(AppConsole(), MT_WARNING, 0, "flushing video dump\n");
    char folder[kMaxPath];
    std::snprintf(folder, sizeof folder, "videodump/%i", m_dumpNumber);
    ++m_dumpNumber;
    char name[kMaxPath + 32];
    // Frames that could not be written: the first is named with the system's reason, the rest
    // counted (a folder that takes none fails them all alike).
    int unwritten = 0;
    const auto unwrittenFrame = [&](int error) {
        if (unwritten++ == 0)
            CConsole::Printf(AppConsole(), MT_ERROR, 1, "video dump frame \"%s\" could not be written (%s)\n", name,
                             std::strerror(error));
    };
    for (int i = 0; i < m_frameCount && m_frames != nullptr; ++i) {
        platform::MakeDirectory("videodump");
        platform::MakeDirectory(folder);
        SVideoFrame& frame = m_frames[i];
        if (m_tga) {
            std::snprintf(name, sizeof name, "%s/%06d.tga", folder, i);
            if (frame.tga != nullptr && frame.tga->Save(name) != 0) unwrittenFrame(errno);
            continue;
        }
        std::snprintf(name, sizeof name, "%s/%06d.jpg", folder, i);
        // Saving left the stream position at the end, so it must be rewound before decoding.
        if (frame.jpeg == nullptr || !FreeImage_SeekMemory(frame.jpeg, 0, SEEK_SET)) {
            NUK_ASSERT_RLS("FreeImage_SeekMemory");
            continue;
        }
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_JPEG, frame.jpeg, 0);
        if (bitmap == nullptr) {
            NUK_ASSERT_RLS("FreeImage_LoadFromMemory");
            continue;
        }
        if (!SaveJpegFile(bitmap, name, 0)) {
            // Kept before the assertion, whose own reporting could change errno.
            const int error = errno;
            NUK_ASSERT_RLS("FreeImage_Save");
            unwrittenFrame(error);
        }
        FreeImage_Unload(bitmap);
    }
    if (unwritten > 1)
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "%d more video dump frames of \"%s\" could not be written\n",
                         unwritten - 1, folder);
    FreeFrames();
    CTimer* timer = FrameTimer();
    if (m_stopwatch >= 0 && timer != nullptr) timer->RemoveMeasurement(m_stopwatch);
    m_stopwatch = -1;
    m_running = false;
    m_flushRequested = false;
}
