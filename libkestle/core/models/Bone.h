#pragma once
// Bones of a skeleton. CBasicBone is a fixed named transform (its pivot); CBone adds an
// optional animation track, whose frame at a time takes the place of the pivot, and an
// optional matrix supplied from outside. A bone's matrix is a whole transform of its own:
// only GetLocalMatrix relates it to the parent's.

#include "libkestle/core/math/Matrix.h"

class CAnimation;
class CMemUsageList;
class LoadStream;
class SaveStream;

class CBasicBone {
public:
    // Identity matrices, no names, no parent.
    CBasicBone();
    virtual ~CBasicBone();
    CBasicBone(const CBasicBone&) = delete;
    CBasicBone& operator=(const CBasicBone&) = delete;

    // A fixed bone reads nothing: -1.
    virtual int LoadFromStream(LoadStream& s);
    // The pivot, whatever the time.
    virtual const CMat4* GetMatrix(float time);
    // GetMatrix relative to the parent's (own matrix, then the parent's inverse); GetMatrix
    // itself without a parent. Valid until the next call.
    virtual const CMat4* GetLocalMatrix(float time);
    // No effect on a fixed bone.
    virtual void SetMatrixOverride(const CMat4* matrix);
    // Copies m into the pivot; the time is not used.
    virtual void SetMatrix(const CMat4& m, float time);
    // Adds "BasicBone": the base part and the lengths of the names.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    // Store fresh copies (null clears).
    void SetName(const char* name);
    void SetParentName(const char* name);
    void SetParent(CBasicBone* parent) { m_parent = parent; }
    // Null when unset.
    const char* GetName() const { return m_name; }
    const char* GetParentName() const { return m_parentName; }
    CBasicBone* GetParent() const { return m_parent; }

protected:
    CMat4 m_matrix;
    CMat4 m_localMatrix;
    char* m_name = nullptr;
    char* m_parentName = nullptr;
    CBasicBone* m_parent = nullptr;
};

class CBone : public CBasicBone {
public:
    CBone();
    // Also deletes the animation track.
    ~CBone() override;

    // Reads a BONE body (after the BONE keyword): name, then PARENT, PIVOT and ANIMATION in
    // any order, then END_OF_BONE with the same name. 0, or -1 for any other keyword, a
    // failed track, a closing name that differs, or a name too long for the format.
    int LoadFromStream(LoadStream& s) override;
    // The track's frame at the time when the bone has a track with frames; else the override
    // when set; else the pivot.
    const CMat4* GetMatrix(float time) override;
    void SetMatrixOverride(const CMat4* matrix) override { m_override = matrix; }
    // "BasicBone", the track's records, then "Bone".
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // Writes the BONE block: name, PARENT when set, PIVOT (the pivot, never an override or a
    // frame), the track when there is one, END_OF_BONE and the name. 0.
    virtual int SaveToStream(SaveStream& s);

    CAnimation* GetAnimation() const { return m_animation; }
    // Takes the track over (the previous one is deleted).
    void SetAnimation(CAnimation* animation);

private:
    CAnimation* m_animation = nullptr;  // owned
    const CMat4* m_override = nullptr;  // not owned
};
