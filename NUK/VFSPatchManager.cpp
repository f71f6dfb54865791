/*
 * Collects patch containers and answers which of them supplies a path. Build adds the first patch
 * and then the matching files of the current directory; AddPatch gives each a slot in patches_,
 * and WalkPatch feeds its file paths to a height-balanced tree. Nodes refer to patches by slot
 * index, so a slot is emptied but never removed, and its entry count follows the nodes that point
 * to it. Lookup folds separators and case, then descends by the same comparison that placed the
 * nodes.
 */
#include "NUK/VFSPatchManager.h"

#include "NUK/Assert.h"
#include "NUK/kvfs.h"
#include "NUK/vfs_path.h"

#include <cstdio>
#include <cstring>

namespace nuk {

namespace {

// Patch containers are opened read-only and without their checksum test.
constexpr int kPatchMode = VFS_READ | VFS_NO_CHECKSUM;

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

CVFSPatchManager::CVFSPatchManager(const char* mask) : mask_(mask), root_(nullptr) {}

CVFSPatchManager::~CVFSPatchManager() {
    // Slots emptied by Build hold null, which delete ignores.
    for (SPatch& patch : patches_) delete patch.container;
    DeleteTree(root_);
}

void CVFSPatchManager::DeleteTree(SNode* node) {
    // The tree is balanced: the recursion is as deep as the tree, about log2 of its entries.
    if (node == nullptr) return;
    DeleteTree(node->left);
    DeleteTree(node->right);
    delete node;
}

// ============================================================================ building

int CVFSPatchManager::Build(const char* firstPatch) {
    log_printf("Building patch tree...\n");
    int result = 0;
    // Added before the directory scan, so a matching file there overrides it on shared paths. A
    // failure is only remembered in result, and the remaining patches are still tried.
    if (firstPatch != nullptr && AddPatch(firstPatch) != 0) result = -1;

    CVirtualFileSystem files;
    CVirtualFileSystem::SDirectory dir;
    if (!files.OpenDir(".", mask_.GetText(), dir)) {
        NUK_ASSERT_FATAL("can't open actual directory for reading");
        return -1;
    }
    while (CVirtualFileSystem::SFileInfo* info = files.ReadDir(dir))
        if (files.InfoIsPlainFile(info) && AddPatch(files.InfoName(info)) != 0) result = -1;
    files.CloseDir(dir);

    // This waits until every patch is walked, because a later patch can take the last entry of an
    // earlier one. The slot stays, holding null, so that the indices stored in the nodes keep
    // their meaning.
    for (SPatch& patch : patches_) {
        if (patch.container == nullptr || patch.entries != 0) continue;
        delete patch.container;
        patch.container = nullptr;
    }
    log_printf("Patch tree built\n");
    log_printf("Patch tree depth: %i\n", GetTreeDepth());
    return result;
}

int CVFSPatchManager::AddPatch(const char* fileName) {
    CFatVirtualFileSystem* container = new CFatVirtualFileSystem(fileName, kPatchMode);
    if (container == nullptr) {
        NUK_ASSERT_FATAL("\"%s\": can't open patch filesystem\n", fileName);
        return -1;
    }
    // A file that only matches the mask is no patch: its own checks have said why.
    if (!container->IsOpen()) {
        NUK_ASSERT_FATAL("\"%s\": not a filesystem, patch skipped\n", fileName);
        delete container;
        return -1;
    }
    // The size before the insertion is also the index of the new slot. An unchanged size
    // afterwards means that nothing was stored, so the container is still owned here and has to be
    // deleted.
    const unsigned sizeBefore = patches_.Size();
    patches_.Insert(patches_.end(), 1, SPatch{container, 0});
    if (patches_.Size() == sizeBefore) {
        delete container;
        return -1;
    }
    log_printf("Adding patch \"%s\"\n", fileName);
    // The slot must exist before the walk, since InsertNode counts entries in it. If the walk
    // fails, the container stays with the entries made so far.
    return WalkPatch(container, static_cast<int>(sizeBefore), "");
}

// Lists one directory and calls itself for each subdirectory. The root is passed as "", which
// keeps keys free of a leading '/': "" with "maps" gives "maps", and that with "a.txt" gives
// "maps/a.txt". A subdirectory that can't be listed turns the answer into -1, but its siblings are
// still walked.
int CVFSPatchManager::WalkPatch(CFatVirtualFileSystem* patch, int index, const char* directory) {
    CVirtualFileSystem::SDirectory dir;
    if (!patch->OpenDir(directory[0] != 0 ? directory : "/", "*.*", dir)) return -1;
    int result = 0;
    // Each level needs its own buffer, because directory points into the caller's key while the
    // caller's loop is still running.
    char key[kMaxVfsPath + 1];
    while (CVirtualFileSystem::SFileInfo* info = patch->ReadDir(dir)) {
        const char* name = patch->InfoName(info);
        const int length = directory[0] != 0 ? std::snprintf(key, sizeof key, "%s/%s", directory, name)
                                             : std::snprintf(key, sizeof key, "%s", name);
        // A path too long to be opened is no entry.
        if (length < 0 || length >= static_cast<int>(sizeof key)) continue;
        if (patch->InfoIsDir(info)) {
            // Following "." or ".." would walk the same directories again.
            if (!IsDotName(name) && WalkPatch(patch, index, key) != 0) result = -1;
        } else if (patch->InfoIsPlainFile(info)) {
            Insert(key, index);
        }
    }
    patch->CloseDir(dir);
    return result;
}

// ============================================================================ the tree

void CVFSPatchManager::Insert(const char* key, int patch) { root_ = InsertNode(root_, key, patch); }

// Answers the root of the subtree after the insertion. A rotation can change that root, so the
// caller must store the answer in the link it came from.
CVFSPatchManager::SNode* CVFSPatchManager::InsertNode(SNode* node, const char* key, int patch) {
    if (node == nullptr) {
        node = new SNode{CStr(key), patch, nullptr, nullptr, 0};
        if (node != nullptr) ++patches_[static_cast<unsigned>(patch)].entries;
        return node;
    }
    // The node's key is the left operand here and in Lookup. The order isn't symmetric for bytes
    // from 0x80 up, so swapping the operands in one place could send the search down another
    // branch than the insertion.
    const int order = node->key.Compare(key);
    if (order == 0) {
        // A later patch overrides an earlier one.
        --patches_[static_cast<unsigned>(node->patch)].entries;
        // If both indices name the same patch, the decrement and increment cancel out, so a path
        // met twice in one patch counts once. The tree keeps its shape, so no balancing is needed.
        node->patch = patch;
        ++patches_[static_cast<unsigned>(patch)].entries;
        return node;
    }
    if (order > 0) node->left = InsertNode(node->left, key, patch);
    else node->right = InsertNode(node->right, key, patch);
    return Balance(node);
}

void CVFSPatchManager::UpdateHeight(SNode* node) {
    const int left = Height(node->left);
    const int right = Height(node->right);
    // With both children absent this is -1 + 1 = 0, the height of a leaf.
    node->height = (left > right ? left : right) + 1;
}

// Lifts the left child above node. The child's right subtree holds keys between the two, so it
// fits as node's new left subtree. node's height is updated first, because the child's new height
// depends on it.
CVFSPatchManager::SNode* CVFSPatchManager::RotateWithLeft(SNode* node) {
    SNode* child = node->left;
    node->left = child->right;
    child->right = node;
    UpdateHeight(node);
    UpdateHeight(child);
    return child;
}

// The mirror image of RotateWithLeft, with the same order of height updates.
CVFSPatchManager::SNode* CVFSPatchManager::RotateWithRight(SNode* node) {
    SNode* child = node->right;
    node->right = child->left;
    child->left = node;
    UpdateHeight(node);
    UpdateHeight(child);
    return child;
}

// Runs on each node on the way back up from a new leaf, when the heights below are already right.
// One insertion raises a subtree by at most one level, so a difference of 2 is the largest that
// can occur.
CVFSPatchManager::SNode* CVFSPatchManager::Balance(SNode* node) {
    if (Height(node->left) - Height(node->right) == 2) {
        // An inner grandchild that is higher needs two rotations. Inserting "c", "a", "b" gives c
        // a left height of 1 against -1; a is first rotated under b, then c, which leaves b on top
        // of a and c.
        if (Height(node->left->left) < Height(node->left->right)) node->left = RotateWithRight(node->left);
        return RotateWithLeft(node);
    }
    if (Height(node->right) - Height(node->left) == 2) {
        if (Height(node->right->right) < Height(node->right->left)) node->right = RotateWithLeft(node->right);
        return RotateWithRight(node);
    }
    UpdateHeight(node);
    return node;
}

// ============================================================================ queries

CFatVirtualFileSystem* CVFSPatchManager::Lookup(const char* path) const {
    if (path == nullptr || root_ == nullptr) return nullptr;
    while (*path == '/' || *path == '\\') ++path;
    char key[kMaxVfsPath + 1];
    if (!ConvertSeparators(path, key, '/', kMaxVfsPath)) return nullptr;
    // Compare distinguishes case, so the local copy is folded; the caller's path stays unchanged.
    for (char* p = key; *p != 0; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    for (const SNode* node = root_; node != nullptr;) {
        const int order = node->key.Compare(key);
        // Build empties only slots without entries, so a slot reached through a node still holds
        // its container.
        if (order == 0) return patches_[static_cast<unsigned>(node->patch)].container;
        node = order > 0 ? node->left : node->right;
    }
    return nullptr;
}

int CVFSPatchManager::GetPatchCount() const {
    int count = 0;
    for (const SPatch& patch : patches_)
        if (patch.container != nullptr) ++count;
    return count;
}

void CVFSPatchManager::GetPatchList(CStr& out) const {
    out = "VFS patches:\n";
    CStr line;
    const CStr format("%s (%d)\n");
    for (const SPatch& patch : patches_) {
        if (patch.container == nullptr) continue;
        // The number is what remains after overrides: a patch that entered 10 paths and lost 3 to
        // later patches shows 7.
        CStr::Format(line, format, patch.container->GetContainerName(), patch.entries);
        out += line.GetText();
    }
}

// Heights count links and the depth counts nodes, so a lone root of height 0 gives 1.
int CVFSPatchManager::GetTreeDepth() const { return root_ != nullptr ? root_->height + 1 : 0; }

}  // namespace nuk
