#pragma once
// What the reads of script files print, kept so that it can be printed again. A script that a
// holder names again while reads are kept is not read again: the log gets again what its read
// printed (a read that failed, or one of another outermost load), at the place a read of its
// own would print it.
//
// The promise: Replay prints what was heard, in order, each message as it was printed (its
// console, type, level and text) and each report as made again from its site, so that the
// engine decides again, as for a report made anew, whether the site's call stack follows.
// Info messages are not kept (the textures that the frames load print those as they load).
// Everything runs on the main thread.

#include <cstddef>
#include <string>
#include <vector>

class CConsole;

// One message (console set) or report (console null: a release or fatal report made at
// file:line, or a line of the base library's log) that a read printed.
struct STexAnimPrinted {
    CConsole* console = nullptr;
    int type = 0;   // the message type (a report: the type it is printed as)
    int level = 0;  // the message's level
    const char* file = nullptr;  // a report's site: kept for the run
    int line = 0;
    std::string text;
};

using TexAnimPrinted = std::vector<STexAnimPrinted>;

// While the outermost one lives, what is printed on this thread is heard and kept; what was
// kept is forgotten when it ends. Inner ones (a read within a read) hear nothing more.
class CTexAnimReadHearing {
public:
    explicit CTexAnimReadHearing(bool outermost);
    ~CTexAnimReadHearing();
    CTexAnimReadHearing(const CTexAnimReadHearing&) = delete;
    CTexAnimReadHearing& operator=(const CTexAnimReadHearing&) = delete;

private:
    bool outermost_;
    void* replaced_ = nullptr;  // the listener it stands in for
};

// The entries kept so far while a hearing lives: a read takes those from where it began.
std::size_t TexAnimPrintedCount();
TexAnimPrinted TexAnimPrintedSince(std::size_t from);
// Those from from up to (not including) to.
TexAnimPrinted TexAnimPrintedBetween(std::size_t from, std::size_t to);

// Prints printed again, each entry as it was made; a hearing that lives keeps them as printed
// anew.
void ReplayTexAnimPrinted(const TexAnimPrinted& printed);
