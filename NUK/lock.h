#pragma once
// nuk::CLock: the lock interface of the base library and the engine (file systems, the
// application object, the model manager, the stream socket, the video textures).
// nuk::CCriticalSection: its implementation, a lock that the owning thread may enter again.
//
// Protocol: Init before the first Enter, Delete before the object is destroyed; every Enter
// is matched by a Leave on the same thread.

#include "platform/RecursiveLock.h"

namespace nuk {

class CLock {
public:
    virtual ~CLock() = default;
    // The base lock does nothing: code that needs no locking passes a plain CLock.
    virtual void Init() {}
    virtual void Delete() {}
    virtual void Enter() {}
    virtual void Leave() {}
};

class CCriticalSection : public CLock {
public:
    void Init() override;
    void Delete() override;
    void Enter() override;
    void Leave() override;

private:
    // Lives as long as the object, so an Enter outside Init..Delete still locks safely.
    platform::RecursiveLock lock_;
};

}  // namespace nuk
