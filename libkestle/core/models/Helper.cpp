/*
 * Holds, loads and saves a named pivot matrix as a keyword block. Loading takes the name first,
 * then accepts TYPE and PIVOT in whatever order they come until END_OF_HELPER; saving writes them
 * in a fixed order with the name at both ends. Both directions set the same word and id tables on
 * the stream before they touch a keyword. The bone methods do nothing here and are virtual, so a
 * derived helper can give them work.
 */
#include "libkestle/core/models/Helper.h"

#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

enum { IDX_TYPE = 1, IDX_PIVOT = 2, IDX_END_OF_HELPER = 3 };
const char* const kBasicHelperWords[] = {"TYPE", "PIVOT", "END_OF_HELPER"};
const int kBasicHelperIds[] = {IDX_TYPE, IDX_PIVOT, IDX_END_OF_HELPER};
constexpr int kBasicHelperKeywordCount = 3;

}  // namespace

CBasicHelper::CBasicHelper() : CBasicHelper(HT_basic) {}

CBasicHelper::CBasicHelper(int type) : m_type(type) { m_pivot.SetIdentity(); }

// The copy is HT_basic whatever type other has, so Clone gives a type 0 object unless a derived
// class overrides it.
CBasicHelper::CBasicHelper(const CBasicHelper& other) : m_type(HT_basic), m_pivot(other.m_pivot), m_name(other.m_name) {}

CBasicHelper::~CBasicHelper() = default;

void CBasicHelper::ReadClosingName(LoadStream& s) const {
    // Taken before GetString, because reading the name moves LastReadStart off the keyword.
    const long long endPlace = s.LastReadStart();
    const char* endName = s.GetString();
    if (endName != nullptr && std::strcmp(endName, m_name.GetText() != nullptr ? m_name.GetText() : "") != 0)
        s.NoteDroppedInput(di_restatedValue, "END_OF_HELPER", endPlace);
}

void CBasicHelper::ReadPivot(LoadStream& s, CMat4& pivot, CGivenKeyword& pivots) {
    pivots.Given(&s, "PIVOT");
    s.GetMatrix(pivot.m);
    pivots.Read(&s, ValueBytes(std::span<const float>(pivot.m)));
}

void CBasicHelper::SetTime(float) {}
int CBasicHelper::BindSkeleton(CSkeleton*) { return -1; }
void CBasicHelper::UnbindSkeleton() {}
void CBasicHelper::GetBoneNames(nuk::CVector<nuk::CStr>&) {}
CBasicHelper* CBasicHelper::Clone() { return new CBasicHelper(*this); }

int CBasicHelper::LoadFromStream(LoadStream& s) {
    s.SetKeywordIds(kBasicHelperWords, kBasicHelperIds, nullptr, kBasicHelperKeywordCount);
    // An object may be loaded again: without this, a body that has no PIVOT would keep the earlier
    // matrix.
    m_pivot.SetIdentity();
    const char* name = s.GetString();
    m_name = name != nullptr ? name : "";
    CGivenKeyword pivots;
    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_TYPE:
                // The helper's kind gives its type, which is what is written.
                if (s.GetInt() != m_type) s.NoteDroppedInput(di_unusedValue, "TYPE");
                break;
            case IDX_PIVOT: ReadPivot(s, m_pivot, pivots); break;
            case IDX_END_OF_HELPER:
                // The PIVOT keywords are settled only here, where no further one can follow; the
                // -1 return below skips it.
                pivots.Settle(&s);
                ReadClosingName(s);
                return 0;
            default:
                NoteKeywordOutOfPlace(s, key);
                ModelPrintf(MT_LOAD_ERROR, 1, "Unknown keyword in CBasicHelper::LoadFromStream - \"%s\"\n",
                            s.GetTokenBuffer());
                return -1;
        }
    }
}

int CBasicHelper::SaveToStream(SaveStream& s) {
    s.SetKeywordIds(kBasicHelperWords, kBasicHelperIds, nullptr, kBasicHelperKeywordCount);
    s.WriteStringLine(m_name);
    s.AddIndent(2);
    s.WriteKeyIntLine(IDX_TYPE, m_type);
    s.WriteKey(IDX_PIVOT);
    s.WriteMatrixLine(m_pivot.m);
    s.AddIndent(-2);
    s.WriteKeyStringLine(IDX_END_OF_HELPER, m_name);
    return 0;
}

CMemUsageList& CBasicHelper::GetMemUsage(CMemUsageList& list) {
    list.AddEntry(int(sizeof(CBasicHelper)), "Helper", false);
    return list;
}
