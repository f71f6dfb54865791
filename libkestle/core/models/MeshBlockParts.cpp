// The parts the mesh block and the ANIMATED_MESH block have in common: vertex layout, plain
// vertices, primitive groups and generic attributes, read and written in either stream form.
// Each block numbers its keywords its own way and differs in a few habits; SMeshBlockForm
// carries both, so one reader serves the two blocks byte for byte.
//
// The readers treat the file as outside input: every count is checked against what the rest
// of the file can hold before anything is sized from it, group numbers and indices against
// the announced groups and the vertices.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshBlockForm.h"
#include "libkestle/core/models/MeshParams.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/models/StreamBounds.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/Prefault.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Comparisons made by this thread to order generic attributes (see GenericAttribOrderWork).
thread_local long long t_attribOrderSteps = 0;

// The layout a block starts in, and the one VERTEX_TYPE 3 of older files stands for: position,
// two texture coordinates and a normal.
const int kReaderLayout[vfa_Count] = {3, 2, 3, 0, 0, 0, 0};

const char kNoName[] = "noname mesh";

// Largest vertex count whose groups keep 2-byte indices.
constexpr int kMaxShortIndexVertices = 65536;

// The smallest primitive group a file can hold: "GROUP 0 TYPE_FAN COUNT 0 END_OF_GROUP 0"
// with one-character words where any word is taken; in binary three ids of two bytes, a
// group number, a count and a closing number of four.
constexpr int kMinGroupTextBytes = 24;
constexpr int kMinGroupBinaryBytes = 20;

// A layout the drawing and conversion code can hold: 3 position floats, a normal of 0 or 3,
// up to 4 floats for colour and each texture coordinate set.
bool IsValidLayout(const int sizes[vfa_Count]) {
    if (sizes[vfa_Position] != 3) return false;
    if (sizes[vfa_Normal] != 0 && sizes[vfa_Normal] != 3) return false;
    for (int i : {vfa_TexCoord0, vfa_Color, vfa_TexCoord1, vfa_TexCoord2, vfa_TexCoord3})
        if (sizes[i] < 0 || sizes[i] > 4) return false;
    return true;
}

// One generic attribute as read from its GENERIC_ATTRIB block.
struct SReadAttrib {
    SGenericAttrib attrib;
    int position;  // in the section, counting every attribute in file order
};

// The shared words and the fields of SMeshBlockForm that hold their ids.
const struct {
    int SMeshBlockForm::*id;
    const char* word;
} kSharedWords[] = {
    {&SMeshBlockForm::vertexType, "VERTEX_TYPE"},
    {&SMeshBlockForm::fixedVertexAttribs, "FIXED_VERTEX_ATTRIBS"},
    {&SMeshBlockForm::verts, "VERTS"},
    {&SMeshBlockForm::primitiveGeometryGroups, "PRIMITIVE_GEOMETRY_GROUPS"},
    {&SMeshBlockForm::group, "GROUP"},
    {&SMeshBlockForm::endOfGroup, "END_OF_GROUP"},
    {&SMeshBlockForm::count, "COUNT"},
    {&SMeshBlockForm::typeList, "TYPE_LIST"},
    {&SMeshBlockForm::typeStrip, "TYPE_STRIP"},
    {&SMeshBlockForm::typeFan, "TYPE_FAN"},
    {&SMeshBlockForm::typeQuads, "TYPE_QUADS"},
    {&SMeshBlockForm::endOfMesh, "END_OF_MESH"},
    {&SMeshBlockForm::material, "MATERIAL"},
    {&SMeshBlockForm::materialRef, "MATERIAL_REF"},
    {&SMeshBlockForm::noMaterialRef, "NO_MATERIAL_REF"},
    {&SMeshBlockForm::defaultColor, "DEFAULT_COLOR"},
    {&SMeshBlockForm::genericAttribs, "GENERIC_ATTRIBS"},
    {&SMeshBlockForm::genericAttrib, "GENERIC_ATTRIB"},
    {&SMeshBlockForm::name, "NAME"},
    {&SMeshBlockForm::semantic, "SEMANTIC"},
    {&SMeshBlockForm::tangent, "TANGENT"},
    {&SMeshBlockForm::binormal, "BINORMAL"},
    {&SMeshBlockForm::generic, "GENERIC"},
    {&SMeshBlockForm::stateOnly, "STATE_ONLY"},
    {&SMeshBlockForm::fullVertData, "FULL_VERT_DATA"},
    {&SMeshBlockForm::genericAttribEnd, "GENERIC_ATTRIB_END"},
    {&SMeshBlockForm::genAttrStateData, "GEN_ATTR_STATE_DATA"},
    {&SMeshBlockForm::genAttrVertData, "GEN_ATTR_VERT_DATA"},
    {&SMeshBlockForm::genericAttribsEnd, "GENERIC_ATTRIBS_END"},
    {&SMeshBlockForm::size, "SIZE"},
};

}  // namespace

SMeshBlockForm WithSharedWordIds(SMeshBlockForm habits, const char* const words[], const int ids[], int count) {
    for (const auto& shared : kSharedWords)
        for (int i = 0; i < count; ++i)
            if (std::strcmp(words[i], shared.word) == 0) habits.*shared.id = ids[i];
    return habits;
}

SMeshBlockForm FormOfBuild(const SMeshBlockForm& current, const char* const words[], const int ids[], int count,
                           int* keywordCount) {
    *keywordCount = count;
    if (!GetBuildProfile().meshBlocksWithoutSize) return current;
    // SIZE is the table's last word: the older table ends before it.
    SMeshBlockForm older = current;
    older.size = 0;
    older.fourFloatSlots = true;
    if (count > 0 && std::strcmp(words[count - 1], "SIZE") == 0 && ids[count - 1] == current.size) *keywordCount = count - 1;
    return older;
}

