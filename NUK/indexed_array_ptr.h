#pragma once
// nuk::CIndexedArrayPtr: a CArrayPtr that also knows the slot of each of its elements, for
// the registries that are asked "where is this element" once per release: the answer comes
// from a hash table, not from a walk over the slots. An element stands in one slot at most;
// every way of filling or emptying a slot keeps the table true.

#include <unordered_map>

#include "NUK/array_ptr.h"

namespace nuk {

template <class T>
class CIndexedArrayPtr : public CArrayPtr<T> {
public:
    using Base = CArrayPtr<T>;
    using typename Base::Iterator;

    explicit CIndexedArrayPtr(unsigned capacity = 0) : Base(capacity) {}

    // The slot holding element, or -1 (also for null).
    int SlotOf(const T* element) const {
        if (element == nullptr) return -1;
        const auto found = slotOf_.find(element);
        return found != slotOf_.end() ? static_cast<int>(found->second) : -1;
    }

    void Set(unsigned i, T* element) {
        T* old = i < this->SlotCount() && this->IsSet(i) ? this->At(i) : nullptr;
        Base::Set(i, element);
        if (i >= this->SlotCount()) return;
        if (old != nullptr) slotOf_.erase(old);
        if (element != nullptr) slotOf_[element] = i;
    }

    Iterator Add(T* element) {
        Iterator placed = Base::Add(element);
        if (!(placed == this->end())) slotOf_[element] = placed.Index();
        return placed;
    }

    T* Detach(unsigned i) {
        T* element = Base::Detach(i);
        if (element != nullptr) slotOf_.erase(element);
        return element;
    }
    T* Detach(const Iterator& it) {
        T* element = Base::Detach(it);
        if (element != nullptr) slotOf_.erase(element);
        return element;
    }

    void Resize(unsigned n) {
        for (unsigned i = n; i < this->SlotCount(); ++i)
            if (this->IsSet(i)) slotOf_.erase(this->At(i));
        Base::Resize(n);
    }

    void DeleteAll() {
        slotOf_.clear();
        Base::DeleteAll();
    }

private:
    std::unordered_map<const T*, unsigned> slotOf_;
};

}  // namespace nuk
