#include "libkestle/core/stats/MemUsage.h"

#include <cstring>

namespace {

// Label comparison over the characters a record can hold: a cut record still matches the
// label it was cut from.
bool SameLabel(const SMemUsageRecord& record, const char* label) {
    return std::strncmp(record.className, label, CMemUsageList::kMaxLabelLength) == 0;
}

SMemUsageRecord MakeRecord(int objectCount, int byteCount, const char* label) {
    SMemUsageRecord record;
    record.objectCount = objectCount;
    record.byteCount = byteCount;
    std::strncpy(record.className, label, CMemUsageList::kMaxLabelLength);
    record.className[CMemUsageList::kMaxLabelLength] = 0;
    return record;
}

}  // namespace

SMemUsageRecord* CMemUsageList::FindRecord(const char* classLabel) {
    for (SMemUsageRecord& record : records_)
        if (SameLabel(record, classLabel)) return &record;
    return nullptr;
}

const SMemUsageRecord* CMemUsageList::Find(const char* classLabel) const {
    if (classLabel == nullptr) classLabel = "";
    for (const SMemUsageRecord& record : records_)
        if (SameLabel(record, classLabel)) return &record;
    return nullptr;
}

int* CMemUsageList::AddEntry(int bytes, const char* classLabel, bool bytesOnly) {
    if (classLabel == nullptr) classLabel = "";
    if (SMemUsageRecord* record = FindRecord(classLabel)) {
        record->byteCount += bytes;
        if (!bytesOnly) ++record->objectCount;
        return &record->byteCount;
    }
    const unsigned size = records_.Size();
    records_.Insert(records_.end(), 1, MakeRecord(1, bytes, classLabel));
    if (records_.Size() == size) {
        scratch_ = 0;
        return &scratch_;
    }
    return &records_[size].byteCount;
}

CMemUsageList& CMemUsageList::Merge(const CMemUsageList& other) {
    // Counted up front: merging a list into itself must not walk what it appends.
    const unsigned count = other.Size();
    for (unsigned i = 0; i < count; ++i) {
        const SMemUsageRecord source = other.records_[i];  // a copy: appending may move it
        if (SMemUsageRecord* record = FindRecord(source.className)) {
            record->objectCount += source.objectCount;
            record->byteCount += source.byteCount;
        } else {
            records_.Insert(records_.end(), 1, source);
        }
    }
    return *this;
}
