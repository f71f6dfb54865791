#pragma once
// nuk::CVFSPatchManager: the patch containers of a container and the tree that says which of
// them supplies each path.
//
// Patch containers are container files in the current directory whose names match the
// manager's mask. Each is opened read-only without its checksum test and walked; every file
// in it becomes an entry of a height-balanced search tree keyed by its path (lower case, '/'
// between components, no leading '/'). A path held by several patches belongs to the patch
// added last. The container asks the tree before its own records.

#include "NUK/Str.h"
#include "NUK/Vector.h"

namespace nuk {

class CFatVirtualFileSystem;

class CVFSPatchManager {
public:
    // An empty manager for patch containers matching mask (a file mask such as "*.pak").
    explicit CVFSPatchManager(const char* mask);
    // Deletes every patch container still held and the tree.
    ~CVFSPatchManager();
    CVFSPatchManager(const CVFSPatchManager&) = delete;
    CVFSPatchManager& operator=(const CVFSPatchManager&) = delete;

    // Builds the tree from firstPatch (an OS path, or null), then from every plain file of
    // the current directory that matches the mask, in listing order. Patches that end up
    // supplying nothing are closed. Answers 0, or -1 when the current directory could not be
    // listed or a patch could not be opened (a file that is no container is reported and
    // skipped) or listed.
    int Build(const char* firstPatch);

    // The patch container that supplies path ('/' or '\' separators, any case, with or
    // without a leading '/'), or null. Not owned by the caller.
    CFatVirtualFileSystem* Lookup(const char* path) const;

    // Patch containers still held (those that supply at least one path).
    int GetPatchCount() const;
    // Replaces out with "VFS patches:\n" and one line "<container name> (<entries>)\n" per
    // patch still held.
    void GetPatchList(CStr& out) const;
    // Nodes on the longest path from the root of the tree (0 when empty).
    int GetTreeDepth() const;

private:
    struct SNode {
        CStr key;        // the path inside the patch
        int patch;       // index into patches_
        SNode* left;
        SNode* right;
        int height;      // a leaf has 0, an absent child counts as -1
    };
    struct SPatch {
        CFatVirtualFileSystem* container;  // owned; null once dropped
        int entries;                       // tree entries that point to this patch
    };

    int AddPatch(const char* fileName);
    int WalkPatch(CFatVirtualFileSystem* patch, int index, const char* directory);
    void Insert(const char* key, int patch);
    SNode* InsertNode(SNode* node, const char* key, int patch);
    static int Height(const SNode* node) { return node != nullptr ? node->height : -1; }
    static void UpdateHeight(SNode* node);
    static SNode* RotateWithLeft(SNode* node);
    static SNode* RotateWithRight(SNode* node);
    static SNode* Balance(SNode* node);
    static void DeleteTree(SNode* node);

    CStr mask_;
    SNode* root_;
    CVector<SPatch> patches_;  // in the order added; an index identifies a patch
};

}  // namespace nuk
