// The older program manager's GL side: capabilities, description files, loading assembly
// programs and GLSL shaders, binding assembly programs and sending their local parameters.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "legacy/LegacyProgramManager.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/AppAccess.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/core/render/GLCheck.h"
#include "libkestle/core/render/MainWndContext.h"
#include "libkestle/core/render/gl_extensions.h"
#include "libkestle/core/shaders/ShaderStreams.h"
#include "libkestle/core/stats/ProfileScope.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/Loader.h"

namespace {

// A shader file larger than this is taken for a broken file rather than read whole.
constexpr long kMaxShaderBytes = 16 * 1024 * 1024;

// Description file keywords (names mode).
const char* const kDescWords[3] = {"PARAMETERS_BEGIN", "PARAMETER", "END_OF_PARAMETERS"};
const int kDescIds[3] = {1, 2, 3};
enum { kd_parametersBegin = 1, kd_parameter, kd_endOfParameters };

// The whole text of a file; false after "Can't open file" or "Can't read from file".
bool ReadShaderText(const char* fileName, std::string& text) {
    nuk::CVirtualFileSystem* vfs = g_vfs;
    const int fd = vfs != nullptr ? OpenInputFile(vfs, fileName) : -1;
    if (fd < 0) {
        NUK_ASSERT_RLS("Can't open file: \"%s\"\n", fileName);
        return false;
    }
    const long length = vfs->Length(fd);
    // The count stays 0 for an empty file, a failed length or a size above the limit, so those
    // cases end in the same "Can't read" failure as a failed read.
    int read = 0;
    if (length > 0 && length <= kMaxShaderBytes) {
        text.assign(size_t(length), '\0');
        read = vfs->Read(fd, text.data(), unsigned(length));
    }
    // Closed before the result is checked, so the failure return doesn't leave the descriptor
    // open.
    vfs->Close(fd);
    if (read < 1) {
        NUK_ASSERT_RLS("Can't read from file: \"%s\"\n", fileName);
        return false;
    }
    // A read may deliver fewer bytes than Length gave; the zero-filled rest is cut off here.
    text.resize(size_t(read));
    // A zero byte ends the text.
    text.resize(std::strlen(text.c_str()));
    return true;
}

// Splits the shader kinds into two families: assembly ones need a description file and the ARB
// program calls, the others go through GLSL shader objects. An unknown kind counts as not
// assembly.
bool IsAssemblyKind(int kind) {
    return kind == CLegacyProgramManager::SK_vertexProgram || kind == CLegacyProgramManager::SK_fragmentProgram;
}

}  // namespace

// =========================================================================================
// Capabilities
// =========================================================================================

void CLegacyProgramManager::SetCaps(const CGLExtensions* ext, bool allowVertexShaders, bool allowFragmentShaders) {
    // Switching off system/use_shaders turns off only the assembly programs here; the two GLSL
    // flags pass through as given.
    const bool useShaders = AppConfigBool("system/use_shaders", true);
    SetCaps(ext, useShaders && AppConfigBool("vert_progs", true), useShaders && AppConfigBool("fragm_progs", true),
            allowVertexShaders, allowFragmentShaders);
}

void CLegacyProgramManager::SetCaps(const CGLExtensions* ext, bool allowVertexPrograms, bool allowFragmentPrograms,
                                    bool allowVertexShaders, bool allowFragmentShaders) {
    const auto has = [ext](int flag) { return ext != nullptr && ext->IsEnabled(flag); };
    m_vertexProgramsUsable = allowVertexPrograms && has(gle_GL_ARB_vertex_program);
    m_fragmentProgramsUsable = allowFragmentPrograms && has(gle_GL_ARB_fragment_program);
    const bool objects = has(gle_GL_ARB_shader_objects);
    m_vertexShadersUsable = allowVertexShaders && objects && has(gle_GL_ARB_vertex_shader);
    m_fragmentShadersUsable = allowFragmentShaders && objects && has(gle_GL_ARB_fragment_shader);
    // GLSL needs both stages: with vertex shaders usable but fragment shaders not, LinkGLSLProgram
    // builds nothing.
    m_glslUsableHere = m_vertexShadersUsable && m_fragmentShadersUsable;
}

