#pragma once
// nuk::CObject, the root of the base library's classes, and the class registry.
//
// Every object takes a serial number from a process-wide counter and is counted while it
// lives. Every class registers one nuk::CClassRecord (name, object size, factory, parent) by
// static initialisation; the records are linked into one list. A class joins the registry
// with NUK_DECLARE_CLASS() in its body and NUK_IMPLEMENT_CLASS in its source file.

namespace nuk {

class CObject;
class CClassRecord;

// Answers a new object of a class (owned by the caller), or null.
typedef CObject* (*ObjectFactory)();

class CClassRecord {
public:
    // Stores the values and puts the record at the start of the list. A record registered
    // while the sentinel does not hold kRegistrySentinel starts a new list (and sets it).
    // name must live as long as the record; factory and parent may be null.
    CClassRecord(const char* name, unsigned size, ObjectFactory factory, const CClassRecord* parent);
    CClassRecord(const CClassRecord&) = delete;
    CClassRecord& operator=(const CClassRecord&) = delete;

    const char* GetName() const { return name_; }
    unsigned GetSize() const { return size_; }
    ObjectFactory GetFactory() const { return factory_; }
    const CClassRecord* GetParent() const { return parent_; }  // null for CObject
    const CClassRecord* GetNext() const { return next_; }      // the record registered before

    // The registry's own initialisation: sets the sentinel and, when the list is empty,
    // starts it with the record of CObject. Runs by static initialisation.
    static void InitRegistry();

    static constexpr unsigned kRegistrySentinel = 123456789;
    // The list start (the record registered last) and the sentinel word.
    static CClassRecord* s_first;
    static unsigned s_sentinel;

private:
    const char* name_;
    unsigned size_;
    ObjectFactory factory_;
    const CClassRecord* parent_;
    const CClassRecord* next_;
};

class CObject {
public:
    // Takes the next serial number and counts the object as live.
    CObject();
    // A copy is a new object: its own serial number, counted once more.
    CObject(const CObject&);
    CObject& operator=(const CObject&) { return *this; }
    // Uncounts the object; when no object is counted, reports "ErrorDestruction" instead.
    virtual ~CObject();

    virtual const CClassRecord* GetClassRecord() const;
    virtual const char* GetClassName() const;
    virtual unsigned GetClassSize() const;

    unsigned GetSerialNumber() const { return serialNumber_; }
    // Objects constructed and not yet destroyed, process-wide.
    static unsigned GetLiveCount();

    static CClassRecord s_classRecord;

private:
    unsigned serialNumber_;
};

}  // namespace nuk

// In the body of a registered class: the class's record and its three getters.
#define NUK_DECLARE_CLASS()                                          \
public:                                                              \
    static nuk::CClassRecord s_classRecord;                          \
    const nuk::CClassRecord* GetClassRecord() const override;        \
    const char* GetClassName() const override;                       \
    unsigned GetClassSize() const override;

// In the class's source file, in the class's namespace: registers the record named after the
// class, with its size, factory (an ObjectFactory or nullptr) and parent class.
#define NUK_IMPLEMENT_CLASS(Class, Parent, factory)                                                   \
    nuk::CClassRecord Class::s_classRecord(#Class, sizeof(Class), factory, &Parent::s_classRecord);   \
    const nuk::CClassRecord* Class::GetClassRecord() const { return &s_classRecord; }                 \
    const char* Class::GetClassName() const { return s_classRecord.GetName(); }                       \
    unsigned Class::GetClassSize() const { return s_classRecord.GetSize(); }
