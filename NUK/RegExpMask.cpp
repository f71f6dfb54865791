/*
 * Keeps at most one compiled POSIX expression, with hasCompiled_ telling whether there is one to
 * match with or free.
 */
#include "NUK/RegExpMask.h"

namespace nuk {

CRegExpMask::CRegExpMask() : pattern_{}, compiled_{}, hasCompiled_(false) {}

CRegExpMask::~CRegExpMask() { FreeCompiled(); }

void CRegExpMask::FreeCompiled() {
    if (hasCompiled_) regfree(&compiled_);
    hasCompiled_ = false;
}

bool CRegExpMask::Compile() {
    // regcomp overwrites compiled_, so the earlier expression is freed first; its memory would
    // leak otherwise.
    FreeCompiled();
    pattern_[kPatternBytes - 1] = 0;
    hasCompiled_ = regcomp(&compiled_, pattern_, REG_NOSUB) == 0;
    return hasCompiled_;
}

bool CRegExpMask::Match(const char* name) const {
    if (!hasCompiled_ || name == nullptr) return false;
    return regexec(&compiled_, name, 0, nullptr, REG_NOTBOL) == 0;
}

}  // namespace nuk
