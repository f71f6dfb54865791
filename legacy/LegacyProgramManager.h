#pragma once
// CLegacyProgramManager: the older build's program manager. It keeps the effects and the
// parameter descriptions in the engine's registry (CProgramManager), and adds what the older
// build does its own way:
//
// - four shader kinds: assembly vertex and fragment programs (GL_ARB_vertex_program,
//   GL_ARB_fragment_program) beside GLSL vertex and fragment shaders; an assembly program's
//   local parameters are named by a description file beside it (its name + ".desc");
// - the older effect list ("share/configs/shaders/configs_" + name + ".list" and the lists it
//   names), whose EFFECT_COMBINATION blocks tie a set of effects to a list of shader files;
// - a binary decision tree that maps exactly one set of effect ids to the program built for
//   it; a set never combined gets a program of the bad-combination kind.
//
// Shader and program ids are slots of the manager's own arrays. Loading shader files and
// making GL objects wait, with delayed loading on, until a material first asks for the program.

#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "NUK/Str.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/SlotIndex.h"

class CLegacyProgramManager : public CProgramManager {
public:
    // Shader kinds.
    enum { SK_vertexProgram = 1, SK_fragmentProgram = 2, SK_vertexShader = 3, SK_fragmentShader = 4 };
    // Program kind of assembly programs (beside PT_none, PT_GLSL and PT_badEffectCombination).
    enum { PT_asm = 2 };

    // One entry of a description file: parameter name and program local index.
    struct SLocation {
        nuk::CStr name;
        int index = 0;
    };
    struct SShader {
        nuk::CStr name;                          // the file name as given
        unsigned object = 0;                     // program name or GLSL shader object; 0 none
        int usage = 0;
        int kind = 0;                            // SK_*
        std::vector<SLocation>* locations = nullptr;  // assembly programs only; owned
        bool loadPending = false;
        bool refused = false;                    // the driver refused its text
    };
    struct SProgram {
        std::vector<int> shaderIds;
        unsigned object = 0;                     // GLSL program object; 0 for assembly
        int usage = 0;
        int kind = PT_none;
        std::vector<int> effectIds;
        bool linkPending = false;
    };
    // A node of the effect-combination tree: a leaf holds a program id, any other node the
    // effect id it tests (absent child: the effect is not in the set).
    struct SEffectCombinationNode {
        int value = -1;
        SEffectCombinationNode* absent = nullptr;   // owned
        SEffectCombinationNode* present = nullptr;  // owned
        bool IsLeaf() const { return absent == nullptr && present == nullptr; }
        // Releases the programs of the leaves below node and frees the nodes under it.
        static void Release(SEffectCombinationNode* node, CLegacyProgramManager& manager);
    };

    // Empty slots of a record array, lowest first.
    using SEmptySlots = std::priority_queue<int, std::vector<int>, std::greater<int>>;

    CLegacyProgramManager();
    // Releases the tree, frees unused programs, reports what is still registered ("program:
    // %i still registered!\n" with its shaders, "some programs are still used!\n").
    ~CLegacyProgramManager() override;

    // ---- Capabilities ------------------------------------------------------------------------

    // The desktop's form: the shader switches as given, the program switches from the
    // configuration ("vert_progs", "fragm_progs", default true) under "system/use_shaders".
    void SetCaps(const CGLExtensions* ext, bool allowVertexShaders, bool allowFragmentShaders) override;
    void SetCaps(const CGLExtensions* ext, bool allowVertexPrograms, bool allowFragmentPrograms,
                 bool allowVertexShaders, bool allowFragmentShaders);
    bool AreVertexProgramsUsable() const { return m_vertexProgramsUsable; }
    bool AreFragmentProgramsUsable() const { return m_fragmentProgramsUsable; }

    // ---- Effect lists ------------------------------------------------------------------------

    // Reads directory (null: the stored prefix) + name + ".list" and every list it names. -1
    // when name is the set already loaded or the file cannot be opened.
    int Load(const char* directory, const char* name) override;
    int LoadConfig(const char* fileName) override;
    const std::string& GetListPrefix() const { return m_listPrefix; }

