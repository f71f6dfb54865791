#pragma once
// nuk::CArrayPtr and nuk::CArray: arrays of element pointers with empty slots.
//
// The position of an element is its identifier (texture, program and material ids), so slots
// never move: Add fills the lowest empty slot, Detach empties one, Resize grows or cuts the
// slot array. Growing keeps room beyond the slot count (the allocated block at least doubles),
// so owners that grow a full array by a few slots at a time copy it rarely; cutting releases
// the room. The empty slots are kept in a free list ordered by index (a binary min-heap), so
// Add costs the logarithm of the slots, not a walk over them; an entry whose slot was filled
// some other way (Set) stays in the list until it comes to the top and is dropped there. The
// array does not own its elements: DeleteAll deletes them on request, the destructor only
// releases the slot array. Broken rules are reported through the fatal
// assertion ("ErrorArrayPtr", "ErrorArray", "ErrorMemoryAlloc", followed by the program's handler
// of memory that runs out, NUK/alloc_failure.h); after Ignore an access outside the slots reads
// nothing (null) and writes nothing.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "NUK/Assert.h"
#include "NUK/alloc.h"
#include "NUK/alloc_failure.h"

namespace nuk {

template <class T>
class CArrayPtr {
public:
    // Visits the non-empty slots in ascending index order; ends at index = slot count.
    class Iterator {
    public:
        Iterator() = default;
        // The element of the slot; an empty slot or one outside the array reports
        // "ErrorArrayPtr" and answers null.
        T* operator*() const;
        // Moves to the next non-empty slot or to the end.
        Iterator& operator++();
        bool operator==(const Iterator& other) const {
            return array_ == other.array_ && index_ == other.index_;
        }
        unsigned Index() const { return index_; }

    private:
        friend class CArrayPtr;
        Iterator(const CArrayPtr* array, unsigned index) : array_(array), index_(index) {}
        const CArrayPtr* array_ = nullptr;
        unsigned index_ = 0;
    };

    // capacity empty slots (none when their allocation fails, after "ErrorMemoryAlloc").
    explicit CArrayPtr(unsigned capacity = 0);
    virtual ~CArrayPtr() {
        std::free(slots_);
        std::free(free_);
    }
    CArrayPtr(const CArrayPtr&) = delete;
    CArrayPtr& operator=(const CArrayPtr&) = delete;

    unsigned SlotCount() const { return slotCount_; }
    // The allocated slots: the slot count and the room kept for growing.
    unsigned Capacity() const { return capacity_; }
    unsigned LiveCount() const { return liveCount_; }

    // The element of slot i. i < SlotCount() and the slot set, else "ErrorArrayPtr"; an empty
    // slot then answers null, as does an index outside the array.
    T* At(unsigned i) const;
    T* operator[](unsigned i) const { return At(i); }

    // Whether slot i holds an element (i < SlotCount(), else "ErrorArrayPtr" and false).
    bool IsSet(unsigned i) const;

    // Puts element (null empties the slot) into slot i (i < SlotCount(), else "ErrorArrayPtr"
    // and nothing changes). The previous element is forgotten, not deleted.
    void Set(unsigned i, T* element);

    // Puts element into the lowest empty slot and answers the iterator on it. A full array
    // reports "ErrorArrayPtr", stores nothing and answers end(); so does a null element.
    Iterator Add(T* element);

    // Empties slot i and answers its element (not deleted); i < SlotCount(), else
    // "ErrorArrayPtr" and null.
    T* Detach(unsigned i);
    // The same for the iterator's slot; the iterator must come from this array.
    T* Detach(const Iterator& it);

    // Makes n slots. New slots are empty; cut slots are emptied without deleting their
    // elements. Beyond the capacity the block grows to max(n, twice the capacity). A failed
    // allocation ("ErrorMemoryAlloc") leaves the slots as they were.
    void Resize(unsigned n);

    // Deletes every element and empties every slot.
    void DeleteAll();

    Iterator begin() const { return Iterator(this, NextSet(0)); }
    Iterator end() const { return Iterator(this, slotCount_); }

protected:
    // The lowest non-empty slot at or after i, or the slot count.
    unsigned NextSet(unsigned i) const {
        while (i < slotCount_ && slots_[i] == nullptr) ++i;
        return i;
    }
    bool Owns(const Iterator& it) const { return it.array_ == this; }

private:
    // The free list: every empty slot below the slot count is in it (stale entries may be too).
    void PushFree(unsigned i);
    unsigned PopFree();
    // Room for n entries in the free list; false after "ErrorMemoryAlloc".
    bool ReserveFree(unsigned n);
    // Makes the free list anew from the slots: every empty one, in order.
    void RebuildFree();

