#pragma once
// nuk::CRegExpMask: the file-mask matcher of the directory listings. Its owner writes a
// regular expression (POSIX basic syntax) into the pattern buffer, compiles it once and then
// matches names against it.

#include <regex.h>

namespace nuk {

class CRegExpMask {
public:
    static constexpr unsigned kPatternBytes = 256;

    CRegExpMask();
    ~CRegExpMask();  // frees the compiled expression
    CRegExpMask(const CRegExpMask&) = delete;
    CRegExpMask& operator=(const CRegExpMask&) = delete;

    // The pattern buffer (kPatternBytes bytes, initially ""), written by the owner.
    char* GetPattern() { return pattern_; }

    // Compiles the pattern (basic syntax, REG_NOSUB; its last byte is forced to a terminator)
    // in place of any earlier expression. Answers true when compilation succeeded; after a
    // failure the matcher has no expression and matches nothing.
    bool Compile();

    // True when the compiled expression matches name. The start of name is not the start of a
    // line (REG_NOTBOL): a '^' in the expression does not match there. False without a
    // compiled expression or for a null name.
    bool Match(const char* name) const;

private:
    void FreeCompiled();

    char pattern_[kPatternBytes];
    regex_t compiled_;
    bool hasCompiled_;  // compiled_ holds an expression that must be freed
};

}  // namespace nuk
