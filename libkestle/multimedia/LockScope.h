#pragma once
// CLockScope: holds a lock for the scope it lives in (the sound and music engines, the video
// registry and video textures).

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