// =========================================================================================
// Loading
// =========================================================================================

int CLegacyProgramManager::LoadShaderDesc(const char* fileName, std::vector<SLocation>& locations) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(nullptr, fileName));
    if (!s) {
        NUK_ASSERT_RLS("can't open %s\n", fileName);
        return -1;
    }
    int useCounts[3] = {};
    s->SetKeywords(kDescWords, kDescIds, useCounts, 3);
    if (s->GetKey() != kd_parametersBegin) {
        NUK_ASSERT_RLS("invalid key!\n");
        return -1;
    }
    // Each round reads one PARAMETER with its name and index, until END_OF_PARAMETERS. Entries go
    // straight into the caller's list, so after a failure it may hold those read before the error;
    // LoadShader throws the list away then.
    for (;;) {
        const int key = s->GetKey();
        if (key == kd_endOfParameters) return 0;
        if (key != kd_parameter) {
            NUK_ASSERT_RLS("invalid key!\n");
            return -1;
        }
        const char* name = s->GetString();
        bool atEnd = false;
        SLocation location;
        if (name != nullptr) location.name = name;
        location.index = s->GetInt(nullptr, &atEnd);
        if (name == nullptr || atEnd) {
            // Cut short: the entry is incomplete and nothing follows it.
            ReportTruncated(s.get(), "PARAMETERS_BEGIN");
            return -1;
        }
        locations.push_back(location);
    }
}

int CLegacyProgramManager::LoadShader(int kind, const char* fileName, int desiredId) {
    // A delayed load only records name and kind and reads neither file. A caller that asks for a
    // particular id (desiredId other than -1) gets the files read at once, even in delayed mode.
    const bool pending = IsDelayedLoading() && desiredId == -1;
    std::string text;
    std::vector<SLocation>* locations = nullptr;
    if (!pending) {
        if (IsAssemblyKind(kind)) {
            locations = new std::vector<SLocation>;
            // The description sits beside the shader: water.vp has water.vp.desc. Assembly
            // programs address their parameters by number, and this file is where GetParamLocation
            // finds the number for a name.
            const std::string descName = std::string(fileName) + ".desc";
            if (locations == nullptr || LoadShaderDesc(descName.c_str(), *locations) != 0) {
                delete locations;
                return -1;
            }
        }
        if (!ReadShaderText(fileName, text)) {
            // The list is still owned by this function, so the early returns free it; once
            // assigned below, the shader holds it. It is null for GLSL kinds and for pending
            // loads.
            delete locations;
            return -1;
        }
    }
    SShader* shader = new SShader;
    if (shader == nullptr) {
        delete locations;
        return -1;
    }
    shader->usage = 1;
    shader->name = fileName;
    shader->kind = kind;
    shader->locations = locations;
    shader->loadPending = pending;
    if (!pending) {
        CConsole::Printf(ShaderConsole(), MT_INFO, 1, "loading shader from file: %s\n", fileName);
        // A shader whose GL object can't be made is still passed to StoreShader: the outcome shows
        // in object and refused, not in a return value.
        MakeShaderObject(*shader, text);
    }
    return StoreShader(shader, desiredId);
}