// ---- Reading ---------------------------------------------------------------------------------

void CMesh::LoadBlockName(LoadStream& s) {
    const long long place = s.LastReadStart();  // of the model's MESH or ANIMATED_MESH
    const char* name = s.GetString();
    m_name = name != nullptr ? name : "";
    // A mesh without a name is written under the writer's own.
    if (name != nullptr && name[0] == 0)
        s.NoteDroppedInput(di_replacedValue, GetMeshType() == 1 ? "ANIMATED_MESH" : "MESH", place);
    SetVertexType(kReaderLayout, 1.0f);
}

long long GenericAttribOrderWork() { return t_attribOrderSteps; }

const int* CMesh::BlockLayout(const SMeshBlockReading& reading) const {
    return reading.layoutPending ? reading.pendingLayout : m_attribSizes;
}

void CMesh::SetBlockLayout(const int sizes[vfa_Count], SMeshBlockReading& reading) {
    if (!reading.layoutPending) {
        if (m_vertexCount == 0) return SetVertexType(sizes, 1.0f);
        reading.layoutPending = true;
        for (int i = 0; i < vfa_Count; ++i) reading.keptSizes[i] = m_attribSizes[i];
    }
    for (int i = 0; i < vfa_Count; ++i) {
        reading.pendingLayout[i] = sizes[i];
        reading.keptSizes[i] = std::min(reading.keptSizes[i], sizes[i]);
    }
}

void CMesh::SettleLayout(SMeshBlockReading& reading) {
    if (!reading.layoutPending) return;
    reading.layoutPending = false;
    // Converted even to the layout the vertices came in, when a layout between took floats.
    bool same = HasVertexType(reading.pendingLayout);
    for (int i = 0; i < vfa_Count; ++i) same &= reading.keptSizes[i] >= m_attribSizes[i];
    if (!same) ConvertVertices(reading.pendingLayout, reading.keptSizes, 1.0f);
}

void CMesh::NoteLayoutGivenAgain(LoadStream& s, const int before[vfa_Count], SMeshBlockReading& reading) {
    // The layout a keyword gives is its seven sizes.
    const int* layout = BlockLayout(reading);
    reading.layouts.Read(&s, ValueBytes(std::span<const int>(layout, vfa_Count)));
    if (!EqualVertexTypes(before, layout)) {
        // The layout given last is the mesh's; vertices read before it are written in it, and
        // the floats of an attribute it shortens are not.
        bool shortened = false;
        for (int i = 0; i < vfa_Count; ++i) shortened |= layout[i] < before[i];
        if (shortened && m_vertexCount > 0 && reading.vertsPlace >= 0)
            s.NoteDroppedInput(di_replacedValue, reading.vertsWord, reading.vertsPlace);
    }
}

EMeshBlockKey CMesh::LoadSharedKey(LoadStream& s, int key, const SMeshBlockForm& form, SMeshBlockReading& reading) {
    // The older keywords below are read past. VERTEX_TYPE 3 is the layout the mesh has, and
    // a mesh's material is the one its model's table gives it (MATERIAL_REF names it the
    // older way): an old MATERIAL entry and a default colour are left out on purpose, while
    // another vertex type has no place in the mesh and is lost.
    int layoutBefore[vfa_Count];
    for (int i = 0; i < vfa_Count; ++i) layoutBefore[i] = BlockLayout(reading)[i];
    if (key == form.vertexType) {
        const long long keyword = s.LastReadStart();
        reading.layouts.Given(keyword, "VERTEX_TYPE");
        if (s.GetInt() != 3) {
            s.NoteDroppedInput(di_lost, "VERTEX_TYPE", keyword);
            NUK_ASSERT_RLS("old mesh format and type != 3!\n");
        }
        SetBlockLayout(kReaderLayout, reading);
        NoteLayoutGivenAgain(s, layoutBefore, reading);
    } else if (key == form.fixedVertexAttribs) {
        reading.layouts.Given(&s, "FIXED_VERTEX_ATTRIBS");
        if (!LoadFixedVertexAttribs(s, reading)) return EMeshBlockKey::refused;
        NoteLayoutGivenAgain(s, layoutBefore, reading);
    } else if (key == form.primitiveGeometryGroups) {
        reading.groups.Given(&s, "PRIMITIVE_GEOMETRY_GROUPS");
        const long long countPlace = s.LastReadStart();
        const long long numberPlace = s.NextReadStart();
        const int n = s.GetInt();
        // The count given last is the mesh's; groups read before it would be lost.
        if (reading.groupRead)
            return RefuseBlockAt(s, "PRIMITIVE_GEOMETRY_GROUPS", countPlace,
                                 "PRIMITIVE_GEOMETRY_GROUPS given again after its groups"),
                   EMeshBlockKey::refused;
        reading.groups.Read(&s, ValueBytes(n));
        reading.groupsAnnounced = true;
        if (!LoadGroupCount(s, n, numberPlace, reading)) return EMeshBlockKey::refused;
    } else if (key == form.group) {
        if (!LoadGroup(s, form, reading)) return EMeshBlockKey::refused;
    } else if (key == form.genericAttribs) {
        // A section after one that held no attributes adds its own; after one that did, it is
        // refused there (its data would take the place of the earlier data).
        if (!LoadGenericAttribs(s, form)) return EMeshBlockKey::refused;
    } else if (key == form.material) {
        s.NoteDroppedInput(di_tableGivesMaterial);
        NUK_ASSERT_RLS("huh? tohle se snad uz nepouziva, ne? %s\n", s.GetFileName());
        s.GetInt();
        s.GetString();
    } else if (key == form.materialRef || key == form.noMaterialRef) {
        // The older way of naming the mesh's material: the table gives it.
        s.NoteDroppedInput(di_tableGivesMaterial);
        if (key == form.materialRef) s.GetInt();
    } else if (key == form.defaultColor) {
        s.NoteDroppedInput(di_tableGivesMaterial);
        float colour[3];
        s.GetFloats(colour, 3);
    } else if (key == form.endOfMesh) {
        // The name after END_OF_MESH may differ from the mesh's own, which is written there.
        const long long endPlace = s.LastReadStart();
        const char* endName = s.GetString();
        if (endName != nullptr && std::strcmp(endName, m_name.GetText() != nullptr ? m_name.GetText() : "") != 0)
            s.NoteDroppedInput(di_restatedValue, "END_OF_MESH", endPlace);
        if (m_vertexCount < 1) NUK_ASSERT_RLS("There are no vertices in mesh %s\n", m_name.GetText());
        reading.layouts.Settle(&s);
        reading.groups.Settle(&s);
        SettleLayout(reading);
        if (!CheckGroupsGiven(s, reading)) return EMeshBlockKey::refused;
        return EMeshBlockKey::endOfBlock;
    } else {
        return EMeshBlockKey::notShared;
    }
    return EMeshBlockKey::read;
}

