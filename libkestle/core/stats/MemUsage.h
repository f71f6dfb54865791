#pragma once
// Memory statistics: the list that every manager and large object fills through its
// GetMemUsage with one record per class label (objects counted and bytes held).
//
// An owner that reports its children lets each child fill a fresh list, merges it into the
// list it was given, then adds its own record. Records keep the order in which their labels
// were first added.

#include "NUK/Vector.h"

// One label's totals.
struct SMemUsageRecord {
    int objectCount;
    int byteCount;
    char className[64];  // the label, NUL-terminated, cut to 63 characters
};

class CMemUsageList {
public:
    // Longest label kept (characters); a longer one is cut, and labels that agree in their
    // first kMaxLabelLength characters share one record.
    static constexpr unsigned kMaxLabelLength = sizeof(SMemUsageRecord::className) - 1;

    CMemUsageList() = default;

    // Adds bytes to the record of classLabel (exact comparison, first match in list order)
    // and, unless bytesOnly, one object; a label not yet listed is appended as
    // {1, bytes, classLabel}. A null label counts as "". Answers the record's byte count,
    // valid until the next change of the list; when the record could not be stored (after an
    // allocation report) it answers a scratch count of the list instead.
    int* AddEntry(int bytes, const char* classLabel, bool bytesOnly);

    // Adds each record of other, in its order, to this list's record of the same label (both
    // counts), or appends a copy when this list has none. Merging a list into itself doubles
    // every record. Answers this list.
    CMemUsageList& Merge(const CMemUsageList& other);

    unsigned Size() const { return records_.Size(); }
    // Record i, i < Size() (else "ErrorArray" and a zeroed record).
    const SMemUsageRecord& operator[](unsigned i) const { return records_[i]; }
    // The record of classLabel (compared as AddEntry compares), or null.
    const SMemUsageRecord* Find(const char* classLabel) const;

    void Clear() { records_.Clear(); }

private:
    SMemUsageRecord* FindRecord(const char* classLabel);

    nuk::CVector<SMemUsageRecord> records_;
    int scratch_ = 0;  // answered by AddEntry when a record could not be stored
};
