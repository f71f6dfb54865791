#pragma once
// CVideoDump: records the desktop window into memory at 25 frames per second while it
// runs and writes the frames as numbered files (JPEG, or TGA) when it is stopped, under
// "videodump/<n>/" of the current folder, n counting the dumps of the run from 0.

#include <cstdint>

struct FIMEMORY;
class CDesktopWnd;
class CTgaWriter;

struct SVideoFrame {
    FIMEMORY* jpeg = nullptr;    // a JPEG frame, or null
    CTgaWriter* tga = nullptr;   // a TGA frame, or null
};

class CVideoDump {
public:
    static constexpr int kMaxFrames = 2500;
    static constexpr unsigned kFrameMs = 40;

    // Idle; window is the desktop captured (not owned).
    explicit CVideoDump(CDesktopWnd* window);
    // Removes the stopwatch and frees every frame (nothing is written).
    ~CVideoDump();
    CVideoDump(const CVideoDump&) = delete;
    CVideoDump& operator=(const CVideoDump&) = delete;

    // Idle: starts a dump of TGA (tga) or JPEG frames, with a stopwatch on the application's
    // frame timer. Running: asks for the flush, done by the next CaptureFrame; when a flush
    // was asked for already, flushes now (writes the files) and goes idle.
    void Toggle(bool tga);
    // Called after every drawn frame: captures the window's client area at most once per
    // 40 ms of drawing time, carrying the rest over; at 2500 frames asks for the flush.
    void CaptureFrame();

    bool IsRunning() const { return m_running; }
    int GetFrameCount() const { return m_frameCount; }
    int GetDumpNumber() const { return m_dumpNumber; }

private:
    void Start(bool tga);
    void Flush();
    void FreeFrames();

    bool m_running = false;
    bool m_tga = false;
    int m_dumpNumber = 0;
    int m_stopwatch = -1;
    uint64_t m_accumulated = 0;   // ms since the last captured frame
    SVideoFrame* m_frames = nullptr;
    int m_frameCount = 0;
    bool m_flushRequested = false;
    CDesktopWnd* m_window;
};
