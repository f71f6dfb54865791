#pragma once
// CProgramManager: the engine's GLSL shader manager.
//
// It keeps the shader effects (named features with default parameter values that materials
// switch on and off), the parameter descriptions, the effect combinations (which vertex and
// fragment source files implement a set of effects), and the compiled shaders and linked
// programs, shared by usage count. The configuration comes from effect lists under
// "shaders/configs/"; materials carry their effects and parameter values in an effect section.
//
// The data side (configuration, effects, parameters, effect sections, combinations) needs no
// GL context. Shaders are compiled and programs linked only when the capabilities allow it
// (SetCaps), on the thread that owns the main window's context; with delayed loading on
// (the default) that happens when a program is first made current.

#include <string>
#include <unordered_map>
#include <vector>

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/array_ptr.h"
#include "libkestle/core/shaders/KeptEffectSection.h"
#include "libkestle/core/shaders/ProgramParam.h"
#include "libkestle/core/shaders/SlotIndex.h"

class CGLExtensions;
class CTexAnimBasic;
class CTexAnimManager;
class LoadStream;
class SaveStream;
struct SGenericAttrib;

// A named shader feature; its default values are sorted by parameter id.
struct SEffect {
    nuk::CStr name;
    int id = -1;                              // order of registration, from 0
    nuk::CVector<SProgramParam> params;
    bool dynamic = false;                     // never written into material lists

    // Byte-wise name order, an unset name counting as "": -1, 0, 1.
    static int FindPred(const SEffect& a, const char* name);
};

// An effect as a material holds it: its values, sorted by parameter id, and whether it is on.
struct STogglableEffect {
    int effId = -1;
    nuk::CVector<SProgramParam> params;
    bool enabled = true;
};

// The older build derives its own manager (legacy/) and overrides the virtual operations:
// loading the effect lists, finding and preparing programs and the program records.
// Effects and parameter descriptions this thread's registrations looked at or moved: a count
// of the work registering them costs, for tests.
long long EffectRegistrationWork();
// Effect parameters, values and effect lines this thread looked at to match a material's
// values and lines with its effects: a count of the work, for tests.
long long EffectValueMatchWork();
void CountEffectValueMatchWork(size_t looked);

class CProgramManager : public SProgramEnums {
public:
    CProgramManager();
    // Deletes unused programs, reports what is still registered ("program: %i still
    // registered, usage: %i\n", "shader: %s still registered!\n" and the release reports
    // "some programs are still used!\n", "some shaders are still used!\n"), then frees all.
    virtual ~CProgramManager();
    CProgramManager(const CProgramManager&) = delete;
    CProgramManager& operator=(const CProgramManager&) = delete;

    // ---- Capabilities and loading ---------------------------------------------------------

    // Vertex shaders usable = allowVertex and GL_ARB_vertex_shader; fragment likewise; GLSL
    // usable = both. A null ext allows nothing.
    virtual void SetCaps(const CGLExtensions* ext, bool allowVertex, bool allowFragment);
    bool IsGLSLUsable() const { return m_glslUsable; }
    // The texture-animation manager that sampler values get and give back their animations
    // through when the material's own list names none, and whose anisotropy their texture
    // descriptors are read and written with (the window's; not owned).
    void SetTexAnimManager(CTexAnimManager* texAnims);
    // While on, shaders and programs are compiled and linked at their first use.
    void SetDelayedLoading(bool on) { m_delayedLoading = on; }
    bool IsDelayedLoading() const { return m_delayedLoading; }

    // Reads the effect-list index directory + name + ".list" (nulls: "shaders/configs/" and
    // "configs") and every effect list it names, then finds the "tangent" parameter. 0, or
    // -1 when the index cannot be opened.
    virtual int Load(const char* directory, const char* name);
    // Reads one effect list, registering what it reads as it goes. 0, or -1 on a fatal error
    // (what was registered before it stays).
    virtual int LoadConfig(const char* fileName);

    // Reads one effect section (the stream stands after "PROGRAM") and appends the values,
    // the sorted enabled and the sorted disabled effect ids. With kept, also appends the
    // section's lines and values as read, and sets its keep flag (with a warning naming the
    // effect or parameter and the file) when an effect or a value is not in the effect
    // list. 0, or -1 when the input ended inside the section (a LOAD_ERROR names the file).
    int LoadEffectSection(LoadStream* s, std::vector<SProgramParam>& values,
                          std::vector<int>& enabledIds, std::vector<int>& disabledIds,
                          SKeptEffectSection* kept = nullptr);
    // Once the material reader has settled a material's effects (its default effect added)
    // and values, notes on s what of its PROGRAM sections, read into section, the material
    // does not hold as written there: an effect line whose state another line or the default
    // replaces, a dynamic effect and its values (set at run time, never written), a value no
    // effect of the material takes, a value the material holds otherwise. Nothing for a
    // section kept as read.
    void NoteEffectSectionLeftOut(LoadStream* s, const SKeptEffectSection& section, const std::vector<int>& enabledIds,
                                  const std::vector<int>& disabledIds, const std::vector<SProgramParam>& values);
    // Writes the effect section of a material (after "PROGRAM"): its togglable effects
    // (dynamic ones left out) and their values; texs is the material's texture-animation
    // list, which a resolved sampler is written as a position of.
    void SaveEffectSection(SaveStream* s, const std::vector<STogglableEffect>& togglables,
                           const std::vector<CTexAnimBasic*>* texs);
    // Writes a section kept as read (after "PROGRAM"), line for line and value for value.
    void SaveKeptEffectSection(SaveStream* s, const SKeptEffectSection& kept);