    // Registers the effect (a name already registered keeps its first entry); its values get
    // their parameter ids. The effect's id.
    int RegisterEffect(const char* name, std::vector<SParamDesc>& values);
    // The parameter id of desc, registering it when new: vertex attributes are floats of size
    // 1 here ("type must be float\n", "size must be 1\n" and corrected). -1 when the name is
    // registered with other settings.
    int RegisterLegacyParam(SParamDesc& desc);
    // Registers a value that has no id yet ("pp->id == -1" when it has one) as
    // RegisterLegacyParam does and stores the id in it. Whether it got one.
    bool RegisterParamValue(SParamDesc& value);
    bool CombineEffects(const std::vector<std::string>& effectNames, const std::vector<int>& shaderIds);
    // The program id the set had before (replaced by programId), or -1. Consumes effectIds.
    int EffectCombinationTreeInsert(SEffectCombinationNode* node, const std::vector<unsigned char>& present,
                                    std::vector<int>& effectIds, int programId);
    // The program of exactly this set, or -1. Consumes effectIds.
    int EffectCombinationTreeFind(const SEffectCombinationNode* node, const std::vector<unsigned char>& present,
                                  std::vector<int>& effectIds);
    // The program of the set (a new bad-combination program when it was never combined), or
    // -1 when nothing was ever combined.
    int RegisterEffectCombination(const std::vector<int>& effectIds);
    // The program of the registered combination of the set, or after "could not find effect
    // combination" one of the bad-combination kind.
    int FindCombinationProgram(const std::vector<int>& enabledIds) override;
    const SEffectCombinationNode* GetCombinationRoot() const { return m_root; }

    // ---- Shaders and programs ----------------------------------------------------------------

    // 0, or -1 after a report.
    int LoadShaderDesc(const char* fileName, std::vector<SLocation>& locations);
    int LoadShader(int kind, const char* fileName, int desiredId);
    int GetShader(int kind, const char* fileName);
    int GetProgram(const std::vector<int>& shaderIds, const std::vector<int>& effectIds, int desiredId,
                   bool badCombination);
    // The local index of name in the program's assembly shaders, target set to the GL target
    // of the shader that holds it; -1 after a report.
    int GetParamLocation(int programId, const char* name, unsigned* target);
    bool PrepareProgram(int progId, std::vector<SGenericAttrib>* attribs, std::vector<STogglableEffect>& togglables,
                        std::vector<CTexAnimBasic*>* texAnims) override;
    bool UnPrepareProgram(int progId) override;
    // Sends value as local parameter index of target. True.
    bool SetAsmLocalParam(SProgramParam& value, unsigned time, unsigned gameTime, int index, unsigned target);

    bool ReleaseProgram(int progId) override;
    bool ReleaseLegacyShader(int shaderId);
    void DeleteUnusedPrograms() override;
    void InvalidateProgramParams(int) override {}
    void ReloadPrograms() override {}
    bool IsProgramIdValid(int id) const override;
    bool IsProgramWorking(int id) const override;
    bool IsBadEffectCombination(int id) const override;
    const std::vector<int>* GetProgramEffects(int id) const override;
    const SProgram* GetLegacyProgram(int id) const;
    const SShader* GetLegacyShader(int id) const;
    int GetLegacyProgramCount() const;
    int GetLegacyShaderCount() const;

private:
    // The effects of a set (registered ids) marked in the manager's marks while it lives, for
    // the walks of the combination tree: marking costs the set, not the effects registered.
    class CMarkedEffects {
    public:
        CMarkedEffects(CLegacyProgramManager& manager, const std::vector<int>& ids);
        ~CMarkedEffects();
        CMarkedEffects(const CMarkedEffects&) = delete;
        CMarkedEffects& operator=(const CMarkedEffects&) = delete;
        const std::vector<unsigned char>& Marks() const { return m_marks; }

    private:
        std::vector<unsigned char>& m_marks;
        const std::vector<int> m_ids;
    };

    // Effect list blocks.
    int ReadEffectCombination(LoadStream* s);

    // GL side (LegacyAsmPrograms.cpp).
    void MakeShaderObject(SShader& shader, const std::string& text);
    void LinkGLSLProgram(SProgram& program);
    void DeleteShaderObject(SShader& shader);
    void DeleteProgramObject(SProgram& program);
    bool PrepareAsmProgram(SProgram& program, std::vector<STogglableEffect>& togglables, int progId);

    int StoreShader(SShader* shader, int desiredId);
    int StoreProgram(SProgram* program, int desiredId);
    void FreeShader(SShader* shader);
    void FreeProgram(SProgram* program);
    bool IsLegacyShaderValid(int id) const;

    std::vector<SShader*> m_legacyShaders;     // null slots are free
    std::vector<SProgram*> m_legacyPrograms;
    SEmptySlots m_emptyShaderSlots;            // every null slot of each array
    SEmptySlots m_emptyProgramSlots;
    // The live shaders by name (case aside) and programs by shaders and effects.
    CSlotIndex m_legacyShaderIndex;
    CSlotIndex m_legacyProgramIndex;
    SEffectCombinationNode* m_root = nullptr;  // owned
    std::vector<unsigned char> m_effectMarks;  // by effect id; all clear but inside CMarkedEffects
    bool m_vertexProgramsUsable = false;
    bool m_fragmentProgramsUsable = false;
    bool m_vertexShadersUsable = false;
    bool m_fragmentShadersUsable = false;
    bool m_glslUsableHere = false;
    std::string m_listName;
    std::string m_listPrefix = "share/configs/shaders/configs_";
};
