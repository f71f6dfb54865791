#pragma once
// A lock that the owning thread may enter again, as the engine's critical sections are.

#include <mutex>

namespace platform {

class RecursiveLock {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