    // ---- Effects -------------------------------------------------------------------------

    // Registers the effect with its descriptions; a name already registered keeps its first
    // declaration and answers its id.
    int AddEffect(const char* name, bool dynamic, const std::vector<SParamDesc>& descs);
    // Id of the effect named name, or -1 without a report.
    int FindEffect(const char* name) const;
    // Id of the effect named name, or -1 ("effect not found: \"%s\"\n").
    int GetEffectId(const char* name);
    // Name of effect id, or null ("effect: %i not found!\n").
    const char* GetEffectName(int id);
    // The effect of id, or null (reported as GetEffectName does).
    const SEffect* GetEffect(int id);
    int GetEffectCount() const { return int(m_effects.Size()); }

    // Togglables of the enabled and disabled effects (copies of their defaults), sorted by
    // effect id, with the material's suggested values applied; appended to out.
    void BuildTogglables(const std::vector<int>& enabledIds, const std::vector<SProgramParam>& suggested,
                         const std::vector<int>& disabledIds, std::vector<STogglableEffect>& out);

    // ---- Combinations, shaders and programs ------------------------------------------------

    // BuildTogglables, then FindCombinationProgram with the enabled ids: the program id (one
    // usage).
    int FindProgram(const std::vector<int>& enabledIds, const std::vector<SProgramParam>& suggested,
                    const std::vector<int>& disabledIds, std::vector<STogglableEffect>& out);
    // The program of the enabled effect ids (sorted ascending), one usage: FindEffComb here.
    // The material manager builds a material's togglables once and asks for its program so.
    virtual int FindCombinationProgram(const std::vector<int>& enabledIds) { return FindEffComb(enabledIds); }
    // The program of the first combination that holds every id (sorted ascending); a bad
    // combination program when none does.
    int FindEffComb(const std::vector<int>& effectIds);
    int GetShader(int kind, int sfi, int fileIndex, const std::vector<int>& effectIds);
    int LoadShader(int kind, int sfi, int fileIndex, int desiredId, const std::vector<int>* effectIds);
    int GetProgram(const std::vector<int>& shaderIds, const std::vector<int>& effectIds, int desiredId,
                   bool badCombination);

    // Makes the program current with the material's values (compiling and linking first
    // when loading was delayed); appends the generic-attribute bindings to attribs and
    // removes from texAnims the animations of samplers the program does not use. True.
    virtual bool PrepareProgram(int progId, std::vector<SGenericAttrib>* attribs,
                        std::vector<STogglableEffect>& togglables, std::vector<CTexAnimBasic*>* texAnims);
    virtual bool UnPrepareProgram(int progId);
    // One usage less; false for an invalid id.
    virtual bool ReleaseProgram(int progId);
    bool ReleaseShader(int shaderId);
    virtual void DeleteUnusedPrograms();
    virtual void InvalidateProgramParams(int progId);
    virtual bool IsProgramIdValid(int id) const;
    virtual bool IsProgramWorking(int id) const;
    virtual bool IsBadEffectCombination(int id) const;
    virtual const std::vector<int>* GetProgramEffects(int id) const;
    // The program's GL object (0 when none), its usage and kind; for an invalid id 0, 0, -1.
    unsigned GetProgramObject(int id) const;
    int GetProgramUsage(int id) const;
    int GetProgramType(int id) const;
    const std::vector<int>* GetProgramShaders(int id) const;
    bool IsShaderIdValid(int id) const;
    // The shader's source file, or null for an invalid id.
    const char* GetShaderFile(int id) const;
    bool IsShaderLoadPending(int id) const;
    unsigned GetShaderObject(int id) const;
    int GetShaderUsage(int id) const;
    // Sources are read again, shaders recompiled and programs relinked (at their next use
    // with delayed loading).
    virtual void ReloadPrograms();

    // ---- Parameters ------------------------------------------------------------------------

    // The id of desc's name (registering a copy when new); -1 when the name is registered
    // with another semantic, type or size.
    int RegisterParam(const SParamDesc& desc);
    int FindParam(const char* name, int semantic, int type, int size);
    int GetParamId(const char* name);
    const char* GetParamName(int id);
    const SParamDesc* GetParam(int id);
    int GetParamCount() const { return int(m_params.Size()); }
    // Looks the value's location up in program (once); true when the program has it.
    bool GetParamLocation(unsigned program, SProgramParam& param);
    int GetTangentParamId() const { return m_tangentParamId; }