    T** slots_ = nullptr;
    unsigned* free_ = nullptr;  // min-heap of slot indices
    unsigned freeCount_ = 0;
    unsigned freeCapacity_ = 0;
    unsigned slotCount_ = 0;
    unsigned capacity_ = 0;
    unsigned liveCount_ = 0;
};

// The pointer array whose iterator-to-index conversion checks the iterator.
template <class T>
class CArray : public CArrayPtr<T> {
public:
    using typename CArrayPtr<T>::Iterator;
    explicit CArray(unsigned capacity = 0) : CArrayPtr<T>(capacity) {}

    // The slot index of it. it must come from this array and stand on a slot, else "ErrorArray"
    // and the slot count (the end position) is answered.
    unsigned IndexOf(const Iterator& it) const;
};

// ---------------------------------------------------------------------------------------------

template <class T>
T* CArrayPtr<T>::Iterator::operator*() const {
    if (array_ == nullptr || index_ >= array_->slotCount_) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return nullptr;
    }
    T* element = array_->slots_[index_];
    if (element == nullptr) NUK_ASSERT_FATAL("ErrorArrayPtr");
    return element;
}

template <class T>
typename CArrayPtr<T>::Iterator& CArrayPtr<T>::Iterator::operator++() {
    if (array_ != nullptr && index_ < array_->slotCount_) index_ = array_->NextSet(index_ + 1);
    return *this;
}

template <class T>
CArrayPtr<T>::CArrayPtr(unsigned capacity) {
    if (capacity == 0) return;
    slots_ = static_cast<T**>(std::calloc(capacity, sizeof(T*)));
    if (slots_ == nullptr) {
        NUK_REPORT_ALLOC_FAILURE(sizeof(T*) * static_cast<std::size_t>(capacity));
        return;
    }
    slotCount_ = capacity_ = capacity;
    RebuildFree();
}

template <class T>
void CArrayPtr<T>::PushFree(unsigned i) {
    if (freeCount_ == freeCapacity_) {
        // Stale entries pile up only through Set; past twice the slots the list is made anew.
        if (freeCount_ > 2 * slotCount_ + 16) {
            RebuildFree();
            return;
        }
        if (!ReserveFree(freeCapacity_ < 16 ? 16 : freeCapacity_ * 2)) return;
    }
    unsigned at = freeCount_++;
    while (at > 0) {
        const unsigned up = (at - 1) / 2;
        if (free_[up] <= i) break;
        free_[at] = free_[up];
        at = up;
    }
    free_[at] = i;
}

template <class T>
bool CArrayPtr<T>::ReserveFree(unsigned n) {
    unsigned* list = static_cast<unsigned*>(std::realloc(free_, sizeof(unsigned) * static_cast<std::size_t>(n)));
    if (list == nullptr) {
        NUK_REPORT_ALLOC_FAILURE(sizeof(unsigned) * static_cast<std::size_t>(n));
        return false;
    }
    free_ = list;
    freeCapacity_ = n;
    return true;
}

template <class T>
unsigned CArrayPtr<T>::PopFree() {
    // The lowest entry that still names an empty slot; the slot count when there is none.
    while (freeCount_ > 0) {
        const unsigned top = free_[0];
        const unsigned last = free_[--freeCount_];
        unsigned at = 0;
        for (;;) {
            unsigned child = 2 * at + 1;
            if (child >= freeCount_) break;
            if (child + 1 < freeCount_ && free_[child + 1] < free_[child]) ++child;
            if (last <= free_[child]) break;
            free_[at] = free_[child];
            at = child;
        }
        if (freeCount_ > 0) free_[at] = last;
        if (top < slotCount_ && slots_[top] == nullptr) return top;
    }
    return slotCount_;
}

template <class T>
void CArrayPtr<T>::RebuildFree() {
    const unsigned empty = slotCount_ - liveCount_;
    if (empty > freeCapacity_ && !ReserveFree(empty)) return;
    // Ascending indices already form a min-heap.
    freeCount_ = 0;
    for (unsigned i = 0; i < slotCount_; ++i)
        if (slots_[i] == nullptr) free_[freeCount_++] = i;
}

