#pragma once
// Skeletons: named, reference-counted holders of the bones of an animated model. The
// skeleton manager creates them and counts their users; link information finds bones in them
// by name. CBasicSkeleton behaves as a skeleton without bones; CSkeleton holds up to 128
// bones and reads and writes SKELETON files.

#include "NUK/Str.h"
#include "libkestle/core/models/SkeletalStreams.h"

class CBasicBone;
class CBone;
class CMemUsageList;
class CSkeletonManager;
class LoadStream;
class SaveStream;

class CBasicSkeleton {
public:
    // Usage 0, no bones.
    CBasicSkeleton(CSkeletonManager* owner, int type);
    CBasicSkeleton(const CBasicSkeleton&) = delete;
    CBasicSkeleton& operator=(const CBasicSkeleton&) = delete;

    // Reads a SKELETON body from a text held in memory; the messages name the file name.
    virtual int LoadFromString(const nuk::CStr& text);
    // No bones to read: -1.
    virtual int LoadFromStream(LoadStream& s);
    // Writes the body to name (binary or text) through the global file system; -1 when the
    // file cannot be created or written.
    virtual int SaveToFile(const nuk::CStr& name, bool binary);
    virtual int SaveToStream(SaveStream& s);
    virtual void* GetAuxInfo();
    virtual void* GetAuxInfoAt(int index);
    virtual int GetBoneCount();
    virtual CBasicBone* FindBone(const char* name);
    virtual CBasicBone* GetBone(int index);
    virtual int FindBoneIndex(const char* name);
    virtual void DeleteBones();
    // A skeleton without bones takes none: -1.
    virtual int AddBone(const nuk::CStr& name);
    // Adds "BasicSkeleton".
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);
    // A skeleton still in use is reported ("SkeletonManager: %s cannot be deleted, it's in
    // use!").
    virtual ~CBasicSkeleton();
    // Stores name as the file name and reads the file through the global file system: 0, or
    // -1 after "Can't open" or "Parse error in" (LOAD_ERROR).
    virtual int LoadFromFile(const char* name);
    // Gives every bone the bone its parent name names (null when none does or it has none).
    virtual void LinkBones();

    void AddRef() { ++m_usage; }
    // One use less; answers the count left.
    int Release() { return --m_usage; }
    int GetUsage() const { return m_usage; }
    const char* GetName() const { return m_name.GetText(); }
    const char* GetFileName() const { return m_fileName.GetText(); }
    void SetName(const char* name) { m_name = name; }
    int GetType() const { return m_type; }
    CSkeletonManager* GetOwner() const { return m_owner; }

protected:
    // Reads through s, reporting a parse error under the file name.
    int LoadReported(LoadStream& s);

    int m_usage = 0;
    nuk::CStr m_name;
    nuk::CStr m_fileName;
    int m_type;
    int m_boneCount = 0;
    CSkeletonManager* m_owner;
};

class CSkeleton : public CBasicSkeleton {
public:
    // Skeleton type of the skeleton manager.
    enum { ST_skeleton = 1 };

    explicit CSkeleton(CSkeletonManager* owner);
    // Deletes every bone.
    ~CSkeleton() override;

    // Reads a SKELETON file's body from the SKELETON keyword on: 0 (an unknown keyword ends
    // it with a report and the bones read so far), -1 when the first keyword is not SKELETON,
    // a bone fails, a name is too long or a 129th bone comes.
    int LoadFromStream(LoadStream& s) override;
    // Writes the body as "#KST Save" with its bones; 0.
    int SaveToStream(SaveStream& s) override;
    CBasicBone* FindBone(const char* name) override;
    // Null for an index outside the bones.
    CBasicBone* GetBone(int index) override;
    int FindBoneIndex(const char* name) override;
    void DeleteBones() override;
    // Appends a new CBone named name; answers the new bone count, or -1 (reported) when the
    // table is full.
    int AddBone(const nuk::CStr& name) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

private:
    CBone* m_bones[kMaxSkeletonBones] = {};
};
