/*
 * Moves a model helper's pivot along with a bone, and reads and writes the helper as a HELPER
 * block. Loading fills the base pivot and the link information, BindSkeleton ties the links to a
 * skeleton, and SetTime derives the current pivot afresh from the two. Loading and saving share
 * one keyword table, which is installed again after the link information has used the stream.
 */
#include "libkestle/core/models/BoneHelper.h"

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/BasicSkeleton.h"
#include "libkestle/core/models/LinkValueBytes.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Ids mode. POINT is in the table but neither written nor accepted.
enum { IDX_TYPE = 1, IDX_POINT, IDX_LINKINFO, IDX_PIVOT, IDX_END_OF_HELPER };
// The words, the ids and the enum share one order, so a new keyword needs an entry at the same
// place in each, and a higher count.
const char* const kHelperWords[] = {"TYPE", "POINT", "LINKINFO", "PIVOT", "END_OF_HELPER"};
const int kHelperIds[] = {1, 2, 3, 4, 5};
constexpr int kHelperKeywordCount = 5;

void InstallHelperTable(LoadStream& s) { s.SetKeywordIds(kHelperWords, kHelperIds, nullptr, kHelperKeywordCount); }
void InstallHelperTable(SaveStream& s) { s.SetKeywordIds(kHelperWords, kHelperIds, nullptr, kHelperKeywordCount); }

}  // namespace

CHelper::CHelper() : CBasicHelper(HT_bones) { m_basePivot.SetIdentity(); }

CHelper::CHelper(const CHelper& other)
    : CBasicHelper(other), m_basePivot(other.m_basePivot), m_linkInfo(other.m_linkInfo) {
    // Set after the basic copy, so the type holds whatever the base took over.
    m_type = HT_bones;
}

CHelper::~CHelper() = default;

void CHelper::SetTime(float time) {
    // The time has to be set before the bone matrix is read. The pivot restarts from the base
    // pivot, so repeated calls do not pile up bone matrices.
    m_linkInfo.SetAnimationTime(time);
    m_pivot = m_basePivot;
    m_pivot *= *m_linkInfo.GetBoneMatrix(0);
}

int CHelper::BindSkeleton(CSkeleton* skeleton) { return m_linkInfo.BindBones(skeleton); }

void CHelper::UnbindSkeleton() { m_linkInfo.UnbindBones(); }

void CHelper::GetBoneNames(nuk::CVector<nuk::CStr>& names) { m_linkInfo.GetBoneNames(names); }

CBasicHelper* CHelper::Clone() { return new CHelper(*this); }

int CHelper::LoadFromStream(LoadStream& s) {
    InstallHelperTable(s);
    m_basePivot.SetIdentity();
    const char* name = s.GetString();
    m_name = name != nullptr ? name : "";
    CGivenKeyword pivots;
    CGivenKeyword links;
    // A return of -1 undoes nothing: what was read by then stays in the helper.
    for (;;) {
        const int key = s.GetKey();
        switch (key) {
            case IDX_TYPE:
                // The helper's kind gives its type, which is what is written.
                if (s.GetInt() != m_type) s.NoteDroppedInput(di_unusedValue, "TYPE");
                break;
            case IDX_PIVOT:
                ReadPivot(s, m_basePivot, pivots);
                m_pivot = m_basePivot;
                break;
            case IDX_LINKINFO: {
                // A link information read again replaces the earlier one.
                links.Given(&s, "LINKINFO");
                if (m_linkInfo.LoadFromStream(s) != 0) return -1;
                links.Read(&s, LinkValueBytes(m_linkInfo));
                // The link information reads with its own keywords, so this table has to be back
                // before the next GetKey.
                InstallHelperTable(s);
                break;
            }
            case IDX_END_OF_HELPER:
                pivots.Settle(&s);
                links.Settle(&s);
                ReadClosingName(s);
                return 0;
            default:
                NoteKeywordOutOfPlace(s, key);
                ModelPrintf(MT_LOAD_ERROR, 1, "Unknown keyword in CHelper::LoadFromStream - \"%s\"\n", s.GetTokenBuffer());
                return -1;
        }
    }
}

int CHelper::SaveToStream(SaveStream& s) {
    InstallHelperTable(s);
    s.WriteStringLine(m_name);
    s.AddIndent(2);
    s.WriteKeyIntLine(IDX_TYPE, m_type);
    s.WriteKey(IDX_PIVOT);
    s.WriteMatrixLine(m_pivot.m);
    s.WriteKey(IDX_LINKINFO);
    m_linkInfo.SaveToStream(s);
    // END_OF_HELPER is written by its id, which needs this table again.
    InstallHelperTable(s);
    s.AddIndent(-2);
    s.WriteKeyStringLine(IDX_END_OF_HELPER, m_name);
    return 0;
}

CMemUsageList& CHelper::GetMemUsage(CMemUsageList& list) {
    // The two sizes add up to sizeof(CHelper); memory the link information holds elsewhere is not
    // counted.
    list.AddEntry(int(sizeof(CBasicHelper)), "Helper", false);
    list.AddEntry(int(sizeof(CHelper) - sizeof(CBasicHelper)), "Helper", false);
    return list;
}