template <class T>
T* CArrayPtr<T>::At(unsigned i) const {
    if (i >= slotCount_) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return nullptr;
    }
    if (slots_[i] == nullptr) NUK_ASSERT_FATAL("ErrorArrayPtr");
    return slots_[i];
}

template <class T>
bool CArrayPtr<T>::IsSet(unsigned i) const {
    if (i >= slotCount_) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return false;
    }
    return slots_[i] != nullptr;
}

template <class T>
void CArrayPtr<T>::Set(unsigned i, T* element) {
    if (i >= slotCount_) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return;
    }
    // The live count follows what the slot holds, also when a set slot is given null.
    if (slots_[i] == nullptr && element != nullptr) ++liveCount_;
    const bool emptied = slots_[i] != nullptr && element == nullptr;
    if (emptied) --liveCount_;
    slots_[i] = element;
    if (emptied) PushFree(i);
}

template <class T>
typename CArrayPtr<T>::Iterator CArrayPtr<T>::Add(T* element) {
    if (liveCount_ == slotCount_ || element == nullptr) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return end();
    }
    unsigned i = PopFree();
    if (i == slotCount_) {
        // Every empty slot is in the free list; should it have failed to grow, walk once.
        RebuildFree();
        i = PopFree();
        if (i == slotCount_) {
            NUK_ASSERT_FATAL("ErrorArrayPtr");
            return end();
        }
    }
    slots_[i] = element;
    ++liveCount_;
    return Iterator(this, i);
}

template <class T>
T* CArrayPtr<T>::Detach(unsigned i) {
    if (i >= slotCount_) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return nullptr;
    }
    T* element = slots_[i];
    slots_[i] = nullptr;
    if (element != nullptr) {
        --liveCount_;
        PushFree(i);
    }
    return element;
}

template <class T>
T* CArrayPtr<T>::Detach(const Iterator& it) {
    if (!Owns(it)) {
        NUK_ASSERT_FATAL("ErrorArrayPtr");
        return nullptr;
    }
    return Detach(it.index_);
}

template <class T>
void CArrayPtr<T>::Resize(unsigned n) {
    if (n == slotCount_) return;
    if (n > slotCount_) {
        if (n > capacity_) {
            // Owners grow by a fixed number of slots at a time; the block at least doubles, so
            // n slots added that way cost a logarithmic number of copies, not n / step.
            const unsigned doubled = capacity_ > UINT_MAX / 2 ? UINT_MAX : capacity_ * 2;
            const unsigned capacity = n > doubled ? n : doubled;
            T** grown = static_cast<T**>(std::realloc(slots_, sizeof(T*) * static_cast<std::size_t>(capacity)));
            if (grown == nullptr) {
                NUK_REPORT_ALLOC_FAILURE(sizeof(T*) * static_cast<std::size_t>(capacity));
                return;
            }
            slots_ = grown;
            capacity_ = capacity;
        }
        std::memset(slots_ + slotCount_, 0, sizeof(T*) * static_cast<std::size_t>(n - slotCount_));
        const unsigned from = slotCount_;
        slotCount_ = n;
        for (unsigned i = from; i < n; ++i) PushFree(i);
        return;
    }
    for (unsigned i = slotCount_; i-- > n;) {
        if (slots_[i] != nullptr) --liveCount_;
        slots_[i] = nullptr;
    }
    slotCount_ = n;
    if (n == 0) {
        NUK_CHECKED_FREE(slots_);
        slots_ = nullptr;
        capacity_ = 0;
        return;
    }
    // A failed shrink keeps the larger block, which still holds every slot.
    T** shrunk = static_cast<T**>(std::realloc(slots_, sizeof(T*) * static_cast<std::size_t>(n)));
    if (shrunk != nullptr) {
        slots_ = shrunk;
        capacity_ = n;
    }
}

template <class T>
void CArrayPtr<T>::DeleteAll() {
    for (unsigned i = 0; i < slotCount_; ++i) {
        delete slots_[i];
        slots_[i] = nullptr;
    }
    liveCount_ = 0;
    RebuildFree();
}

template <class T>
unsigned CArray<T>::IndexOf(const Iterator& it) const {
    if (!this->Owns(it) || it.Index() >= this->SlotCount()) {
        NUK_ASSERT_FATAL("ErrorArray");
        return this->SlotCount();
    }
    return it.Index();
}

}  // namespace nuk
