#pragma once
// CLockScope: holds a lock of the sound and music engines for the scope it lives in.

#include "NUK/lock.h"

class CLockScope {
public:
    explicit CLockScope(nuk::CLock& lock) : lock_(lock) { lock_.Enter(); }
    ~CLockScope() { lock_.Leave(); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    nuk::CLock& lock_;
};