bool CMesh::CheckGroupsGiven(LoadStream& s, SMeshBlockReading& reading) {
    // A count without groups replaces the groups the mesh held, as one with groups does.
    StartGroupRoom(reading);
    // The writer writes the groups from 0 as many as were given: fewer than announced are
    // written under their own count, while a group after one not given would be lost.
    if (m_groupCount >= reading.groupsAnnouncedCount) return FitGroupRoom(reading), true;
    for (int g = 0; g < m_groupCount && g < m_groupCapacity; ++g) {
        CountGroupSteps(1);
        if (m_groups[g].type != 0) continue;
        // Fewer groups than g + 1 are before it: one given after it is named, the one of
        // the lowest number.
        const std::vector<long long>& places = reading.groupPlaces;
        const auto from = places.begin() + std::min<ptrdiff_t>(g + 1, ptrdiff_t(places.size()));
        const auto later = std::find_if(from, places.end(), [](long long p) { return p >= 0; });
        CountGroupSteps(later - from);
        return RefuseGroupNotGiven(s, g, reading, later != places.end() ? *later : -1);
    }
    if (reading.groups.Place() >= 0) s.NoteDroppedInput(di_replacedValue, "PRIMITIVE_GEOMETRY_GROUPS", reading.groups.Place());
    FitGroupRoom(reading);
    return true;
}

bool CMesh::RefuseGroupNotGiven(LoadStream& s, int g, const SMeshBlockReading& reading, long long laterPlace) {
    char what[256];
    std::snprintf(what, sizeof what, "GROUP %i of the %i announced groups is not given, while a later one is", g,
                  reading.groupsAnnouncedCount);
    if (laterPlace < 0) return RefuseBlock(s, what);
    return RefuseBlockAt(s, "GROUP", laterPlace, what);
}

bool CMesh::LoadFixedVertexAttribs(LoadStream& s, SMeshBlockReading& reading) {
    char what[256];
    const long long place = s.LastReadStart();  // of FIXED_VERTEX_ATTRIBS
    const int count = s.GetInt();
    if (count != vfa_Count) {
        NUK_ASSERT_RLS("invalid fixed vertex attributes count: %i!\n", count);
        std::snprintf(what, sizeof what, "FIXED_VERTEX_ATTRIBS announces %i attributes, not 7", count);
        return RefuseBlockAt(s, "FIXED_VERTEX_ATTRIBS", place, what);
    }
    int sizes[vfa_Count];
    if (s.GetInts(sizes, vfa_Count) != vfa_Count) {
        NUK_ASSERT_RLS("ret == count");
        // Only the end of the input (a word is read as a number, and noted) stops the sizes
        // short: named at the keyword whose sizes the file ends inside.
        return RefuseBlockAt(s, "FIXED_VERTEX_ATTRIBS", place, "FIXED_VERTEX_ATTRIBS ends before its seven sizes");
    }
    if (!IsValidLayout(sizes))
        return RefuseBlockAt(s, "FIXED_VERTEX_ATTRIBS", place, "FIXED_VERTEX_ATTRIBS holds an attribute size out of range");
    SetBlockLayout(sizes, reading);
    return true;
}

bool CMesh::LoadVertices(LoadStream& s, int n) {
    char what[256];
    const long long floats = (long long)n * m_floatsPerVertex;
    // Called right after the count: the last keyword read is its VERTS.
    const long long place = s.LastReadStart();
    if (n < 0 || !StreamCanHoldNumbers(s, floats, 4)) {
        std::snprintf(what, sizeof what, "VERTS %i announces more vertices than the file holds", n);
        return RefuseBlockAt(s, "VERTS", place, what);
    }
    m_vertexCount = 0;
    if (!AllocVertices(n)) return RefuseBlock(s, "no memory for its vertices");
    if (n > 0 && s.GetFloats(m_vertices, int(floats)) != floats) {
        NUK_ASSERT_RLS("ret == nfb");
        // The file ends inside what the count announces: named at VERTS, as a count found too
        // large before the read is (the text form learns it only while reading).
        return RefuseBlockAt(s, "VERTS", place, "the file ends inside its vertices");
    }
    m_vertexCount = n;
    RecomputeBoundingBox();
    return true;
}

