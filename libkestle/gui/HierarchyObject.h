#pragma once
// CGUIHierarchyObject: the root of the GUI class chain. A component's name, the desktop
// window that hosts it (its owner), its parent and its ordered children, each of which knows
// its own index in the list. A main window is its own parent.
//
// The virtual operations below keep their declaration order: every GUI class relies on it.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/gui/GUIClassIdentity.h"

class CDesktopWnd;
class CGUICmdTarget;
class CGUIDrawable;
class CGUIPropertyDesc;
class CGUIWndManager;

class CGUIHierarchyObject {
public:
    // Liveness marks, for inspecting objects in a debugger.
    static constexpr int kAlive = 111;
    static constexpr int kDestroyed = 666;

    // Empty name, no children, its own main window (parent = itself, id -1).
    explicit CGUIHierarchyObject(CDesktopWnd* owner);
    // Takes the other's owner, id and name; no children. The copy is its own main window
    // until it is added somewhere: it never points into the source's tree.
    CGUIHierarchyObject(const CGUIHierarchyObject& other);
    CGUIHierarchyObject& operator=(const CGUIHierarchyObject&) = delete;

    virtual void GetClassName(nuk::CStr& out) const;
    virtual bool IsClass(const char* name) const;
    virtual bool IsKindOf(const char* name) const;
    // The object as a command target or a drawable, or null: the per-frame walks over every
    // component ask this instead of a dynamic_cast, which a list of thousands of items pays
    // several times a frame.
    virtual CGUICmdTarget* AsCmdTarget() { return nullptr; }
    virtual CGUIDrawable* AsDrawable() { return nullptr; }
    // Typed properties: at this level no property exists; setters and getters report the
    // name, getters give back what they were handed.
    virtual void SetPropertyBool(const char* name, bool value);
    virtual void SetPropertyString(const char* name, const char* value);
    virtual void SetPropertyVector(const char* name, float x, float y, float z, float w);
    virtual void SetPropertyFloat(const char* name, float value);
    virtual void SetPropertyInt(const char* name, int value);
    virtual bool GetPropertyBool(const char* name, bool value);
    virtual nuk::CStr& GetPropertyString(const char* name, nuk::CStr& value);
    virtual void GetPropertyVector(const char* name, float& x, float& y, float& z, float& w);
    virtual float GetPropertyFloat(const char* name, float value);
    virtual int GetPropertyInt(const char* name, int value);
    virtual void SetPropertyEnum(const char* name, const char* valueName);
    virtual nuk::CStr& GetPropertyEnum(const char* name, nuk::CStr& valueName);
    virtual nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list);
    virtual void BuildEditorPropertyList() {}
    virtual void ClearPropertyList() {}
    // Does not delete the children (RemoveAllControls and the window level do).
    virtual ~CGUIHierarchyObject();
    // First direct child of that name (byte for byte), or null.
    virtual CGUIHierarchyObject* FindControl(const char* name) const;
    virtual bool IsMainWnd() const;
    virtual const CGUIHierarchyObject* GetParent() const;
    virtual CGUIHierarchyObject* GetParent();
    // The top of the tree; null when the chain of parents breaks off.
    virtual CGUIHierarchyObject* GetMainWnd();
    // Appends control: id, parent and owner set, OnOwnerChanged, the window manager's layers
    // marked stale, then control's Initialize when asked.
    virtual void AddControl(CGUIHierarchyObject* control, bool initialize);
    // Inserts control before index (0 <= index < count; another index is reported and
    // nothing is inserted), then renumbers the children.
    virtual void InsertControl(int index, CGUIHierarchyObject* control, bool initialize);
    // Deletes every child, in list order.
    virtual void RemoveAllControls();
    // Takes control out of the list without deleting it (the caller owns it from then on);
    // its own parent, owner and id stay as they were. Answers control.
    virtual CGUIHierarchyObject* RemoveControl(CGUIHierarchyObject* control);
    virtual void OnOwnerChanged() {}

    // Stores parent; a parent that is not null gives its owner. Then OnOwnerChanged.
    void SetParent(CGUIHierarchyObject* parent);
    // The child at index; null after a report for an index outside the list.
    CGUIHierarchyObject* GetControl(int index) const;
    int GetControlCount() const { return static_cast<int>(controls.Size()); }
    void SetName(const nuk::CStr& name) { m_name = name; }
    const nuk::CStr& GetName() const { return m_name; }
    int GetMyControlId() const { return m_ownId; }
    CDesktopWnd* GetOwner() const { return m_owner; }
    // The owner's GUI window manager, or null.
    CGUIWndManager* GetWndManager() const;

protected:
    // Sets the own id of every child to its position.
    void RenumberControls();
    void SetMyControlId(int id) { m_ownId = id; }
    void SetOwner(CDesktopWnd* owner) { m_owner = owner; }

    nuk::CStr m_name;
    CDesktopWnd* m_owner;
    CGUIHierarchyObject* m_parent;
    nuk::CVector<CGUIHierarchyObject*> controls;
    int m_ownId = -1;
    int m_liveness = kAlive;
};
