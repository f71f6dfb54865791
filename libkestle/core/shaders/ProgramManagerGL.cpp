// The program manager's GL side: capabilities, compiling, linking, making programs current
// and sending parameter values. GLSL goes through the ARB shader-object entry points of the
// extension record; none of them is called unless the capabilities say it was found.

#include <algorithm>
#include <cstring>
#include <string>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/MainWndContext.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/stats/ProfileScope.h"

namespace {

// The manager whose program is being made current: it names the values that report.
CProgramManager* g_applyingManager = nullptr;

// The info log of a shader or program object.
std::string InfoLog(GLhandleARB object) {
    // The reported length counts the terminating null, while the written count does not: a log of
    // 11 characters reports 12, gets a 13-byte buffer and is cut back to 11 below. The extra byte
    // keeps the buffer non-empty when the length is 0.
    GLint length = 0;
    kgl::glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    KGL_CHECK();
    std::string log(size_t(std::max(length, 0)) + 1, '\0');
    GLsizei written = 0;
    kgl::glGetInfoLogARB(object, GLsizei(log.size()), &written, log.data());
    KGL_CHECK();
    log.resize(size_t(std::clamp<GLsizei>(written, 0, GLsizei(log.size()))));
    return log;
}

}  // namespace

// Only sets flags and touches no GL object. CompileShader tests the flag of its own kind,
// LinkProgram and GetParamLocation test the combined one, each at the time of the call, so a
// change affects later calls and leaves objects already made as they are.
void CProgramManager::SetCaps(const CGLExtensions* ext, bool allowVertex, bool allowFragment) {
    // The shader-object entry points come with GL_ARB_shader_objects: without it neither
    // kind of shader can be made, whatever else the driver offers.
    const bool objects = ext != nullptr && ext->IsEnabled(gle_GL_ARB_shader_objects);
    // A null ext makes objects false, which ends both conditions before ext is dereferenced.
    m_vertexUsable = allowVertex && objects && ext->IsEnabled(gle_GL_ARB_vertex_shader);
    m_fragmentUsable = allowFragment && objects && ext->IsEnabled(gle_GL_ARB_fragment_shader);
    m_glslUsable = m_vertexUsable && m_fragmentUsable;
    // Does not depend on the two allow flags. PrepareProgram hands it to Apply, where it makes
    // sampler units be sent without first asking GL for the current one.
    m_atiElementArray = ext != nullptr && ext->IsEnabled(gle_GL_ATI_element_array);
}

