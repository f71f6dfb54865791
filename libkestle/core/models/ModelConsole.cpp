#include "libkestle/core/models/ModelConsole.h"

#include <cstdarg>
#include <string>

#include "NUK/LogFacility.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/streams/Loader.h"

namespace {
IConsole* s_console = nullptr;
}

void SetModelConsole(IConsole* console) { s_console = console; }

void ModelPrintf(int msgType, int level, const char* format, ...) {
    IConsole* console = s_console;
    if (console == nullptr && thisApp != nullptr) console = thisApp->GetConsole();
    if (console == nullptr || nuk::ReportsHeld()) return;
    va_list args;
    va_start(args, format);
    console->PrintfList(msgType, level, format, args);
    va_end(args);
}

// A word that the end of the file cut off (nothing follows it, not even a line end) counts as
// that end too: it is a keyword cut short, not an unknown one.
bool ReachedEndOfInput(LoadStream& s) { return s.Eof(); }

void NoteKeywordOutOfPlace(LoadStream& s, int key) {
    if (key != -1) s.NoteDroppedInput(di_lost);
}

namespace {

struct SWrittenToken {
    long long index;
    std::string word;
};

void KeepWrittenToken(void* context, long long index, long long, const char* word) {
    SWrittenToken& token = *static_cast<SWrittenToken*>(context);
    if (index == token.index) token.word = word;
}

}  // namespace

void NoteNumberRefused(LoadStream& s, long long place, int index, int value) {
    SWrittenToken token{index, std::string()};
    if (!s.LookAgain(place, index + 1LL, &KeepWrittenToken, &token) || token.word.empty())
        token.word = std::to_string(value);
    s.NoteDroppedInput(di_lost, token.word.c_str(), place);
}
