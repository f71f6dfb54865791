#pragma once
// Test helper: records of the shapes the sorted searches and the vector work on.

#include <string>

namespace nuk_test {

// A name as the base library's strings offer it: Compare against a text (bytes taken as
// signed, the text's terminator taking part as 0) and a const char* view.
class TestName {
public:
    TestName(const char* text = "") : text_(text) {}
    int Compare(const char* s) const {
        for (const char* p = text_.c_str();; ++p, ++s) {
            if (*p == 0) return *s != 0 ? -1 : 0;
            const signed char a = static_cast<signed char>(*p);
            const signed char b = static_cast<signed char>(*s);
            if (a != b) return a < b ? -1 : 1;
        }
    }
    operator const char*() const { return text_.c_str(); }

private:
    std::string text_;
};

// Sorted by name, the name first.
struct SNamed {
    TestName name;
    int payload;
};

// Sorted by id, or by the name that follows the id.
struct SIdNamed {
    int id;
    TestName name;
};

// Counts its constructions, assignments and destructions.
struct SProbe {
    static int constructed;
    static int assigned;
    static int destroyed;
    static void ResetCounts() { constructed = assigned = destroyed = 0; }

    int value = 0;
    SProbe() { ++constructed; }
    SProbe(int v) : value(v) { ++constructed; }
    SProbe(const SProbe& other) : value(other.value) { ++constructed; }
    SProbe& operator=(const SProbe& other) {
        value = other.value;
        ++assigned;
        return *this;
    }
    ~SProbe() { ++destroyed; }
};

}  // namespace nuk_test