bool CMesh::LoadGroupCount(LoadStream& s, int n, long long numberPlace, SMeshBlockReading& reading) {
    if (n < 0) {
        char what[256];
        std::snprintf(what, sizeof what, "PRIMITIVE_GEOMETRY_GROUPS %i is no count of groups", n);
        // Named by the count as written, where it stands.
        NoteNumberRefused(s, numberPlace, 0, n);
        return RefuseBlock(s, what);
    }
    // A count above the groups given is written as their count. Nothing is sized from it: a
    // group's number need only stay below the groups the rest of the file can hold, and room
    // is made as the groups come.
    reading.groupBound = int(std::min<long long>(n, StreamRecordsHeld(s, kMinGroupTextBytes, kMinGroupBinaryBytes)));
    reading.groupsAnnouncedCount = n;
    return true;
}

void CMesh::StartGroupRoom(SMeshBlockReading& reading) {
    if (!reading.groupsAnnounced || reading.groupRoomStarted) return;
    reading.groupRoomStarted = true;
    // The block's groups replace those the mesh held.
    AllocGroups(0);
    reading.groupPlaces.clear();
}

bool CMesh::MakeRoomForGroup(int g, SMeshBlockReading& reading) {
    if (g < m_groupCapacity) return true;
    // Doubled at least, so that moving the groups along costs a few slots per group; never
    // past the bound, so that a number out of order costs what the file could still give (but
    // for the one group past it that follows all before it, LoadGroup).
    const long long doubled = 2LL * m_groupCapacity;
    const int room = int(std::min<long long>(std::max<long long>(reading.groupBound, g + 1LL), std::max<long long>(g + 1LL, doubled)));
    if (!ResizeGroupRoom(room)) return false;
    CountGroupSteps(room - (long long)reading.groupPlaces.size());
    reading.groupPlaces.resize(size_t(room), -1);
    return true;
}

void CMesh::FitGroupRoom(const SMeshBlockReading& reading) {
    // The groups kept are 0 to the count less one; a room larger is given back (a shrink that
    // finds no memory keeps the larger room, which holds the same groups).
    if (reading.groupRoomStarted && m_groupCapacity > m_groupCount) ResizeGroupRoom(m_groupCount);
}

namespace {

// What the second look at a group's indices needs to name those the 16 bits do not hold.
struct SCutIndices {
    LoadStream* stream;
    const int* values;  // as read, before they are cut
};

bool IsCutIndex(int value) { return value < -32768 || value > 65535; }

void NoteCutIndex(void* context, long long index, long long place, const char* word) {
    const SCutIndices& cut = *static_cast<const SCutIndices*>(context);
    if (IsCutIndex(cut.values[index])) cut.stream->NoteDroppedInput(di_replacedValue, word, place);
}

// Notes each of the n indices read from the byte from on that keeps only its low 16 bits,
// by its word at its place; the first such index is at first. Each word's first place is
// kept, the others are counted.
void NoteCutIndices(LoadStream& s, long long from, const int* values, int n, int first) {
    int last = first;
    for (int i = first; i < n; ++i)
        if (IsCutIndex(values[i])) last = i;
    SCutIndices cut{&s, values};
    if (s.LookAgain(from, last + 1LL, &NoteCutIndex, &cut)) return;
    // The input cannot be read again: the indices are named by their values where they start.
    for (int i = first; i <= last; ++i)
        if (IsCutIndex(values[i])) s.NoteDroppedInput(di_replacedValue, std::to_string(values[i]).c_str(), from);
}

}  // namespace