// Leaves one of three results. Object 0 with refused unset means the kind is unknown or unusable,
// or GL gave no shader object. An object with refused set means the driver rejected the text; it
// is kept, so DeleteShaderObject can free it later. An object with refused unset is ready for use.
void CLegacyProgramManager::MakeShaderObject(SShader& shader, const std::string& text) {
    const bool assembly = IsAssemblyKind(shader.kind);
    const bool usable = shader.kind == SK_vertexProgram     ? m_vertexProgramsUsable
                        : shader.kind == SK_fragmentProgram ? m_fragmentProgramsUsable
                        : shader.kind == SK_vertexShader    ? m_vertexShadersUsable
                        : shader.kind == SK_fragmentShader  ? m_fragmentShadersUsable
                                                            : false;
    if (shader.kind < SK_vertexProgram || shader.kind > SK_fragmentShader) {
        NUK_ASSERT_RLS("unknown shader type:%i\n", shader.kind);
        return;
    }
    if (!usable) return;
    CBasicApp* app = GetThisApp();
    CBasicOglWnd* mainWnd = app != nullptr ? app->GetMainWnd() : nullptr;
    // The GL calls below need a current context, so the main window's is made current when there
    // is one.
    if (mainWnd != nullptr) mainWnd->MakeCurrent();
    CMainWndContext context;
    if (assembly) {
        const GLenum target = shader.kind == SK_vertexProgram ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
        GLuint name = 0;
        kgl::glGenProgramsARB(1, &name);
        KGL_CHECK();
        // glProgramStringARB works on the program bound to the target, not on a name, so the new
        // name is bound first. It is still bound on return.
        kgl::glBindProgramARB(target, name);
        KGL_CHECK();
        // Errors left by earlier calls are drained, so that the glGetError after
        // glProgramStringARB reports only that call.
        while (glGetError() != GL_NO_ERROR) {
        }
        kgl::glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            GLint position = -1;
            glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
            const GLubyte* errorText = gluErrorString(error);
            const GLubyte* driverText = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
            CConsole::Printf(ShaderConsole(), MT_ERROR, 1, "%s:%i ogl_err:%s err_pos:%i err_str:%s\n", __FILE__,
                             __LINE__, errorText != nullptr ? reinterpret_cast<const char*>(errorText) : "",
                             int(position), driverText != nullptr ? reinterpret_cast<const char*>(driverText) : "");
            // The refused text leaves no usable program: the programs built on it do not work.
            shader.refused = true;
        }
        shader.object = name;
        return;
    }
    const GLhandleARB object =
        kgl::glCreateShaderObjectARB(shader.kind == SK_vertexShader ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
    KGL_CHECK();
    if (object == 0) return;
    const GLcharARB* source = text.c_str();
    // The null length array tells GL that the source is zero-terminated, which fits the text
    // ReadShaderText cuts at the first zero byte.
    kgl::glShaderSourceARB(object, 1, &source, nullptr);
    KGL_CHECK();
    kgl::glCompileShaderARB(object);
    KGL_CHECK();
    GLint compiled = 0;
    kgl::glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    KGL_CHECK();
    if (!compiled) {
        char log[4096] = "";
        GLsizei written = 0;
        kgl::glGetInfoLogARB(object, GLsizei(sizeof log), &written, log);
        KGL_CHECK();
        if (shader.kind == SK_vertexShader)
            NUK_ASSERT_RLS("vs compile error:\n%s\n", log);
        else
            NUK_ASSERT_RLS("fs compile error:\n%s\n", log);
        shader.refused = true;
    }
    shader.object = object;
}

// A successful link stores the object; a failed one deletes it, stores 0 and sets kind to PT_none.
// If GLSL is unusable or no object can be created, program is left as it was.
void CLegacyProgramManager::LinkGLSLProgram(SProgram& program) {
    if (!m_glslUsableHere) return;
    CMainWndContext context;
    GLhandleARB object = kgl::glCreateProgramObjectARB();
    KGL_CHECK();
    if (object == 0) return;
    for (int shaderId : program.shaderIds) {
        const SShader* shader = GetLegacyShader(shaderId);
        // Shaders without a GL object are skipped, as there is nothing to attach. A shader that
        // failed to compile still has its object and is attached, which makes the link fail.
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
        NUK_ASSERT_RLS("program link error\n");
        kgl::glDeleteObjectARB(object);
        KGL_CHECK();
        object = 0;
        program.kind = PT_none;
    }
    program.object = object;
}

void CLegacyProgramManager::DeleteShaderObject(SShader& shader) {
    // Object 0 means there is nothing to free, and the reset at the end makes a second call do
    // nothing.
    if (shader.object == 0) return;
    CMainWndContext context;
    if (IsAssemblyKind(shader.kind)) {
        if (kgl::glDeleteProgramsARB != nullptr) kgl::glDeleteProgramsARB(1, &shader.object);
        KGL_CHECK();
    } else if (shader.kind == SK_vertexShader || shader.kind == SK_fragmentShader) {
        if (kgl::glDeleteObjectARB != nullptr) kgl::glDeleteObjectARB(shader.object);
        KGL_CHECK();
    } else {
        NUK_ASSERT_RLS("wrong shader type!\n");
    }
    shader.object = 0;
}

