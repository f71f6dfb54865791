#pragma once
// nuk::CVector: the base library's growable array of elements held by value.
//
// [first, last) holds constructed elements, [last, end of storage) raw storage; an empty vector
// that never allocated holds three null pointers. Growth makes room for max(size, n) more
// elements (the size at least doubles), elements are copied (never moved) into the new block
// through the checked construct, and nothing is allocated otherwise. Broken rules are reported
// through the fatal assertion ("ErrorArray", "ErrorMemoryAlloc", after which the program's
// handler of memory that runs out runs, NUK/alloc_failure.h) and the operation then does
// nothing: an out-of-range index reads and writes a scratch element, never memory outside the
// vector.

#include <climits>
#include <cstddef>
#include <functional>
#include <new>

#include "NUK/Assert.h"
#include "NUK/Search.h"
#include "NUK/alloc.h"
#include "NUK/alloc_failure.h"

namespace nuk {

template <class T>
class CVector {
public:
    CVector() = default;
    // Allocates exactly other's size and copies its elements.
    CVector(const CVector& other);
    // Copies other's elements, reusing this vector's storage where it is large enough.
    CVector& operator=(const CVector& other);
    ~CVector() { Clear(); }

    unsigned Size() const { return static_cast<unsigned>(last_ - first_); }
    unsigned Capacity() const { return static_cast<unsigned>(end_ - first_); }

    T* begin() { return first_; }
    T* end() { return last_; }
    const T* begin() const { return first_; }
    const T* end() const { return last_; }

    // Element i. i < Size(), else "ErrorArray" and a default-valued scratch element.
    T& operator[](unsigned i);
    const T& operator[](unsigned i) const;

    // Inserts n copies of value before pos (begin() <= pos <= end(), else "ErrorArray").
    // Grows to size + max(size, n) when fewer than n raw slots remain; value may be an element
    // of this vector. A failed growth ("ErrorMemoryAlloc") leaves the vector as it was.
    void Insert(T* pos, unsigned n, const T& value);

    // For a vector sorted by name (see Search.h): inserts a copy of value after every element of
    // an equal name and answers the inserted element (a scratch element when nothing could be
    // inserted).
    T& InsertSorted(const T& value);

    // Removes the element at pos (begin() <= pos < end(), else "ErrorArray"); the elements
    // behind it are copy-assigned one place down and the last one destroyed.
    void Erase(T* pos);
    // Removes [first, last) (a range inside the vector, else "ErrorArray").
    void Erase(T* first, T* last);

    // Appends copies of value up to n elements, or erases the elements from index n on.
    void Resize(unsigned n, const T& value);

    // Destroys every element and releases the storage.
    void Clear();

private:
    bool Holds(const T* p) const {
        return std::less_equal<const T*>()(first_, p) && std::less<const T*>()(p, last_);
    }
    bool IsPosition(const T* p) const {
        return std::less_equal<const T*>()(first_, p) && std::less_equal<const T*>()(p, last_);
    }
    void InsertWithNewBlock(T* pos, unsigned n, const T& value);
    static T* Allocate(std::size_t count);
    static T& Scratch();

    // Element operations over raw storage and constructed ranges.
    static T* FillRaw(T* destination, unsigned n, const T& value);
    static T* CopyRaw(const T* first, const T* last, T* destination);
    static T* CopyAssign(const T* first, const T* last, T* destination);
    static void CopyAssignBackward(const T* first, const T* last, T* destinationEnd);
    static void AssignFill(T* first, T* last, const T& value);
    static void Destroy(T* first, T* last);