    // ---- Time ------------------------------------------------------------------------------

    // Milliseconds that the 10 ms timer advances, modulo 10,000,000.
    unsigned GetTime() const { return m_time; }
    unsigned GetGameTime() const { return m_gameTime; }
    // Advances the time counter by ms (what the timer does every period).
    void AdvanceTime(unsigned ms);

    // Sources read so far: (file name, text).
    int GetSourceCacheSize() const { return int(m_sourceCache.size()); }
    int GetCombinationCount() const { return int(m_effectCombinations.size()); }

    // The source-file sets and combinations the effect lists declared.
    struct SSourceFiles {
        std::vector<std::string> vertexFiles;
        std::vector<std::string> fragmentFiles;
    };
    struct SEffectCombination {
        std::vector<int> effectIds;  // sorted ascending, repeats kept
        int sourceFilesIndex;
    };
    const std::vector<SSourceFiles>& GetSourceFiles() const { return m_sourceFiles; }
    const std::vector<SEffectCombination>& GetCombinations() const { return m_effectCombinations; }

private:
    struct SShader {
        int sfi = -1;
        int fileIndex = -1;
        std::vector<int>* defines = nullptr;  // owned; null for none
        unsigned object = 0;                  // GL shader object
        int usage = 0;
        int kind = 0;                         // 1 vertex, 2 fragment
        bool loadPending = false;
    };
    struct SProgram {
        std::vector<int> shaderIds;
        unsigned object = 0;                  // GL program object
        int usage = 0;
        int progType = PT_none;
        std::vector<int> effectIds;
        bool linkPending = false;
        const std::vector<STogglableEffect>* lastApplied = nullptr;  // the caller's
    };
    struct SCachedSource {
        std::string fileName;
        std::string text;
    };

    // Effects and descriptions by name: their ids, or -1 when absent.
    int FindEffectPosition(const char* name) const;
    int FindParamPosition(const char* name) const;
    SEffect* EffectById(int id);

    // Effect list blocks.
    int ReadEffectGroup(LoadStream* s);
    int ReadEffectSectionParams(LoadStream* s, std::vector<SProgramParam>& values, SKeptEffectSection* kept);
    // Turns names into sorted, unique ids, skipping unregistered ones; the first name skipped,
    // or null when every name was taken.
    const std::string* AppendEffectIds(const std::vector<std::string>& names, std::vector<int>& ids);

    // Shaders and programs.
    const std::string* GetSource(const std::string& fileName);
    const std::string* GetShaderFileName(const SShader& shader) const;
    // GL objects, inside the main window's context.
    void CompileShader(SShader& shader, const std::string& prologue, const std::string& source);
    void LinkProgram(SProgram& program);
    void DeleteShaderObject(SShader& shader);
    void DeleteProgramObject(SProgram& program);
    void FreeShader(SShader* shader);
    void FreeProgram(SProgram* program);
    static size_t ShaderKeyOf(const SShader& shader);
    // Whether slot id of this class's own programs holds one (IsProgramIdValid may be another
    // build's).
    bool HoldsProgram(int id) const;
    int StoreShader(SShader* shader, int desiredId);
    int StoreProgram(SProgram* program, int desiredId);
    std::string BuildPrologue(const std::vector<int>* effectIds);

    static void OnTimer(int id, unsigned periods, void* userData);

    nuk::CArrayPtr<SShader> m_shaders;
    nuk::CArrayPtr<SProgram> m_programs;
    // The live shaders and programs by what GetShader and GetProgram find them by.
    CSlotIndex m_shaderIndex;
    CSlotIndex m_programIndex;
    bool m_vertexUsable = false;
    bool m_fragmentUsable = false;
    bool m_glslUsable = false;
    bool m_atiElementArray = false;           // GL_ATI_element_array: prologue and samplers
    CTexAnimManager* m_texAnimManager = nullptr;  // not owned
    // Effects and parameter descriptions by id, the order of registration, each found by its
    // name in one look: registering one moves none of the others.
    nuk::CVector<SEffect> m_effects;
    std::unordered_map<std::string, int> m_effectIds;
    bool m_delayedLoading = true;
    nuk::CVector<SParamDesc> m_params;
    std::unordered_map<std::string, int> m_paramIds;
    // Per parameter id, the suggested value BuildTogglables gives the effects: working storage,
    // all "none" between calls.
    std::vector<int> m_suggestedValueOf;
    int m_timerId = -1;
    unsigned m_time = 0;
    unsigned m_gameTime = 0;
    std::string m_defaultDirectory = "shaders/configs/";
    std::string m_defaultListName = "configs";
    std::string m_listExtension = ".list";
    std::vector<SSourceFiles> m_sourceFiles;
    std::vector<SEffectCombination> m_effectCombinations;
    std::vector<SCachedSource> m_sourceCache;
    int m_tangentParamId = -1;
};