bool CMesh::LoadGroup(LoadStream& s, const SMeshBlockForm& form, SMeshBlockReading& reading) {
    char what[256];
    std::vector<long long>& seen = reading.groupPlaces;
    // What the group is refused for is named at its GROUP keyword.
    const long long groupPlace = s.LastReadStart();
    bool atEnd = false;
    const int g = s.GetInt(nullptr, &atEnd);
    SGeometryGroup group;
    const int type = atEnd ? -1 : s.GetKey();
    if (type == form.typeList) group.type = PT_LIST;
    else if (type == form.typeStrip) group.type = PT_STRIP;
    else if (type == form.typeFan) group.type = PT_FAN;
    else if (type == form.typeQuads) group.type = PT_QUADS;
    // A file that ends before the group's count is read ends inside the mesh: that end names
    // it, not the checks of a group that was never given whole.
    if (type == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside a group");
    if (group.type == 0) {
        // A group written without its type cannot be read back: its COUNT would be taken
        // for the type.
        std::snprintf(what, sizeof what, "GROUP %i has no primitive type", g);
        NoteKeywordOutOfPlace(s, type);
        return RefuseBlockAt(s, "GROUP", groupPlace, what);
    }
    // The word in COUNT's place is consumed whatever it is; another word is left out. A count
    // of indices the file does not hold is named at that word.
    const bool countGiven = s.GetKey() == form.count;
    const long long countPlace = s.LastReadStart();
    char countWord[kDroppedWordSize] = "COUNT";
    if (!countGiven) {
        std::snprintf(countWord, sizeof countWord, "%s", s.GetTokenBuffer());
        s.NoteLastWordLeftOut(di_unusedValue);
    }
    const int n = s.GetInt(nullptr, &atEnd);
    if (atEnd) return RefuseBlock(s, "the file ends inside a group");
    if (g < 0 || g >= reading.groupsAnnouncedCount) {
        std::snprintf(what, sizeof what, "GROUP %i outside the %i announced groups", g, reading.groupsAnnouncedCount);
        return RefuseBlockAt(s, "GROUP", groupPlace, what);
    }
    StartGroupRoom(reading);
    if (g >= reading.groupBound) {
        // The rest of the file after the count could not hold this group with those before it.
        // With one of those missing, they cannot all be given: the lowest not given is named
        // (no group past the room was given). With all of them given, the file ends inside
        // this one, where the reads below name it; it is the one group past the bound.
        const int missing = int(std::find(seen.begin(), seen.end(), -1) - seen.begin());
        CountGroupSteps(missing);
        if (missing < g) return RefuseGroupNotGiven(s, missing, reading, groupPlace);
    }
    if (!MakeRoomForGroup(g, reading)) return RefuseBlock(s, "no memory for its groups");
    if (seen[size_t(g)] >= 0) {
        std::snprintf(what, sizeof what, "GROUP %i given twice", g);
        return RefuseBlockAt(s, "GROUP", groupPlace, what);
    }
    group.sizeof_ind = m_vertexCount <= kMaxShortIndexVertices ? 2 : 4;
    const int fileWidth = form.indicesAlwaysInts ? 4 : group.sizeof_ind;
    if (n < 0 || !StreamCanHoldNumbers(s, n, fileWidth)) {
        std::snprintf(what, sizeof what, "GROUP %i announces more indices than the file holds", g);
        return RefuseBlockAt(s, countWord, countPlace, what);
    }
    group.numIndices = n;
    if (n > 0) {
        // The text form's 16-bit indices are read whole, so that a number the 16 bits do not
        // hold is told from one they do (the writer writes those above 32767 below 0).
        const bool wholeText = fileWidth == 2 && dynamic_cast<txtLoadStream*>(&s) != nullptr;
        const int readWidth = wholeText ? 4 : fileWidth;
        const long long indicesPlace = s.NextReadStart();  // for a second look at cut indices
        void* read = AllocateStreamArray(size_t(n) * size_t(readWidth));
        if (read == nullptr) return RefuseBlock(s, "no memory for its indices");
        const int got = readWidth == 2 ? s.GetShorts(static_cast<short*>(read), n) : s.GetInts(static_cast<int*>(read), n);
        if (got != n) {
            NUK_ASSERT_RLS("ret == tmpg.numIndices");
            std::free(read);
            // As when the count is found too large before the read: the file ends inside what
            // the count announces.
            return RefuseBlockAt(s, countWord, countPlace, "the file ends inside its indices");
        }
        if (wholeText) {
            // Such a number keeps its low 16 bits, which are written in its place; it is named
            // by a second look at the indices, so the common group costs one pass.
            int* values = static_cast<int*>(read);
            const int firstCut = int(std::find_if(values, values + n, IsCutIndex) - values);
            if (firstCut < n) NoteCutIndices(s, indicesPlace, values, n, firstCut);
            for (int i = 0; i < n; ++i) values[i] = int(unsigned(values[i]) & 0xFFFFu);
        }
        for (int i = 0; i < n; ++i) {
            const unsigned index = readWidth == 2 ? static_cast<unsigned short*>(read)[i] : static_cast<unsigned*>(read)[i];
            if (index >= unsigned(m_vertexCount)) {
                std::free(read);
                std::snprintf(what, sizeof what, "GROUP %i holds index %u past its %i vertices", g, index, m_vertexCount);
                return RefuseBlockAt(s, "GROUP", groupPlace, what);
            }
        }
        if (readWidth == 4 && group.sizeof_ind == 2) {
            // Narrowed in place: each 2-byte index lands at or before the int it came from.
            const unsigned* wide = static_cast<unsigned*>(read);
            unsigned short* narrow = static_cast<unsigned short*>(read);
            for (int i = 0; i < n; ++i) narrow[i] = static_cast<unsigned short>(wide[i]);
        }
        group.indices = read;
    }
    const int end = s.GetKey();
    const long long endPlace = s.LastReadStart();
    if (form.endOfGroupChecked && end != form.endOfGroup) {
        s.NoteDroppedInput(di_lost);
        NUK_ASSERT_RLS("key == IDX_END_OF_GROUP");
    } else if (end != form.endOfGroup) {
        // Consumed whatever it is: another word in END_OF_GROUP's place is not written.
        s.NoteLastWordLeftOut(di_unusedValue);
    }
    // The group's own number is written after END_OF_GROUP.
    if (s.GetInt() != g) s.NoteDroppedInput(di_restatedValue, "END_OF_GROUP", endPlace);
    seen[size_t(g)] = groupPlace;
    reading.groupRead = true;
    SetGeometryGroupNoCopy(group, g);
    return true;
}

bool CMesh::LoadGenericAttribs(LoadStream& s, const SMeshBlockForm& form) {
    char what[256];
    if (m_genAttribsFloatSize != 0 || m_genAttribs2FloatSize != 0) {
        NUK_ASSERT_RLS("genAttribsFloatSize == 0 && genAttribs2FloatSize == 0");
        // Named at the section's keyword, just read.
        return RefuseBlockAt(s, "GENERIC_ATTRIBS", s.LastReadStart(), "generic attributes given twice");
    }
    bool oldFormat = false;
    std::vector<SReadAttrib> read;  // every attribute of the section in file order
    // The parameters the mesh holds an attribute of. A mesh feeds a parameter from one
    // attribute, so one given again is refused: keeping one of the two would drop the other's
    // data, keeping both would give every vertex the floats of every repeat (zeroed for each
    // vertex VERTS gives after the section). A vertex's generic floats are so bounded by the
    // effect list's parameters, whatever a section repeats. The attributes are sorted by
    // parameter only at the section's end, so they cannot be searched while it is read.
    std::unordered_set<int> paramsHeld;
    for (const SGenericAttrib& a : m_genericAttribs) paramsHeld.insert(a.paramId);

    for (;;) {
        const int key = s.GetKey();
        if (key == form.genericAttribsEnd) break;
        if (key == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside its generic attributes");
        if (key == form.genericAttrib) {
            // A name that is no shader parameter is named as written at its NAME, or at the
            // attribute's keyword when it has none.
            const long long attribPlace = s.LastReadStart();
            long long namePlace = attribPlace;
            const char* nameWord = "GENERIC_ATTRIB";
            nuk::CStr paramName;
            int kind = GAK_generic;
            int size = 0;
            bool stateOnly = false;
            // Each keyword of the attribute given again replaces the value of the earlier.
            CGivenKeyword names, semantics, data, sizes;
            for (;;) {
                const int inner = s.GetKey();
                if (inner == form.genericAttribEnd) {
                    names.Settle(&s);
                    semantics.Settle(&s);
                    data.Settle(&s);
                    sizes.Settle(&s);
                    break;
                }
                if (inner == form.name) {
                    names.Given(&s, "NAME");
                    namePlace = s.LastReadStart();
                    nameWord = nullptr;
                    const char* text = s.GetString();
                    paramName = text != nullptr ? text : "";
                    names.Read(&s, ValueBytes(paramName.GetText()));
                } else if (inner == form.semantic) {
                    semantics.Given(&s, "SEMANTIC");
                    const int which = s.GetKey();
                    if (which == form.tangent) kind = GAK_tangent;
                    else if (which == form.binormal) kind = GAK_binormal;
                    else if (which == form.generic) kind = GAK_generic;
                    else {
                        s.NoteDroppedInput(di_lost);
                        NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
                    }
                    semantics.Read(&s, ValueBytes(kind));
                } else if (inner == form.stateOnly || inner == form.fullVertData) {
                    stateOnly = inner == form.stateOnly;
                    data.Given(&s, stateOnly ? "STATE_ONLY" : "FULL_VERT_DATA");
                    data.Read(&s, ValueBytes(stateOnly));
                } else if (inner == form.size) {
                    sizes.Given(&s, "SIZE");
                    size = s.GetInt();
                    sizes.Read(&s, ValueBytes(size));
                } else {
                    if (inner == -1 && s.Eof()) return RefuseBlock(s, "the file ends inside a generic attribute");
                    s.NoteDroppedInput(di_lost);
                    NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
                }
            }
            const int paramId = FindMeshParamId(paramName.GetText());
            SMeshParamDesc desc;
            if (paramId == -1 || !GetMeshParamDesc(paramId, desc)) {
                NUK_ASSERT_RLS("tmp.paramId != -1");
                std::snprintf(what, sizeof what, "generic attribute NAME \"%.128s\" is no shader parameter",
                              paramName.GetText());
                const char* named = paramName.GetText() != nullptr && paramName.GetText()[0] != 0 ? paramName.GetText() : "NAME";
                return RefuseBlockAt(s, nameWord != nullptr ? nameWord : named, namePlace, what);
            }
            static const int kSemantics[] = {kParamSemanticTangent, kParamSemanticBinormal, kParamSemanticGeneric};
            if (desc.semantic != kSemantics[kind]) NUK_ASSERT_RLS("param->GetSemantic() == ppsem");
            if (desc.type != kParamTypeFloat) NUK_ASSERT_RLS("param->GetType() == CProgramManager::PPT_float");
            // What the attribute is refused for is named at its keyword.
            if (desc.size < 0 || desc.size > 16)
                return RefuseBlockAt(s, "GENERIC_ATTRIB", attribPlace, "generic attribute of an unusable size");
            if (!paramsHeld.insert(paramId).second)
                return RefuseBlockAt(s, "GENERIC_ATTRIB", attribPlace, "generic attribute given twice");
            // The data blocks are sized by the attributes read before them: one more attribute
            // of a kind whose data is read would leave its data too short for it.
            if (stateOnly ? m_genAttribs2Data != nullptr : m_genAttribsData != nullptr)
                return RefuseBlockAt(s, "GENERIC_ATTRIB", attribPlace, "generic attribute after the data it would share");
            if (form.fourFloatSlots) {
                desc.size = 4;  // every attribute keeps a slot of four floats
            } else if (desc.size != size) {
                // The SIZE given gives way to the parameter's own, which is written.
                if (sizes.Place() >= 0) s.NoteDroppedInput(di_replacedValue, "SIZE", sizes.Place());
                if (form.oldGenericFormRead) oldFormat = true;
                else ModelPrintf(MT_LOAD_ERROR, 1, "old format\n");
            }
            SGenericAttrib attrib;
            attrib.paramId = paramId;
            attrib.kind = kind;
            attrib.stateOnly = stateOnly;
            attrib.size = desc.size;
            attrib.offset = stateOnly ? -2 - m_genAttribs2FloatSize : m_genAttribsFloatSize;
            read.push_back({attrib, int(read.size())});
            m_genericAttribs.Insert(m_genericAttribs.end(), 1, attrib);
            if (stateOnly) m_genAttribs2FloatSize += attrib.size;
            else m_genAttribsFloatSize += attrib.size;
        } else if (key == form.genAttrStateData) {
            // What the data is refused for is named at its keyword.
            const long long dataPlace = s.LastReadStart();
            const char* const dataWord = "GEN_ATTR_STATE_DATA";
            // The older form counts state-only attributes, each of four floats.
            const int given = s.GetInt();
            const int n = form.fourFloatSlots && given >= 0 && given <= (1 << 24) ? given * 4 : given;
            if (n != m_genAttribs2FloatSize) {
                NUK_ASSERT_RLS("error while loading generic attribs (state)\n");
                return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_STATE_DATA does not match its state-only attributes");
            }
            if (m_genAttribs2Data != nullptr) {
                NUK_ASSERT_RLS("genAttribs2Data == NULL");
                return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_STATE_DATA given twice");
            }
            if (oldFormat) NUK_ASSERT_RLS("!oldFormat");
            if (!StreamCanHoldNumbers(s, n, 4))
                return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_STATE_DATA announces more than the file holds");
            if (n > 0) {
                m_genAttribs2Data = static_cast<float*>(std::calloc(size_t(n), sizeof(float)));
                if (m_genAttribs2Data == nullptr) return RefuseNoMemory(s, "no memory for its state data", size_t(n) * sizeof(float));
                if (s.GetFloats(m_genAttribs2Data, n) != n) {
                    NUK_ASSERT_RLS("ret == genAttribs2FloatSize");
                    return RefuseBlockAt(s, dataWord, dataPlace, "the file ends inside its state data");
                }
            }
        } else if (key == form.genAttrVertData) {
            // What the data is refused for is named at its keyword.
            const long long dataPlace = s.LastReadStart();
            const char* const dataWord = "GEN_ATTR_VERT_DATA";
            int slots = s.GetInt();
            const int total = s.GetInt();
            // The older form counts per-vertex attributes, each of four floats.
            if (form.fourFloatSlots && slots >= 0 && slots <= (1 << 24)) slots *= 4;
            if (m_genAttribsData != nullptr) {
                NUK_ASSERT_RLS("genAttribsData == NULL");
                return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_VERT_DATA given twice");
            }
            const long long blockFloats = (long long)m_vertexCount * m_genAttribsFloatSize;
            if (!oldFormat) {
                if (slots != m_genAttribsFloatSize || total != blockFloats) {
                    NUK_ASSERT_RLS("error while loading generic attribs (not state)\n");
                    return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_VERT_DATA does not match its attributes and vertices");
                }
                if (!StreamCanHoldNumbers(s, total, 4))
                    return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_VERT_DATA announces more than the file holds");
                if (blockFloats > 0) {
                    m_genAttribsData = static_cast<float*>(std::calloc(size_t(blockFloats), sizeof(float)));
                    if (m_genAttribsData == nullptr)
                        return RefuseNoMemory(s, "no memory for its generic data", size_t(blockFloats) * sizeof(float));
                    if (s.GetFloats(m_genAttribsData, int(blockFloats)) != blockFloats) {
                        NUK_ASSERT_RLS("ret == genAttribsFloatSize*nverts");
                        return RefuseBlockAt(s, dataWord, dataPlace, "the file ends inside its generic data");
                    }
                }
                continue;
            }
            // The form from before SIZE existed: F slots of four floats per vertex, the
            // attribute at section position i in slot i.
            if (slots < 0 || total < 0 || !StreamCanHoldNumbers(s, total, 4))
                return RefuseBlockAt(s, dataWord, dataPlace, "GEN_ATTR_VERT_DATA announces more than the file holds");
            for (const SReadAttrib& r : read) {
                if (r.attrib.stateOnly || r.attrib.size == 0) continue;
                const long long lastEnd =
                    m_vertexCount > 0 ? 4LL * ((long long)(m_vertexCount - 1) * slots + r.position) + r.attrib.size : 0;
                if (r.attrib.size > 4 || r.position >= slots || lastEnd > total)
                    return RefuseBlockAt(s, dataWord, dataPlace, "old-form GEN_ATTR_VERT_DATA does not hold its attributes");
            }
            // The floats of the slots beyond what each attribute takes are read and not kept.
            if (total > blockFloats) s.NoteDroppedInput(di_unusedValue, "GEN_ATTR_VERT_DATA");
            float* scratch = total > 0 ? static_cast<float*>(std::malloc(size_t(total) * sizeof(float))) : nullptr;
            if (total > 0 && scratch == nullptr)
                return RefuseNoMemory(s, "no memory for its generic data", size_t(total) * sizeof(float));
            if (total > 0 && s.GetFloats(scratch, total) != total) {
                NUK_ASSERT_RLS("ret == totalLen");
                std::free(scratch);
                return RefuseBlockAt(s, dataWord, dataPlace, "the file ends inside its generic data");
            }
            if (blockFloats > 0) {
                m_genAttribsData = static_cast<float*>(std::calloc(size_t(blockFloats), sizeof(float)));
                if (m_genAttribsData == nullptr) {
                    std::free(scratch);
                    return RefuseNoMemory(s, "no memory for its generic data", size_t(blockFloats) * sizeof(float));
                }
            }
            for (int v = 0; v < m_vertexCount && m_genAttribsData != nullptr; ++v) {
                for (const SReadAttrib& r : read) {
                    if (r.attrib.stateOnly || r.attrib.size == 0) continue;
                    const float* from = scratch + 4 * ((long long)v * slots + r.position);
                    float* to = m_genAttribsData + (long long)v * m_genAttribsFloatSize + r.attrib.offset;
                    std::memcpy(to, from, size_t(r.attrib.size) * sizeof(float));
                }
            }
            std::free(scratch);
        } else {
            s.NoteDroppedInput(di_lost);
            NUK_ASSERT_RLS("error before %s\n", s.GetTokenBuffer());
        }
    }
    // Sorted by parameter id (no two attributes share one).
    SGenericAttrib* first = m_genericAttribs.begin();
    std::stable_sort(first, first + m_genericAttribs.Size(), [](const SGenericAttrib& a, const SGenericAttrib& b) {
        ++t_attribOrderSteps;
        return a.paramId < b.paramId;
    });
    // Vertices read after the section get their generic block from AllocVertices.
    return true;
}

// ---- Writing ---------------------------------------------------------------------------------

const char* CMesh::SavedBlockName() const { return m_name.IsEmpty() ? kNoName : m_name.GetText(); }

void CMesh::SaveFixedVertexAttribs(SaveStream& s, const SMeshBlockForm& form) const {
    s.WriteKey(form.fixedVertexAttribs);
    s.WriteInt(vfa_Count);
    s.WriteInts(m_attribSizes, vfa_Count);
    s.EndLine();
}

void CMesh::SaveVertices(SaveStream& s, const SMeshBlockForm& form) const {
    s.WriteKeyIntLine(form.verts, m_vertexCount);
    s.WriteFloatRows(m_vertices, m_vertexCount, m_floatsPerVertex);
}

void CMesh::SaveGenericAttribs(SaveStream& s, const SMeshBlockForm& form) const {
    s.WriteKeyLine(form.genericAttribs);
    s.IncIndent();
    // State-only attributes first, then per-vertex ones, each in the order of their place.
    std::vector<const SGenericAttrib*> order;
    for (const SGenericAttrib& a : m_genericAttribs)
        if (a.stateOnly) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](const SGenericAttrib* a, const SGenericAttrib* b) {
        ++t_attribOrderSteps;
        return a->offset > b->offset;
    });
    const size_t stateCount = order.size();
    for (const SGenericAttrib& a : m_genericAttribs)
        if (!a.stateOnly) order.push_back(&a);
    std::stable_sort(order.begin() + ptrdiff_t(stateCount), order.end(), [](const SGenericAttrib* a, const SGenericAttrib* b) {
        ++t_attribOrderSteps;
        return a->offset < b->offset;
    });
    for (const SGenericAttrib* a : order) {
        s.WriteKeyLine(form.genericAttrib);
        s.IncIndent();
        s.WriteKeyStringLine(form.name, GetMeshParamName(a->paramId));
        s.WriteKey(form.semantic);
        switch (a->kind) {
            case GAK_tangent: s.WriteKey(form.tangent); break;
            case GAK_binormal: s.WriteKey(form.binormal); break;
            case GAK_generic: s.WriteKey(form.generic); break;
            default: NUK_ASSERT_RLS("invalid vert gen attrib semantic\n"); break;
        }
        s.EndLine();
        s.WriteKeyLine(a->stateOnly ? form.stateOnly : form.fullVertData);
        SMeshParamDesc desc;
        const bool fromProgram = form.genericSizeFromProgram && GetMeshParamDesc(a->paramId, desc, true);
        if (!form.fourFloatSlots) s.WriteKeyIntLine(form.size, fromProgram ? desc.size : a->size);
        s.DecIndent();
        s.WriteKeyLine(form.genericAttribEnd);
    }
    const bool stateOk = (m_genAttribs2FloatSize > 0 && m_genAttribs2Data) || (m_genAttribs2FloatSize == 0 && !m_genAttribs2Data);
    if (!stateOk)
        NUK_ASSERT_RLS("(genAttribs2FloatSize > 0 && genAttribs2Data) || (genAttribs2FloatSize == 0 && !genAttribs2Data)");
    if (m_genAttribs2Data != nullptr && m_genAttribs2FloatSize > 0) {
        s.WriteKeyIntLine(form.genAttrStateData, form.fourFloatSlots ? m_genAttribs2FloatSize / 4 : m_genAttribs2FloatSize);
        s.WriteFloats(m_genAttribs2Data, m_genAttribs2FloatSize);
    }
    const bool vertOk = (m_genAttribsFloatSize > 0 && m_genAttribsData) || (m_genAttribsFloatSize == 0 && !m_genAttribsData);
    if (!vertOk)
        NUK_ASSERT_RLS("(genAttribsFloatSize > 0 && genAttribsData) || (genAttribsFloatSize == 0 && !genAttribsData)");
    if (m_genAttribsData != nullptr && m_genAttribsFloatSize > 0) {
        s.WriteKeyInt2Line(form.genAttrVertData, form.fourFloatSlots ? m_genAttribsFloatSize / 4 : m_genAttribsFloatSize,
                           m_vertexCount * m_genAttribsFloatSize);
        s.WriteFloats(m_genAttribsData, m_vertexCount * m_genAttribsFloatSize);
    }
    s.DecIndent();
    s.WriteKeyLine(form.genericAttribsEnd);
}

