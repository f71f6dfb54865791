#include "NUK/object.h"

#include <atomic>

#include "NUK/Assert.h"

namespace nuk {
namespace {

// Objects are made on worker threads too (streams, file systems).
std::atomic<unsigned> g_nextSerialNumber{0};
std::atomic<unsigned> g_liveCount{0};

CObject* CreateObject() { return new CObject; }

}  // namespace

CClassRecord* CClassRecord::s_first = nullptr;
unsigned CClassRecord::s_sentinel = 0;

CClassRecord::CClassRecord(const char* name, unsigned size, ObjectFactory factory, const CClassRecord* parent)
    : name_(name), size_(size), factory_(factory), parent_(parent), next_(nullptr) {
    if (s_sentinel != kRegistrySentinel) {
        s_sentinel = kRegistrySentinel;
    } else {
        next_ = s_first;
    }
    s_first = this;
}

void CClassRecord::InitRegistry() {
    // Records of other units may have registered before this runs; they stay in the list.
    s_sentinel = kRegistrySentinel;
    if (s_first == nullptr) s_first = &CObject::s_classRecord;
}

CObject::CObject() : serialNumber_(g_nextSerialNumber.fetch_add(1)) { g_liveCount.fetch_add(1); }

CObject::CObject(const CObject&) : serialNumber_(g_nextSerialNumber.fetch_add(1)) { g_liveCount.fetch_add(1); }

CObject::~CObject() {
    unsigned live = g_liveCount.load();
    do {
        if (live == 0) {
            NUK_ASSERT_FATAL("ErrorDestruction");
            return;
        }
    } while (!g_liveCount.compare_exchange_weak(live, live - 1));
}

unsigned CObject::GetLiveCount() { return g_liveCount.load(); }

const CClassRecord* CObject::GetClassRecord() const { return &s_classRecord; }
const char* CObject::GetClassName() const { return s_classRecord.GetName(); }
unsigned CObject::GetClassSize() const { return s_classRecord.GetSize(); }

// Registered in the order of the class table: CObject first; the stream and file-system
// classes register in their own units.
CClassRecord CObject::s_classRecord("CObject", sizeof(CObject), CreateObject, nullptr);

namespace {

// The base library's error kinds exist as records only: errors are reported as message texts
// through the assertion reports, no error object is ever made. An error class adds nothing
// to CObject, hence its size.
CClassRecord g_errorRecord("CError", sizeof(CObject), nullptr, &CObject::s_classRecord);
CClassRecord g_errorMemoryAllocRecord("CErrorMemoryAlloc", sizeof(CObject), nullptr, &g_errorRecord);
CClassRecord g_errorMemoryFreeRecord("CErrorMemoryFree", sizeof(CObject), nullptr, &g_errorRecord);
CClassRecord g_errorDestructionRecord("CErrorDestruction", sizeof(CObject), nullptr, &g_errorRecord);
CClassRecord g_errorAssertRecord("CErrorAssert", sizeof(CObject), nullptr, &g_errorRecord);
CClassRecord g_errorRangeRecord("CErrorRange", sizeof(CObject), nullptr, &g_errorRecord);

const bool g_registryReady = (CClassRecord::InitRegistry(), true);

}  // namespace

}  // namespace nuk
