#include "libkestle/core/texanim/TexAnimReadLog.h"

#include "NUK/Assert.h"
#include "NUK/LogFacility.h"
#include "libkestle/core/app/Console.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

namespace {

// What the reads in progress printed, from the outermost one's start (each read knows where
// its own begins).
TexAnimPrinted g_printed;
bool g_hearing = false;
// See TexAnimUnreplayableCount.
unsigned long long g_unreplayable = 0;
// Frames being got (their textures' messages depend on what is held at the time).
int g_frameGets = 0;
// A report given again (see ReplayTexAnimPrinted), recorded by the replay itself.
bool g_replaying = false;

// The source file names of the reports kept: a report's site is its file and line, and a
// report made again names the file from here.
const char* KeptFileName(const char* file) {
    static std::unordered_set<std::string> names;
    return names.insert(file).first->c_str();
}

// Hears what the reads print while the outermost one goes on.
class CReadListener final : public IConsoleListener {
public:
    void Heard(CConsole* console, int msgType, int level, const char* text) override {
        switch (msgType) {
        case MT_INFO:
        case MT_LOAD_OK:
        case MT_DEBUG:
        case MT_GUI_OK: return;
        case MT_RLS_ASSERT: HeardReport(text); return;
        case MT_FATAL_ASSERT:
        case MT_DBG_ASSERT:
        case MT_NUK_LOG: ++g_unreplayable; return;
        default:
            if (g_frameGets != 0) {
                ++g_unreplayable;
                return;
            }
            STexAnimPrinted printed;
            printed.console = console;
            printed.type = msgType;
            printed.level = level;
            printed.text = text;
            g_printed.push_back(std::move(printed));
        }
    }

private:
    // A release report's first line names its site ("file:F line:L " before its text); the
    // lines of its call stack follow only the first report from a site, which one made
    // again is not.
    static void HeardReport(const char* text) {
        if (g_replaying) return;
        if (g_frameGets != 0) {
            ++g_unreplayable;
            return;
        }
        const nuk::LogFacility* facility = nuk::LogFacility::Get();
        if (facility == nullptr || facility->CurrentFile() == nullptr) {
            ++g_unreplayable;
            return;
        }
        const std::string site =
            std::string("file:") + facility->CurrentFile() + " line:" + std::to_string(facility->CurrentLine()) + " ";
        if (std::strncmp(text, site.c_str(), site.size()) != 0) return;
        STexAnimPrinted printed;
        printed.type = MT_RLS_ASSERT;
        printed.file = KeptFileName(facility->CurrentFile());
        printed.line = facility->CurrentLine();
        // The report ends its text with a line end of its own.
        printed.text = text + site.size();
        if (!printed.text.empty() && printed.text.back() == '\n') printed.text.pop_back();
        g_printed.push_back(std::move(printed));
    }
};

CReadListener g_listener;

}  // namespace

CTexAnimReadHearing::CTexAnimReadHearing(bool outermost) : outermost_(outermost && !g_hearing) {
    if (!outermost_) return;
    g_hearing = true;
    replaced_ = CConsole::Listen(&g_listener);
}

CTexAnimReadHearing::~CTexAnimReadHearing() {
    if (!outermost_) return;
    CConsole::Listen(static_cast<IConsoleListener*>(replaced_));
    g_hearing = false;
    g_printed.clear();
}

std::size_t TexAnimPrintedCount() { return g_printed.size(); }

TexAnimPrinted TexAnimPrintedSince(std::size_t from) {
    return TexAnimPrinted(g_printed.begin() + static_cast<std::ptrdiff_t>(from), g_printed.end());
}

unsigned long long TexAnimUnreplayableCount() { return g_unreplayable; }

void NoteTexAnimUnreplayable() { ++g_unreplayable; }

CTexAnimGettingFrame::CTexAnimGettingFrame() { ++g_frameGets; }

CTexAnimGettingFrame::~CTexAnimGettingFrame() { --g_frameGets; }

void ReplayTexAnimPrinted(const TexAnimPrinted& printed) {
    for (const STexAnimPrinted& entry : printed) {
        if (entry.console != nullptr) {
            CConsole::Printf(entry.console, entry.type, entry.level, "%s", entry.text.c_str());
            continue;
        }
        g_replaying = true;
        assert_set_location(entry.file, entry.line);
        const int answer = assert_rls("%s", entry.text.c_str());
        g_replaying = false;
        // A read in progress (this one's frame) records it as its own.
        if (g_frameGets != 0)
            ++g_unreplayable;
        else if (g_hearing)
            g_printed.push_back(entry);
        if (answer == 1) nuk::DebugBreak();
    }
}
