/*
 * Checks the run-time class system under nuk::CObject: the serial numbers and live count kept for
 * objects, and the class record that holds a class's name, size, parent and factory. Records form
 * one linked list headed by the static CClassRecord::s_first. Two test classes register through
 * the library's macros, so their records stand in that list beside the library's own. The list
 * head and sentinel are shared by the whole binary, so a test that changes them must put them
 * back.
 */
#include "NUK/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "NUK/md5.h"

namespace {

// A class registered the way the stream and file-system classes register theirs.
class CTestStream : public nuk::CObject {
    NUK_DECLARE_CLASS()

public:
    int payload = 0;
};

class CTestFileStream : public CTestStream {
    NUK_DECLARE_CLASS()

public:
    double more = 0;
};

// Returns the base pointer because callers get a CObject from a record's factory and delete it
// through that type.
nuk::CObject* CreateTestStream() { return new CTestStream; }

NUK_IMPLEMENT_CLASS(CTestStream, nuk::CObject, CreateTestStream)
NUK_IMPLEMENT_CLASS(CTestFileStream, CTestStream, nullptr)

const nuk::CClassRecord* FindRecord(const char* name) {
    // A new record goes in at the head of the list, so the walk meets the latest registration
    // first.
    for (const nuk::CClassRecord* r = nuk::CClassRecord::s_first; r != nullptr; r = r->GetNext())
        if (std::strcmp(r->GetName(), name) == 0) return r;
    return nullptr;
}

}  // namespace

TEST(Object, SerialNumbersAndLiveCount) {
    // The count covers objects alive elsewhere in the process too, so the test compares
    // differences and not absolute numbers.
    const unsigned liveBefore = nuk::CObject::GetLiveCount();
    {
        nuk::CObject a, b, c;
        EXPECT_EQ(a.GetSerialNumber() + 1, b.GetSerialNumber());
        EXPECT_EQ(a.GetSerialNumber() + 2, c.GetSerialNumber());
        EXPECT_EQ(liveBefore + 3, nuk::CObject::GetLiveCount());
        nuk::CObject copy(a);  // a copy is one more object
        EXPECT_EQ(a.GetSerialNumber() + 3, copy.GetSerialNumber());
        EXPECT_EQ(liveBefore + 4, nuk::CObject::GetLiveCount());
    }
    EXPECT_EQ(liveBefore, nuk::CObject::GetLiveCount());
}

TEST(Object, ClassesAnswerTheirOwnRecord) {
    const CTestFileStream file;
    // Asked through the base reference, so the answers must come from the object's real class and
    // not from the static type.
    const nuk::CObject& asObject = file;
    EXPECT_STREQ("CTestFileStream", asObject.GetClassName());
    EXPECT_EQ(sizeof(CTestFileStream), asObject.GetClassSize());
    EXPECT_EQ(&CTestFileStream::s_classRecord, asObject.GetClassRecord());
    EXPECT_EQ(&CTestStream::s_classRecord, asObject.GetClassRecord()->GetParent());

    const nuk::CObject plain;
    EXPECT_STREQ("CObject", plain.GetClassName());
    EXPECT_EQ(sizeof(nuk::CObject), plain.GetClassSize());
    EXPECT_EQ(nullptr, plain.GetClassRecord()->GetParent());
}

TEST(Object, FactoriesMakeObjectsOfTheirClass) {
    std::unique_ptr<nuk::CObject> object(nuk::CObject::s_classRecord.GetFactory()());
    EXPECT_STREQ("CObject", object->GetClassName());
    std::unique_ptr<nuk::CObject> stream(CTestStream::s_classRecord.GetFactory()());
    EXPECT_STREQ("CTestStream", stream->GetClassName());
    EXPECT_EQ(nullptr, CTestFileStream::s_classRecord.GetFactory());

    std::unique_ptr<nuk::CObject> summer(nuk::Cmd5sum::s_classRecord.GetFactory()());
    EXPECT_STREQ("Cmd5sum", summer->GetClassName());
    unsigned char digest[16];
    static_cast<nuk::Cmd5sum*>(summer.get())->Final(digest);  // ready-initialised
    // No data was added before Final, so this is the MD5 digest of an empty message, which starts
    // with 0xd4 and ends with 0x7e.
    EXPECT_EQ(0xd4, digest[0]);
    EXPECT_EQ(0x7e, digest[15]);
}

TEST(ClassRegistry, HoldsTheBaseLibraryClasses) {
    EXPECT_EQ(nuk::CClassRecord::kRegistrySentinel, nuk::CClassRecord::s_sentinel);
    const struct {
        const char* name;
        const char* parent;
        unsigned size;
        bool factory;
    } table[] = {
        {"CObject", nullptr, sizeof(nuk::CObject), true},
        {"Cmd5sum", "CObject", sizeof(nuk::Cmd5sum), true},
        {"CError", "CObject", sizeof(nuk::CObject), false},
        {"CErrorMemoryAlloc", "CError", sizeof(nuk::CObject), false},
        {"CErrorMemoryFree", "CError", sizeof(nuk::CObject), false},
        {"CErrorDestruction", "CError", sizeof(nuk::CObject), false},
        {"CErrorAssert", "CError", sizeof(nuk::CObject), false},
        {"CErrorRange", "CError", sizeof(nuk::CObject), false},
        {"CTestStream", "CObject", sizeof(CTestStream), true},
    };
    for (const auto& row : table) {
        const nuk::CClassRecord* record = FindRecord(row.name);
        ASSERT_NE(nullptr, record) << row.name;
        if (row.parent == nullptr)
            EXPECT_EQ(nullptr, record->GetParent());
        else
            EXPECT_STREQ(row.parent, record->GetParent()->GetName()) << row.name;
        EXPECT_EQ(row.size, record->GetSize()) << row.name;
        EXPECT_EQ(row.factory, record->GetFactory() != nullptr) << row.name;
    }
}

TEST(ClassRegistry, RecordWithoutSentinelStartsANewList) {
    nuk::CClassRecord* const savedFirst = nuk::CClassRecord::s_first;
    const unsigned savedSentinel = nuk::CClassRecord::s_sentinel;
    // With the sentinel cleared, the next record must ignore what s_first holds: it gets a null
    // next pointer, becomes the head and sets the sentinel again. The second record then finds the
    // sentinel valid and links to the first.
    nuk::CClassRecord::s_sentinel = 0;
    {
        nuk::CClassRecord first("First", 1, nullptr, nullptr);
        EXPECT_EQ(nullptr, first.GetNext());
        EXPECT_EQ(&first, nuk::CClassRecord::s_first);
        EXPECT_EQ(nuk::CClassRecord::kRegistrySentinel, nuk::CClassRecord::s_sentinel);
        nuk::CClassRecord second("Second", 2, nullptr, &first);
        EXPECT_EQ(&first, second.GetNext());
        EXPECT_EQ(&second, nuk::CClassRecord::s_first);
    }
    // The two local records are gone by now, and s_first was last seen pointing at one of them.
    // Without this restore, later walks of the registry could follow a dangling pointer and would
    // miss the real classes.
    nuk::CClassRecord::s_first = savedFirst;
    nuk::CClassRecord::s_sentinel = savedSentinel;
}
