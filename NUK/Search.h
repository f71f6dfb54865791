#pragma once
// Searches and the sort over contiguous runs of records [first, last).
//
// Records are sorted by an int id or by a name. By default the id is the record's member `id`
// and the name its member `name`; a record type that keeps them elsewhere declares
// `SortIdOf(const R&)` or `SortNameOf(const R&)` beside itself (found by argument lookup).
// A name is a string object with `int Compare(const char*) const` (-1, 0, 1: the name
// against the text) and a `const char*` view (`GetText()` as nuk::CStr has, `c_str()` or a conversion).
// Nothing here allocates.

#include <concepts>
#include <type_traits>
#include <utility>

#include "NUK/Str.h"

namespace nuk {

template <class R>
const auto& SortNameOf(const R& record) { return record.name; }

template <class R>
int SortIdOf(const R& record) { return record.id; }

// The characters of a name object.
template <class N>
const char* NameText(const N& name) {
    if constexpr (requires { { name.GetText() } -> std::convertible_to<const char*>; })
        return name.GetText();
    else if constexpr (requires { { name.c_str() } -> std::convertible_to<const char*>; })
        return name.c_str();
    else
        return static_cast<const char*>(name);
}

// The record whose id equals key, or null. Records sorted by ascending id.
template <class R>
R* BinarySearchById(R* first, R* last, int key);

// The record whose name equals name, or null. Records sorted by name (Compare order).
template <class R>
R* BinarySearchByName(R* first, R* last, const char* name);

// The record whose name equals that of key, or null; for records that lead with an int and
// are sorted by the name that follows it.
template <class R>
R* BinarySearchByMemberName(R* first, R* last, const std::type_identity_t<R>& key);

// Where a record named name goes so that it follows every record of an equal name: the first
// record whose name the key orders below, or last. Records sorted by name. Each step compares
// the key with a record's name (CompareText(name, record's name)), as a standard upper bound
// does; the library's order is not symmetric, so the direction decides where a name goes that
// extends another by a byte from 0x80 on.
template <class R>
R* UpperBoundByName(R* first, R* last, const char* name);

// Sorts the records by ascending id (quicksort around the first record's id; not stable).
template <class R>
void QuickSortById(R* first, R* last);

// ---------------------------------------------------------------------------------------------

namespace search_detail {

// Halves [first, last) around its middle record; compare(record) answers the record against
// the key (-1, 0, 1).
template <class R, class Compare>
R* BinarySearch(R* first, R* last, Compare compare) {
    while (first < last) {
        R* middle = first + (last - first) / 2;
        const int order = compare(*middle);
        if (order == 0) return middle;
        if (middle == first) return nullptr;
        if (order < 0)
            first = middle;
        else
            last = middle;
    }
    return nullptr;
}

inline const char* KeyText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace search_detail

template <class R>
R* BinarySearchById(R* first, R* last, int key) {
    return search_detail::BinarySearch(first, last, [key](const R& record) {
        const int id = SortIdOf(record);
        return id < key ? -1 : (id > key ? 1 : 0);
    });
}

template <class R>
R* BinarySearchByName(R* first, R* last, const char* name) {
    const char* key = search_detail::KeyText(name);
    return search_detail::BinarySearch(first, last,
                                       [key](const R& record) { return SortNameOf(record).Compare(key); });
}

template <class R>
R* BinarySearchByMemberName(R* first, R* last, const std::type_identity_t<R>& key) {
    return BinarySearchByName(first, last, NameText(SortNameOf(key)));
}

template <class R>
R* UpperBoundByName(R* first, R* last, const char* name) {
    const char* key = search_detail::KeyText(name);
    const unsigned count = static_cast<unsigned>(last - first);
    if (count == 0) return first;
    // The probe moves by halving steps; it ends on the last record whose name is not above
    // the key, or on the first record when every name is above it.
    R* probe = first + count / 2;
    unsigned remaining = count;
    unsigned step = count / 2;
    while (step != 0) {
        if (CompareText(key, NameText(SortNameOf(*probe))) >= 0) {
            remaining = (remaining + 1) / 2;
            step = remaining / 2;
            probe += step;
        } else {
            probe -= (step + 1) / 2;
            step /= 2;
            remaining /= 2;
        }
    }
    if (CompareText(key, NameText(SortNameOf(*probe))) < 0) return first;
    return probe + 1;
}

template <class R>
void QuickSortById(R* first, R* last) {
    while (last - first > 1) {
        const int pivot = SortIdOf(*first);
        R* low = first + 1;
        R* high = last - 1;
        for (;;) {
            while (low <= high && SortIdOf(*low) <= pivot) ++low;
            while (low <= high && SortIdOf(*high) > pivot) --high;
            if (low >= high) break;
            using std::swap;
            swap(*low, *high);
            ++low;
            --high;
        }
        // high is the last record not above the pivot (or first itself).
        if (high != first) {
            using std::swap;
            swap(*first, *high);
        }
        // Recursing into the smaller part keeps the depth logarithmic on any input.
        if (high - first < last - (high + 1)) {
            QuickSortById(first, high);
            first = high + 1;
        } else {
            QuickSortById(high + 1, last);
            last = high;
        }
    }
}

}  // namespace nuk
