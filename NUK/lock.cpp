#include "NUK/lock.h"

namespace nuk {

// The underlying lock is ready from construction and needs no teardown; Init and Delete keep
// the interface's protocol for callers and for locks that do need them.
void CCriticalSection::Init() {}
void CCriticalSection::Delete() {}
void CCriticalSection::Enter() { lock_.Enter(); }
void CCriticalSection::Leave() { lock_.Leave(); }

}  // namespace nuk
