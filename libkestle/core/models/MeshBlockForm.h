#pragma once
// SMeshBlockForm: what the mesh block and the ANIMATED_MESH block need to tell the readers
// and writers they share (MeshBlockParts.cpp). The two blocks use the same words but number
// them apart (the animated one adds WVERTS, LINKINFO and PARENT), so each form carries its
// block's keyword ids, and the few habits in which the two blocks part are named here.

#include <vector>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/streams/KeywordPlaces.h"

struct SMeshBlockForm {
    // Keyword ids, in the block's own keyword table, of the words both blocks use (filled by
    // WithSharedWordIds).
    int vertexType = 0;
    int fixedVertexAttribs = 0;
    int verts = 0;
    int primitiveGeometryGroups = 0;
    int group = 0;
    int endOfGroup = 0;
    int count = 0;
    int typeList = 0;
    int typeStrip = 0;
    int typeFan = 0;
    int typeQuads = 0;
    int endOfMesh = 0;
    int material = 0;
    int materialRef = 0;
    int noMaterialRef = 0;
    int defaultColor = 0;
    int genericAttribs = 0;
    int genericAttrib = 0;
    int name = 0;
    int semantic = 0;
    int tangent = 0;
    int binormal = 0;
    int generic = 0;
    int stateOnly = 0;
    int fullVertData = 0;
    int genericAttribEnd = 0;
    int genAttrStateData = 0;
    int genAttrVertData = 0;
    int genericAttribsEnd = 0;
    int size = 0;

    // Group indices stand in the block as ints whatever width the mesh keeps them in;
    // otherwise they stand at the width kept (2 bytes up to 65,536 vertices, else 4).
    bool indicesAlwaysInts = false;
    // The keyword closing a group is checked to be END_OF_GROUP (an assertion when not).
    bool endOfGroupChecked = false;
    // An attribute whose SIZE differs from its parameter's marks the form from before SIZE
    // existed, whose per-vertex data is read in four-float slots; otherwise such an
    // attribute is only reported as "old format" and the data must be the current form.
    bool oldGenericFormRead = false;
    // SIZE is written from the parameter's description when the program manager knows it,
    // else from the attribute.
    bool genericSizeFromProgram = false;
    // The older build's block: no SIZE keyword, and every generic attribute keeps a slot of
    // four floats per vertex or state; the data counts are given in attributes, not floats.
    bool fourFloatSlots = false;
};

// The form of a block in the program's build: the older build's form (the table without its
// last word, SIZE) when its profile says the blocks carry no SIZE. *keywordCount is set to
// the number of table entries to install.
SMeshBlockForm FormOfBuild(const SMeshBlockForm& current, const char* const words[], const int ids[], int count,
                           int* keywordCount);

// The form habits, with the ids of the shared words taken from the block's keyword table
// (words[i] has id ids[i], count entries).
SMeshBlockForm WithSharedWordIds(SMeshBlockForm habits, const char* const words[], const int ids[], int count);

// Adds the steps a block reader takes over groups and their places to GroupStepWork.
void CountGroupSteps(long long steps);

// What a block reader has met so far of the sections that may stand only once.
struct SMeshBlockReading {
    bool groupsAnnounced = false;
    int groupsAnnouncedCount = 0;  // the count PRIMITIVE_GEOMETRY_GROUPS gave last
    // The highest group number the count given last lets stand, plus one: the count, at most
    // as many groups as the rest of the file could hold after it. A count given again before
    // the groups only replaces these numbers, so that each place costs a count however large
    // the counts before it were.
    int groupBound = 0;
    // Whether the block's room for groups was started (at its first GROUP, or at its end when
    // none came): the room grows as groups come, never from the count, so that a count the
    // groups do not bear out costs nothing.
    bool groupRoomStarted = false;
    // Whether a group was read: PRIMITIVE_GEOMETRY_GROUPS after it is refused.
    bool groupRead = false;
    // Where each group read stood (the LastReadStart of its GROUP), -1 for one not read, for
    // each group the mesh has room for (grown with the room).
    std::vector<long long> groupPlaces;
    // The layout keywords (VERTEX_TYPE or FIXED_VERTEX_ATTRIBS) and PRIMITIVE_GEOMETRY_GROUPS,
    // each given again replacing the earlier; where the vertices (VERTS or WVERTS) stood
    // (LoadStream::LastReadStart), or -1.
    CGivenKeyword layouts;
    CGivenKeyword groups;
    long long vertsPlace = -1;
    const char* vertsWord = nullptr;
    // A layout given while the mesh holds vertices: the one given last, and per attribute the
    // floats of the vertices read that every layout since holds (the others are lost, and
    // come back as a new attribute's values), applied once at the block's end.
    bool layoutPending = false;
    int pendingLayout[vfa_Count] = {};
    int keptSizes[vfa_Count] = {};
};

// What CMesh::LoadSharedKey made of a keyword.
enum class EMeshBlockKey {
    notShared,   // the block's own keyword (or an unknown one): nothing was read
    read,        // read; the block goes on
    endOfBlock,  // END_OF_MESH and the name after it were read
    refused,     // a load error naming the file was reported
};