// On success stores a new object in shader without deleting an earlier one, so a caller that
// recompiles has to drop the old object first. Unlike LinkProgram it opens no context itself: one
// must be current already. When the kind is not usable or GL gives no object, shader.object is
// left as it was.
void CProgramManager::CompileShader(SShader& shader, const std::string& prologue, const std::string& source) {
    // Reads as: kind 1 needs the vertex flag, kind 2 the fragment flag, and another kind is never
    // usable.
    const bool usable = shader.kind == 1 ? m_vertexUsable : shader.kind == 2 && m_fragmentUsable;
    if (!usable) return;
    const GLhandleARB object =
        kgl::glCreateShaderObjectARB(shader.kind == 1 ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
    KGL_CHECK();
    if (object == 0) return;
    // The prologue comes first so that whatever it declares is in force for the whole source. The
    // null length array below makes GL read each string up to its terminating null.
    const GLcharARB* strings[2] = {prologue.c_str(), source.c_str()};
    kgl::glShaderSourceARB(object, 2, strings, nullptr);
    KGL_CHECK();
    kgl::glCompileShaderARB(object);
    KGL_CHECK();
    GLint compiled = 0;
    kgl::glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    KGL_CHECK();
    if (!compiled) {
        const std::string log = InfoLog(object);
        if (shader.kind == 1)
            NUK_ASSERT_RLS("vs compile error:\n%s\n", log.c_str());
        else
            NUK_ASSERT_RLS("fs compile error:\n%s\n", log.c_str());
    }
    // A shader that failed keeps its object: the program's link then reports it.
    shader.object = object;
}

// Builds the program in a local handle and stores it only at the end, so after a failed link
// program.object is 0, which PrepareProgram accepts as a program with nothing to make current. The
// shaders have to be compiled before this call, as a shader without an object is not attached.
void CProgramManager::LinkProgram(SProgram& program) {
    if (!m_glslUsable) return;
    CMainWndContext context;
    GLhandleARB object = kgl::glCreateProgramObjectARB();
    KGL_CHECK();
    if (object == 0) return;
    for (int shaderId : program.shaderIds) {
        const SShader* shader = IsShaderIdValid(shaderId) ? m_shaders[unsigned(shaderId)] : nullptr;
        if (shader == nullptr || shader->object == 0) continue;
        kgl::glAttachObjectARB(object, shader->object);
        KGL_CHECK();
    }
    kgl::glLinkProgramARB(object);
    KGL_CHECK();
    GLint linked = 0;
    kgl::glGetObjectParameterivARB(object, GL_OBJECT_LINK_STATUS_ARB, &linked);
    KGL_CHECK();
    if (!linked) {
        // The log has to be read before the object is deleted. Deleting the program detaches its
        // shaders but does not delete them, so other programs can go on sharing them.
        NUK_ASSERT_RLS("program link error:\n%s\n", InfoLog(object).c_str());
        kgl::glDeleteObjectARB(object);
        KGL_CHECK();
        object = 0;
    }
    program.object = object;
}

// Resetting the handle makes a second call harmless. GL merely marks a shader that is still
// attached to a program and frees it once detached, so programs already linked with it keep
// working.
void CProgramManager::DeleteShaderObject(SShader& shader) {
    if (shader.object != 0 && kgl::glDeleteObjectARB != nullptr) {
        CMainWndContext context;
        kgl::glDeleteObjectARB(shader.object);
        KGL_CHECK();
    }
    shader.object = 0;
}

// If the program is current, GL delays the real deletion until another one is made current; the
// handle here is 0 at once in either case.
void CProgramManager::DeleteProgramObject(SProgram& program) {
    if (program.object != 0 && kgl::glDeleteObjectARB != nullptr) {
        CMainWndContext context;
        kgl::glDeleteObjectARB(program.object);
        KGL_CHECK();
    }
    program.object = 0;
}

// Runs in a fixed order: compile pending shaders, link, make current, send values, validate. The
// program keeps the address of togglables, not a copy, as the base for the next call's comparison,
// so that vector must stay alive and in place while the program can be prepared again.
bool CProgramManager::PrepareProgram(int progId, std::vector<SGenericAttrib>* attribs,
                                     std::vector<STogglableEffect>& togglables, std::vector<CTexAnimBasic*>* texAnims) {
    KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram");
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    if (m_programs[unsigned(progId)]->shaderIds.empty()) {
        NUK_ASSERT_RLS("shaderIds->size()");
        return false;
    }

    if (m_delayedLoading && m_programs[unsigned(progId)]->linkPending) {
        KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_delayedLoad");
        // A copy, so the loop and the GetProgram call below do not depend on the program record
        // staying unchanged while shaders are loaded.
        const std::vector<int> shaderIds = m_programs[unsigned(progId)]->shaderIds;
        for (int shaderId : shaderIds) {
            const SShader* shader = IsShaderIdValid(shaderId) ? m_shaders[unsigned(shaderId)] : nullptr;
            // Shaders are shared, so one may already have been compiled for another program; only
            // those still pending are loaded.
            if (shader == nullptr || !shader->loadPending) continue;
            // Copied before LoadShader gets the same shader id, so the argument does not point
            // into the record being loaded. No defines become an empty list.
            const std::vector<int> defines = shader->defines != nullptr ? *shader->defines : std::vector<int>();
            LoadShader(shader->kind, shader->sfi, shader->fileIndex, shaderId, &defines);
        }
        const std::vector<int> effectIds = m_programs[unsigned(progId)]->effectIds;
        const bool bad = m_programs[unsigned(progId)]->progType == PT_badEffectCombination;
        GetProgram(shaderIds, effectIds, progId, bad);
    }

    KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_GLSL");
    // Fetched afresh, since the GetProgram call above was given this same id and may have put
    // another record in the slot.
    SProgram* program = IsProgramIdValid(progId) ? m_programs[unsigned(progId)] : nullptr;
    if (program == nullptr || program->progType != PT_GLSL) {
        NUK_ASSERT_RLS("programs[progId].progType == PT_GLSL");
        return false;
    }
    // Without a GL object, for instance after a failed link, nothing is made current and no value
    // is sent, yet the call succeeds and remembers the list.
    if (program->object == 0) {
        program->lastApplied = &togglables;
        return true;
    }

    {
        KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_GLSL_UPO");
        kgl::glUseProgramObjectARB(program->object);
        KGL_CHECK();
    }

    // IsUpToDate takes parameter names for its warning from this global. The outer value is put
    // back after the loop, so a return added in between would leave the wrong manager set.
    CProgramManager* const outerManager = g_applyingManager;
    g_applyingManager = this;
    const std::vector<STogglableEffect>* last = program->lastApplied;
    // Numbers the samplers across all enabled effects, counting only those the program uses and
    // that have a texture. With samplers a, b and c where the program lacks b, a gets unit 0 and c
    // gets unit 1, and b's animation leaves texAnims.
    int textureUnit = -1;
    bool sent = false;
    for (STogglableEffect& togglable : togglables) {
        if (!togglable.enabled) continue;
        const STogglableEffect* previous = nullptr;
        if (last != nullptr) {
            // The binary search needs the earlier list sorted by effect id, as BuildTogglables
            // delivers it.
            const auto found = std::lower_bound(
                last->begin(), last->end(), togglable.effId,
                [](const STogglableEffect& t, int effId) { return t.effId < effId; });
            // Values are compared position by position, so the parameter counts must agree.
            // Otherwise previous stays null and Apply has nothing to compare with, which makes it
            // send the effect's values in full.
            if (found != last->end() && found->effId == togglable.effId &&
                found->params.Size() == togglable.params.Size())
                previous = &*found;
            else
                NUK_ASSERT_RLS("cp && cp->params.Size() == togglables[t].params.Size()");
        }
        for (unsigned p = 0; p < togglable.params.Size(); ++p) {
            SProgramParam& param = togglable.params[p];
            if (!GetParamLocation(program->object, param)) {
                // A sampler the program does not use takes no texture unit.
                if (param.IsSampler() && param.texAnim != nullptr && texAnims != nullptr) {
                    const auto it = std::find(texAnims->begin(), texAnims->end(), param.texAnim);
                    if (it != texAnims->end()) texAnims->erase(it);
                }
                continue;
            }
            if (param.IsSampler()) {
                if (param.texAnim == nullptr) {
                    NUK_ASSERT_RLS("*(int *)programParam.GetData() > MAX_TEXTURE_COUNT");
                    continue;  // an unresolved index names no texture
                }
                ++textureUnit;
            }
            const SProgramParam* lastParam = previous != nullptr ? &previous->params[p] : nullptr;
            // The same position holding another parameter would compare unrelated values; with
            // null the value is sent.
            if (lastParam != nullptr && lastParam->id != param.id) {
                NUK_ASSERT_RLS("cp == NULL || cp->params[p].id == togglables[t].params[p].id");
                lastParam = nullptr;
            }
            // Force is true, so unchanged values also get as far as the comparison with lastParam.
            // This matters because another material may have left its own values in the same
            // program.
            param.Apply(program->object, m_time, m_gameTime, &sent, attribs, true, textureUnit, m_atiElementArray,
                        lastParam);
        }
    }

    g_applyingManager = outerManager;

    // Validation comes after all values because GL judges the program against the current state,
    // including the units its samplers were given. A failure is only reported.
    if (sent) {
        KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_GLSL_validate");
        kgl::glValidateProgramARB(program->object);
        KGL_CHECK();
        GLint valid = 0;
        kgl::glGetObjectParameterivARB(program->object, GL_OBJECT_VALIDATE_STATUS_ARB, &valid);
        KGL_CHECK();
        if (!valid) NUK_ASSERT_RLS("program validate error: %s\n", InfoLog(program->object).c_str());
    }
    // Replaced only now, as the loop above still compares with the former list. When the same list
    // comes again, plain values are compared with themselves, so only their changed flag gets them
    // sent.
    program->lastApplied = &togglables;
    return true;
}

// Goes back to fixed-function rendering. lastApplied stays, which is right because uniform values
// belong to the program object and survive while it is not current.
bool CProgramManager::UnPrepareProgram(int progId) {
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    if (m_programs[unsigned(progId)]->progType == PT_GLSL) {
        kgl::glUseProgramObjectARB(0);
        KGL_CHECK();
    }
    return true;
}

bool CProgramManager::GetParamLocation(unsigned program, SProgramParam& param) {
    // The location has three states: -1 not looked up yet, -2 looked up and absent, 0 or more
    // found. GL answers -1 for an absent name, stored as -2 so that it is not asked again. The
    // result is kept for one program: using the value with another needs the location set back to
    // -1.
    if (param.location == -1) {
        const char* name = param.id >= 0 && param.id < GetParamCount() ? GetParamName(param.id) : nullptr;
        GLint location = -1;
        if (name != nullptr && m_glslUsable) {
            location = IsVertexAttribSemantic(param.semantic) ? kgl::glGetAttribLocationARB(program, name)
                                                              : kgl::glGetUniformLocationARB(program, name);
            KGL_CHECK();
        }
        param.location = location >= 0 ? location : -2;
    }
    return param.location != -2;
}

// =========================================================================================
// Sending values
// =========================================================================================

bool SProgramParam::Apply(unsigned program, unsigned time, unsigned gameTime, bool* sent,
                          std::vector<SGenericAttrib>* attribs, bool force, int textureUnit, bool alwaysSendSamplers,
                          const SProgramParam* lastApplied) {
    // The result is the flag as it stood on entry, not whether anything was sent.
    const bool wasChanged = changed;
    switch (semantic) {
    case SProgramEnums::PPS_time:
    case SProgramEnums::PPS_gameTime: {
        // The counter moves on between calls, so time values are sent without looking at force,
        // changed or lastApplied. With a period the value is a fraction from 0 up to 1: counter
        // 12500 and period 2000 leave 500, giving 0.25. Without one the raw milliseconds are sent.
        const unsigned counter = semantic == SProgramEnums::PPS_time ? time : gameTime;
        unsigned period = 0;
        if (data != nullptr && byteSize >= 4) std::memcpy(&period, data, 4);
        const float value = period == 0 ? float(counter) : float(counter % period) / float(period);
        kgl::glUniform1fARB(location, value);
        KGL_CHECK();
        changed = false;
        *sent = true;
        break;
    }
    case SProgramEnums::PPS_color:
    case SProgramEnums::PPS_value: {
        if (!force && !changed) break;
        *sent = true;
        int genericType = SProgramEnums::GT_none;
        int components = 0;
        GetParamTypeLayout(type, &genericType, &components);
        // Every component takes 4 bytes: 3 components and size 2 need 24. A negative size counts
        // as 0. The check below keeps GL from reading past the stored data, and samplers have to
        // pass it too.
        const unsigned bytes = 4u * unsigned(components) * unsigned(std::max(size, 0));
        if (data == nullptr || bytes == 0 || bytes > byteSize) {
            changed = false;  // nothing that could be sent
            break;
        }
        if (IsSampler()) {
            if (size != 1) NUK_ASSERT_RLS("array of samplers is not supported!\n");
            // PrepareProgram raises the unit before each sampler, so the first gets 0; a negative
            // one means that none was assigned.
            if (textureUnit < 0) {
                NUK_ASSERT_RLS("texIndex >= 0");
                changed = false;
                break;
            }
            // The unit depends on which samplers come before this one and not on the stored data,
            // so IsUpToDate asks GL for the current unit instead of comparing with lastApplied.
            if (!alwaysSendSamplers && !changed && lastApplied != nullptr &&
                IsUpToDate(program, SProgramEnums::GT_none, textureUnit, lastApplied)) {
                changed = false;
                break;
            }
            // A sampler uniform holds the number of a texture unit, so the unit is sent and the
            // parameter's own data is not.
            kgl::glUniform1ivARB(location, 1, &textureUnit);
            KGL_CHECK();
            changed = false;
            break;
        }
        // Skips the upload when the program was last given the same bytes. A value marked changed
        // is sent even if its bytes are equal, since lastApplied may be this very parameter.
        if (!changed && lastApplied != nullptr && lastApplied->data != nullptr && lastApplied->byteSize >= bytes &&
            std::memcmp(lastApplied->data, data, bytes) == 0) {
            changed = false;
            break;
        }
        const GLfloat* floats = static_cast<const GLfloat*>(data);
        const GLint* ints = static_cast<const GLint*>(data);
        switch (type) {
        case SProgramEnums::PPT_float: kgl::glUniform1fvARB(location, size, floats); break;
        case SProgramEnums::PPT_floatVec2: kgl::glUniform2fvARB(location, size, floats); break;
        case SProgramEnums::PPT_floatVec3: kgl::glUniform3fvARB(location, size, floats); break;
        case SProgramEnums::PPT_floatVec4: kgl::glUniform4fvARB(location, size, floats); break;
        case SProgramEnums::PPT_int:
        case SProgramEnums::PPT_bool: kgl::glUniform1ivARB(location, size, ints); break;
        case SProgramEnums::PPT_intVec2:
        case SProgramEnums::PPT_boolVec2: kgl::glUniform2ivARB(location, size, ints); break;
        case SProgramEnums::PPT_intVec3:
        case SProgramEnums::PPT_boolVec3: kgl::glUniform3ivARB(location, size, ints); break;
        case SProgramEnums::PPT_intVec4:
        case SProgramEnums::PPT_boolVec4: kgl::glUniform4ivARB(location, size, ints); break;
        // GL_FALSE means no transposing: the floats must already be stored column by column.
        case SProgramEnums::PPT_floatMat2: kgl::glUniformMatrix2fvARB(location, size, GL_FALSE, floats); break;
        case SProgramEnums::PPT_floatMat3: kgl::glUniformMatrix3fvARB(location, size, GL_FALSE, floats); break;
        case SProgramEnums::PPT_floatMat4: kgl::glUniformMatrix4fvARB(location, size, GL_FALSE, floats); break;
        default: NUK_ASSERT_RLS("invalid prog param type!\n"); break;
        }
        KGL_CHECK();
        changed = false;
        break;
    }
    // No uniform or attribute binding is made for this semantic, and the changed flag stays as it
    // was.
    case SProgramEnums::PPS_glColor:
        break;
    case SProgramEnums::PPS_vertexAttribTangent:
    case SProgramEnums::PPS_vertexAttribBinormal:
    case SProgramEnums::PPS_vertexAttribGeneric:
        // With force on, as PrepareProgram passes it, the binding is appended on every call,
        // because the list belongs to the caller and may start empty. Bindings do not set sent, so
        // alone they cause no validation.
        if (!force && !changed) break;
        changed = false;
        if (attribs != nullptr) {
            // The mesh enables and feeds the attribute arrays from these bindings.
            SGenericAttrib binding;
            binding.paramId = id;
            binding.kind = GAK_generic;
            binding.size = size;
            binding.location = location;
            attribs->push_back(binding);
        }
        break;
    default:
        NUK_ASSERT_RLS("unknown program local param type!\n");
        break;
    }
    return wasChanged;
}

// The meaning of value depends on genericType: for GT_none it is the wanted texture unit, checked
// against GL; for the numeric types it is the number of components per element, used to compare
// stored bytes.
bool SProgramParam::IsUpToDate(unsigned program, int genericType, int value, const SProgramParam* lastApplied) const {
    if (lastApplied == nullptr) {
        NUK_ASSERT_RLS("currParam");
        return false;
    }
    switch (genericType) {
    case SProgramEnums::GT_none: {
        // Starts at -1, which no valid unit equals, so a query that writes nothing counts as out
        // of date.
        GLint current = -1;
        kgl::glGetUniformivARB(program, location, &current);
        KGL_CHECK();
        if (current == value) return true;
        // The parameter knows only its id. Outside PrepareProgram there may be no applying
        // manager, and the warning then shows an empty name.
        const char* name = g_applyingManager != nullptr && id >= 0 && id < g_applyingManager->GetParamCount()
                               ? g_applyingManager->GetParamName(id)
                               : nullptr;
        CConsole::Printf(ShaderConsole(), MT_WARNING, 1, "param change:%s curr:%i req:%i\n", name ? name : "",
                         int(current), value);
        return false;
    }
    case SProgramEnums::GT_float:
    case SProgramEnums::GT_int:
    case SProgramEnums::GT_bool: {
        // Size 2 with 4 components compares 32 bytes. Negative counts become 0, and zero bytes
        // count as equal as long as both sides have data.
        const unsigned bytes = unsigned(std::max(size, 0)) * unsigned(std::max(value, 0)) * 4u;
        if (data == nullptr || lastApplied->data == nullptr || bytes > byteSize || bytes > lastApplied->byteSize)
            return false;
        return std::memcmp(data, lastApplied->data, bytes) == 0;
    }
    default:
        NUK_ASSERT_RLS("invalid generic type\n");
        return false;
    }
}
