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
// A report given again (see ReplayTexAnimPrinted), recorded by the replay itself.
bool g_replaying = false;

// The source file names of the reports kept: a report's site is its file and line, and a
// report made again names the file from here.
const char* KeptFileName(const char* file) {
    static std::unordered_set<std::string> names;
    return names.insert(file).first->c_str();
}

// The site a report's first line names before its text: "file:F line:L " (a fatal one after
// "ver: V "). The lines of its call stack follow only the first report from a site.
std::string SiteOf(const nuk::LogFacility& facility, int type) {
    const char* file = facility.CurrentFile();
    std::string site = "file:" + std::string(file != nullptr ? file : "(null)") + " line:" +
                       std::to_string(facility.CurrentLine()) + " ";
    if (type != MT_FATAL_ASSERT) return site;
    const char* version = facility.Version();
    return "ver: " + std::string(version != nullptr ? version : "(null)") + " " + site;
}

// Hears what the reads print while the outermost one goes on: every message but the info
// ones, whatever printed it (the script, a frame's texture, a report's box), so that a read
// kept prints again what a read of its own would.
class CReadListener final : public IConsoleListener {
public:
    void Heard(CConsole* console, int msgType, int level, const char* text) override {
        switch (msgType) {
        case MT_INFO:
        case MT_LOAD_OK:
        case MT_DEBUG:
        case MT_GUI_OK: return;
        case MT_RLS_ASSERT:
        case MT_FATAL_ASSERT: HeardReport(msgType, text); return;
        case MT_NUK_LOG: {
            if (g_replaying) return;
            // The base library's log is printed again through the log, as it was made.
            STexAnimPrinted printed;
            printed.type = msgType;
            printed.text = text;
            g_printed.push_back(std::move(printed));
            return;
        }
        default: {
            STexAnimPrinted printed;
            printed.console = console;
            printed.type = msgType;
            printed.level = level;
            printed.text = text;
            g_printed.push_back(std::move(printed));
        }
        }
    }

private:
    // A report is kept by its site and text: made again there, it prints what it printed,
    // with the call stack only if no report came from the site meanwhile.
    static void HeardReport(int type, const char* text) {
        if (g_replaying) return;
        const nuk::LogFacility* facility = nuk::LogFacility::Get();
        if (facility == nullptr) return;
        const std::string site = SiteOf(*facility, type);
        if (std::strncmp(text, site.c_str(), site.size()) != 0) return;  // a line of its call stack
        STexAnimPrinted printed;
        printed.type = type;
        printed.file = facility->CurrentFile() != nullptr ? KeptFileName(facility->CurrentFile()) : nullptr;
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

TexAnimPrinted TexAnimPrintedBetween(std::size_t from, std::size_t to) {
    if (to > g_printed.size()) to = g_printed.size();
    if (from >= to) return {};
    return TexAnimPrinted(g_printed.begin() + static_cast<std::ptrdiff_t>(from),
                          g_printed.begin() + static_cast<std::ptrdiff_t>(to));
}

void ReplayTexAnimPrinted(const TexAnimPrinted& printed) {
    for (const STexAnimPrinted& entry : printed) {
        if (entry.console != nullptr) {
            CConsole::Printf(entry.console, entry.type, entry.level, "%s", entry.text.c_str());
            continue;
        }
        g_replaying = true;
        int answer = 0;
        if (entry.type == MT_NUK_LOG) {
            log_printf("%s", entry.text.c_str());
        } else {
            assert_set_location(entry.file, entry.line);
            answer = entry.type == MT_FATAL_ASSERT ? assert_fatal("%s", entry.text.c_str())
                                                   : assert_rls("%s", entry.text.c_str());
        }
        g_replaying = false;
        // A read in progress (this one's frame) records it as its own.
        if (g_hearing) g_printed.push_back(entry);
        if (answer == 1) nuk::DebugBreak();
    }
}
