#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct SButtonSet {
    int buttons[3];
    int count;
};

SButtonSet ButtonsOf(unsigned style) {
    switch (style & 0xF) {
    case kBoxOkCancel:         return {{kAnswerOk, kAnswerCancel, 0}, 2};
    case kBoxAbortRetryIgnore: return {{kAnswerAbort, kAnswerRetry, kAnswerIgnore}, 3};
    case kBoxYesNoCancel:      return {{kAnswerYes, kAnswerNo, kAnswerCancel}, 3};
    case kBoxYesNo:            return {{kAnswerYes, kAnswerNo, 0}, 2};
    case kBoxRetryCancel:      return {{kAnswerRetry, kAnswerCancel, 0}, 2};
    default:                   return {{kAnswerOk, 0, 0}, 1};
    }
}

// The answer named by MORVANE_ASSERT, or 0 when it names none.
int AnswerFromEnvironment() {
    const char* chosen = std::getenv("MORVANE_ASSERT");
    if (chosen == nullptr) return 0;
    if (std::strcmp(chosen, "abort") == 0) return kAnswerAbort;
    if (std::strcmp(chosen, "retry") == 0) return kAnswerRetry;
    if (std::strcmp(chosen, "ignore") == 0) return kAnswerIgnore;
    return 0;
}

bool Offers(const SButtonSet& set, int answer) {
    for (int i = 0; i < set.count; ++i)
        if (set.buttons[i] == answer) return true;
    return false;
}

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned style) {
    // Written piece by piece: standard error is unbuffered, and a formatted write to it would
    // compose in a buffer on the stack, which a report of memory that ran out may not have.
    std::fputs("[", stderr);
    std::fputs(caption ? caption : "", stderr);
    std::fputs("]\n", stderr);
    std::fputs(text ? text : "", stderr);
    if (text == nullptr || *text == 0 || text[std::strlen(text) - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);

    const SButtonSet set = ButtonsOf(style);
    const int fromEnvironment = AnswerFromEnvironment();
    if (fromEnvironment != 0 && Offers(set, fromEnvironment)) return fromEnvironment;

    int defaultIndex = static_cast<int>((style >> 8) & 0xF);
    if (defaultIndex >= set.count) defaultIndex = 0;
    return set.buttons[defaultIndex];
}

}  // namespace platform