void CLegacyProgramManager::DeleteProgramObject(SProgram& program) {
    if (program.object != 0 && kgl::glDeleteObjectARB != nullptr) {
        CMainWndContext context;
        kgl::glDeleteObjectARB(program.object);
        KGL_CHECK();
    }
    program.object = 0;
}

// =========================================================================================
// Preparing programs
// =========================================================================================

int CLegacyProgramManager::GetParamLocation(int programId, const char* name, unsigned* target) {
    const SProgram* program = GetLegacyProgram(programId);
    if (program == nullptr) {
        NUK_ASSERT_RLS("invalid programId:%i!\n", programId);
        return -1;
    }
    if (program->shaderIds.empty()) NUK_ASSERT_RLS("programs[programId].shaderIds.Size()");
    // The shaders are searched in list order and the first match wins, so a name listed by both
    // the vertex and the fragment description resolves to the earlier shader. The target is
    // written only on a match. Shaders without a description, such as GLSL ones, are passed over.
    for (int shaderId : program->shaderIds) {
        const SShader* shader = GetLegacyShader(shaderId);
        if (shader == nullptr || shader->locations == nullptr) continue;
        for (const SLocation& location : *shader->locations) {
            if (std::strcmp(location.name.GetText(), name != nullptr ? name : "") != 0) continue;
            if (target != nullptr)
                *target = shader->kind == SK_vertexProgram ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
            return location.index;
        }
    }
    NUK_ASSERT_RLS("param \"%s\" not found!\n", name != nullptr ? name : "");
    return -1;
}

bool CLegacyProgramManager::PrepareProgram(int progId, std::vector<SGenericAttrib>* /*attribs*/,
                                           std::vector<STogglableEffect>& togglables,
                                           std::vector<CTexAnimBasic*>* /*texAnims*/) {
    KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram");
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    SProgram& program = *m_legacyPrograms[size_t(progId)];
    if (program.shaderIds.empty()) {
        NUK_ASSERT_RLS("shaderIds->Size()");
        return false;
    }
    if (program.kind == PT_asm) return PrepareAsmProgram(program, togglables, progId);
    KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_GLSL");
    // No linked object means nothing to bind or set, and that still counts as success.
    if (program.object == 0) return true;
    {
        KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_GLSL_UPO");
        kgl::glUseProgramObjectARB(program.object);
        KGL_CHECK();
    }
    bool sent = false;
    // Units are handed out in order to the samplers the program really has. With samplers A, B and
    // C where B isn't found, A gets unit 0 and C gets unit 1, since B is skipped before the count
    // goes up.
    int textureUnit = -1;
    for (STogglableEffect& togglable : togglables) {
        if (!togglable.enabled) continue;
        for (SProgramParam& param : togglable.params) {
            // The qualified call picks the overload that takes a GL program object; the
            // unqualified name would find this class's own lookup in the description files.
            if (!CProgramManager::GetParamLocation(program.object, param)) continue;
            if (param.IsSampler()) ++textureUnit;
            param.Apply(program.object, GetTime(), GetGameTime(), &sent, nullptr, true, textureUnit, true, nullptr);
        }
    }
    return true;
}