    T* first_ = nullptr;
    T* last_ = nullptr;
    T* end_ = nullptr;
};

// ---------------------------------------------------------------------------------------------

template <class T>
CVector<T>::CVector(const CVector& other) {
    const unsigned size = other.Size();
    if (size == 0) return;
    T* block = Allocate(size);
    if (block == nullptr) return;
    first_ = block;
    last_ = CopyRaw(other.first_, other.last_, block);
    end_ = block + size;
}

template <class T>
CVector<T>& CVector<T>::operator=(const CVector& other) {
    if (this == &other) return *this;
    const unsigned size = Size();
    const unsigned otherSize = other.Size();
    if (otherSize <= size) {
        T* newLast = CopyAssign(other.first_, other.last_, first_);
        Destroy(newLast, last_);
        last_ = newLast;
    } else if (otherSize <= Capacity()) {
        CopyAssign(other.first_, other.first_ + size, first_);
        last_ = CopyRaw(other.first_ + size, other.last_, last_);
    } else {
        T* block = Allocate(otherSize);
        if (block == nullptr) return *this;
        CopyRaw(other.first_, other.last_, block);
        Clear();
        first_ = block;
        last_ = block + otherSize;
        end_ = block + otherSize;
    }
    return *this;
}

template <class T>
T& CVector<T>::operator[](unsigned i) {
    if (i < Size()) return first_[i];
    NUK_ASSERT_FATAL("ErrorArray");
    return Scratch();
}

template <class T>
const T& CVector<T>::operator[](unsigned i) const {
    if (i < Size()) return first_[i];
    NUK_ASSERT_FATAL("ErrorArray");
    return Scratch();
}

template <class T>
void CVector<T>::Insert(T* pos, unsigned n, const T& value) {
    if (!IsPosition(pos)) {
        NUK_ASSERT_FATAL("ErrorArray");
        return;
    }
    if (n == 0) return;
    if (Holds(&value)) {
        // The shifts below would overwrite the value before its last copy is made.
        const T copy(value);
        Insert(pos, n, copy);
        return;
    }
    const unsigned following = static_cast<unsigned>(last_ - pos);
    if (Capacity() - Size() < n) {
        InsertWithNewBlock(pos, n, value);
    } else if (following < n) {
        T* oldLast = last_;
        CopyRaw(pos, oldLast, pos + n);
        FillRaw(oldLast, n - following, value);
        AssignFill(pos, oldLast, value);
        last_ += n;
    } else {
        T* oldLast = last_;
        CopyRaw(oldLast - n, oldLast, oldLast);
        CopyAssignBackward(pos, oldLast - n, oldLast);
        AssignFill(pos, pos + n, value);
        last_ += n;
    }
}

template <class T>
void CVector<T>::InsertWithNewBlock(T* pos, unsigned n, const T& value) {
    const std::size_t size = Size();
    const std::size_t capacity = size + (size > n ? size : n);
    if (capacity > UINT_MAX) {
        NUK_REPORT_ALLOC_FAILURE(capacity * sizeof(T));
        return;
    }
    T* block = Allocate(capacity);
    if (block == nullptr) return;
    T* out = CopyRaw(first_, pos, block);
    out = FillRaw(out, n, value);
    CopyRaw(pos, last_, out);
    Destroy(first_, last_);
    ::operator delete(first_);
    first_ = block;
    last_ = block + size + n;
    end_ = block + capacity;
}

template <class T>
T& CVector<T>::InsertSorted(const T& value) {
    T* pos = UpperBoundByName(first_, last_, NameText(SortNameOf(value)));
    const unsigned index = static_cast<unsigned>(pos - first_);
    const unsigned sizeBefore = Size();
    Insert(pos, 1, value);
    if (Size() == sizeBefore) return Scratch();
    return first_[index];
}

template <class T>
void CVector<T>::Erase(T* pos) {
    if (!Holds(pos)) {
        NUK_ASSERT_FATAL("ErrorArray");
        return;
    }
    CopyAssign(pos + 1, last_, pos);
    --last_;
    last_->~T();
}

template <class T>
void CVector<T>::Erase(T* first, T* last) {
    if (!IsPosition(first) || !IsPosition(last) || std::less<const T*>()(last, first)) {
        NUK_ASSERT_FATAL("ErrorArray");
        return;
    }
    if (first == last) return;
    T* newLast = CopyAssign(last, last_, first);
    Destroy(newLast, last_);
    last_ = newLast;
}

template <class T>
void CVector<T>::Resize(unsigned n, const T& value) {
    const unsigned size = Size();
    if (n > size)
        Insert(last_, n - size, value);
    else if (n < size)
        Erase(first_ + n, last_);
}

template <class T>
void CVector<T>::Clear() {
    Destroy(first_, last_);
    ::operator delete(first_);
    first_ = last_ = end_ = nullptr;
}

template <class T>
T* CVector<T>::Allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        NUK_REPORT_ALLOC_FAILURE(static_cast<std::size_t>(-1));
        return nullptr;
    }
    // Our operator new reports a failure itself and answers null.
    return static_cast<T*>(::operator new(count * sizeof(T)));
}

template <class T>
T& CVector<T>::Scratch() {
    // Per thread, and reset on every use, so that a stray access reads a default value and
    // what it writes is never seen again.
    static thread_local T scratch;
    scratch = T();
    return scratch;
}

template <class T>
T* CVector<T>::FillRaw(T* destination, unsigned n, const T& value) {
    T* out = destination;
    try {
        for (; n > 0; --n, ++out) CheckedConstruct(out, value);
    } catch (...) {
        Destroy(destination, out);
        throw;
    }
    return out;
}

template <class T>
T* CVector<T>::CopyRaw(const T* first, const T* last, T* destination) {
    T* out = destination;
    try {
        for (; first != last; ++first, ++out) CheckedConstruct(out, *first);
    } catch (...) {
        Destroy(destination, out);
        throw;
    }
    return out;
}

template <class T>
T* CVector<T>::CopyAssign(const T* first, const T* last, T* destination) {
    for (; first != last; ++first, ++destination) *destination = *first;
    return destination;
}

template <class T>
void CVector<T>::CopyAssignBackward(const T* first, const T* last, T* destinationEnd) {
    while (last != first) *--destinationEnd = *--last;
}

template <class T>
void CVector<T>::AssignFill(T* first, T* last, const T& value) {
    for (; first != last; ++first) *first = value;
}

template <class T>
void CVector<T>::Destroy(T* first, T* last) {
    for (; first != last; ++first) first->~T();
}

}  // namespace nuk