void CMesh::SaveGroups(SaveStream& s, const SMeshBlockForm& form) const {
    const int groups = m_groupCount < m_groupCapacity ? m_groupCount : m_groupCapacity;
    s.WriteKeyIntLine(form.primitiveGeometryGroups, groups);
    for (int g = 0; g < groups; ++g) {
        const SGeometryGroup& group = m_groups[g];
        s.WriteKeyInt(form.group, g);
        switch (group.type) {
            case PT_LIST: s.WriteKey(form.typeList); break;
            case PT_STRIP: s.WriteKey(form.typeStrip); break;
            case PT_FAN: s.WriteKey(form.typeFan); break;
            case PT_QUADS: s.WriteKey(form.typeQuads); break;
            default: break;
        }
        s.EndLine();
        const int n = group.indices != nullptr ? group.numIndices : 0;
        s.WriteKeyIntLine(form.count, n);
        if (form.indicesAlwaysInts) {
            for (int i = 0; i < n; ++i)
                s.WriteInt(group.sizeof_ind == 4 ? static_cast<const int*>(group.indices)[i]
                                                 : int(static_cast<const unsigned short*>(group.indices)[i]));
        } else if (group.sizeof_ind == 2) {
            s.WriteShorts(static_cast<const short*>(group.indices), n);
        } else {
            if (group.sizeof_ind != 4) NUK_ASSERT_RLS("groups[g].sizeof_ind == 4");
            s.WriteInts(static_cast<const int*>(group.indices), n);
        }
        s.EndLine();
        s.WriteKeyIntLine(form.endOfGroup, g);
    }
}