bool CLegacyProgramManager::PrepareAsmProgram(SProgram& program, std::vector<STogglableEffect>& togglables,
                                              int progId) {
    KESTLE_PROFILE_ZONE("CProgramManager_PrepareProgram_setParams_asm");
    if (program.shaderIds.size() > 2) NUK_ASSERT_RLS("programs[progId].shaderIds.Size() <= 2");
    for (int shaderId : program.shaderIds) {
        const SShader* shader = GetLegacyShader(shaderId);
        if (shader == nullptr || shader->object == 0 || !IsAssemblyKind(shader->kind)) continue;
        const GLenum target = shader->kind == SK_vertexProgram ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
        // Binding selects the program for its target, and glEnable makes the target replace
        // fixed-function processing. UnPrepareProgram undoes only the enable.
        kgl::glBindProgramARB(target, shader->object);
        KGL_CHECK();
        glEnable(target);
        KGL_CHECK();
    }
    for (STogglableEffect& togglable : togglables) {
        if (!togglable.enabled) continue;
        for (SProgramParam& value : togglable.params) {
            // The value -2 marks a parameter whose lookup failed before. Without the mark, the
            // search and its assertion would run again on each preparation.
            if (value.location == -2) continue;
            unsigned target = 0;
            const char* name = value.id >= 0 && value.id < GetParamCount() ? GetParamName(value.id) : nullptr;
            const int index = GetParamLocation(progId, name, &target);
            if (index == -1) {
                value.location = -2;
                NUK_ASSERT_RLS("invalid param loc: %s\n", name != nullptr ? name : "");
                continue;
            }
            value.location = index;
            // Local parameters are numbered separately in each program, so the index is only
            // meaningful together with the target that GetParamLocation reported.
            SetAsmLocalParam(value, GetTime(), GetGameTime(), index, target);
        }
    }
    return true;
}

bool CLegacyProgramManager::SetAsmLocalParam(SProgramParam& value, unsigned time, unsigned gameTime, int index,
                                             unsigned target) {
    switch (value.semantic) {
    case PPS_time:
    case PPS_gameTime: {
        const unsigned counter = value.semantic == PPS_time ? time : gameTime;
        unsigned period = 0;
        // The optional data is a period in the counter's own units, and x then climbs from 0
        // towards 1 and starts over: with period 1000 and counter 2500, 2500 % 1000 = 500 gives
        // 0.5. Without data, or with a zero period, x is the raw counter, which also avoids
        // dividing by zero.
        if (value.data != nullptr && value.byteSize >= 4) std::memcpy(&period, value.data, 4);
        const float x = period != 0 ? float(counter % period) / float(period) : float(counter);
        kgl::glProgramLocalParameter4fARB(target, GLuint(index), x, 0.f, 0.f, 0.f);
        KGL_CHECK();
        break;
    }
    case PPS_color:
    case PPS_value: {
        // Four floats are sent; a value holding fewer sends the ones it has, padded with 0.
        float floats[4] = {0.f, 0.f, 0.f, 0.f};
        // The size is limited to the array: 12 bytes holding 1, 2, 3 are sent as 1, 2, 3, 0, and
        // of 32 bytes only the first 16 are used.
        if (value.data != nullptr) std::memcpy(floats, value.data, std::min<size_t>(value.byteSize, sizeof floats));
        kgl::glProgramLocalParameter4fvARB(target, GLuint(index), floats);
        KGL_CHECK();
        value.changed = false;
        break;
    }
    default:
        NUK_ASSERT_RLS("unknown program local param type!\n");
        break;
    }
    return true;
}

// Undoes PrepareProgram and needs the same progId, since the program's kind and shaders decide
// what gets switched off.
bool CLegacyProgramManager::UnPrepareProgram(int progId) {
    if (!IsProgramWorking(progId)) {
        NUK_ASSERT_RLS("IsProgramWorking(progId)");
        return false;
    }
    const SProgram& program = *m_legacyPrograms[size_t(progId)];
    if (program.kind == PT_GLSL) {
        kgl::glUseProgramObjectARB(0);
        KGL_CHECK();
        return true;
    }
    if (program.kind != PT_asm) NUK_ASSERT_RLS("programs[progId].progType == PT_asm");
    // The kinds are collected first so that a target is disabled once, after the loop. Shaders
    // without an object were not enabled by PrepareAsmProgram, so they don't count here either.
    bool vertex = false;
    bool fragment = false;
    for (int shaderId : program.shaderIds) {
        const SShader* shader = GetLegacyShader(shaderId);
        if (shader == nullptr || shader->object == 0) continue;
        vertex = vertex || shader->kind == SK_vertexProgram;
        fragment = fragment || shader->kind == SK_fragmentProgram;
    }
    if (vertex) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (fragment) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    KGL_CHECK();
    return true;
}
