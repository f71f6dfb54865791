#pragma once
// Model helpers: named pivot points of a model that the engine looks up by name. A basic
// helper (BASIC_HELPER block) only holds its matrix; helpers that follow bones (HELPER block)
// are CHelper (BoneHelper.h).

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "libkestle/core/math/Matrix.h"

class CGivenKeyword;

class CMemUsageList;
class CSkeleton;
class LoadStream;
class SaveStream;

class CBasicHelper {
public:
    // Helper types.
    enum { HT_basic = 0, HT_bones = 1 };

    // Type 0 (or type), identity pivot, empty name.
    CBasicHelper();
    explicit CBasicHelper(int type);
    // Pivot and name copied; the copy is a basic helper (type 0).
    CBasicHelper(const CBasicHelper& other);
    CBasicHelper& operator=(const CBasicHelper&) = delete;
    virtual ~CBasicHelper();

    virtual void SetTime(float time);
    // A basic helper follows no bone: -1.
    virtual int BindSkeleton(CSkeleton* skeleton);
    virtual void UnbindSkeleton();
    virtual void GetBoneNames(nuk::CVector<nuk::CStr>& names);
    virtual CBasicHelper* Clone();
    // Reads a BASIC_HELPER body; 0, or -1 after "Unknown keyword in ..." (LOAD_ERROR).
    virtual int LoadFromStream(LoadStream& s);
    // Writes a BASIC_HELPER body; 0.
    virtual int SaveToStream(SaveStream& s);
    // Adds "Helper"; answers list.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    int GetType() const { return m_type; }
    const CMat4& GetPivot() const { return m_pivot; }
    void SetPivot(const CMat4& pivot) { m_pivot = pivot; }
    const nuk::CStr& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

protected:
    // Reads a PIVOT's matrix into pivot. pivots follows the body's PIVOT keywords: a PIVOT
    // read again replaces the matrix, and an earlier one of another matrix is noted on s as
    // given again.
    static void ReadPivot(LoadStream& s, CMat4& pivot, CGivenKeyword& pivots);
    // Right after END_OF_HELPER: reads the name that closes the body. The helper's own name is
    // what is written there, so another one is noted on s as restated.
    void ReadClosingName(LoadStream& s) const;

    int m_type;
    CMat4 m_pivot;
    nuk::CStr m_name;
};
