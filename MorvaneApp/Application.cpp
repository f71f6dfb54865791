#include "MorvaneApp/Application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "MorvaneApp/ConverterProfile.h"
#include "NUK/Assert.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/materials/DummyMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/shaders/ProgramManager.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Terminal.h"

namespace {

const char kVersion[] = "1.2";

// Where each console message type goes: kind 1 the console, 0 nowhere; the maximum level.
const SMsgTypeSetting kMessageTypes[12] = {
    {0, 3, 0},  // <GUI_OK>
    {1, 3, 0},  // <GUI_ERROR>
    {1, 1, 0},  // <INFO>
    {1, 0, 0},  // <DEBUG>
    {1, 3, 0},  // <LOAD_ERROR>
    {1, 2, 0},  // <LOAD_OK>
    {1, 1, 0},  // <WARNING>
    {1, 1, 0},  // <ERROR>
    {1, 1, 0},  // no prefix
    {1, 0, 0},  // <FATAL_ASSERT>
    {1, 0, 0},  // <RLS_ASSERT>
    {1, 0, 0},  // <DBG_ASSERT>
};

// The system path of a name given to the engine's file system.
std::string SystemPath(const char* name) {
    char resolved[platform::kMaxPath];
    if (!platform::ResolvePath(name, resolved, sizeof resolved)) return std::string();
    return resolved;
}

// The file layer makes files readable by their owner alone. The output is the user's file: it
// keeps the permissions of the file it replaces, or gets those of any new file (the creation
// mask applied to read and write for all).
void GiveOutputPermissions(const std::string& temporaryPath, const std::string& outputPath) {
    if (temporaryPath.empty()) return;
    struct stat existing {};
    mode_t mode;
    if (!outputPath.empty() && stat(outputPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    chmod(temporaryPath.c_str(), mode);
}

// Turns the system path of an output into the file it stands for: the final target of a
// link. False when that is something other than a regular file; a name that holds nothing yet
// (or a link to nothing) stays as it is.
bool FindOutputTarget(std::string& path) {
    struct stat status {};
    if (path.empty() || lstat(path.c_str(), &status) != 0) return true;
    if (S_ISLNK(status.st_mode)) {
        char target[PATH_MAX];
        if (realpath(path.c_str(), target) == nullptr || stat(target, &status) != 0) return true;
        path = target;
    }
    return S_ISREG(status.st_mode);
}

}  // namespace

// ---- Command line ----------------------------------------------------------------------------

char* NextCommandLineToken(char* text, int& position) {
    if (position == -1 || text == nullptr) return nullptr;
    bool quoted = false;
    int i = 0;
    for (; text[i] != 0; ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == ' ' && !quoted) break;
    }
    position = text[i] == 0 ? -1 : i + 1;
    text[i] = 0;
    return text;
}

void StripQuotes(nuk::CStr& text) {
    const char* chars = text.GetText();
    if (chars[0] != '"') return;
    const unsigned length = text.Length();
    // A lone quote has no last character to lose besides itself: it strips to "".
    nuk::CStr stripped;
    if (length >= 2) stripped.Assign(chars + 1, length - 2);
    text = stripped;
}

CMorvaneApp::CMorvaneApp(void* instance, char* commandLine, const SConverterProfile& profile)
    : CBasicApp(instance, nullptr), m_profile(profile) {
    int position = 0;
    char* at = commandLine;
    while (char* token = NextCommandLineToken(at, position)) {
        if (m_argumentCount >= kMaxArguments) {
            m_tooManyArguments = true;
            break;
        }
        m_arguments[m_argumentCount++] = token;
        if (position == -1) break;
        at += position;
        position = 0;
    }
}

CMorvaneApp::~CMorvaneApp() = default;

// ---- Start-up --------------------------------------------------------------------------------

int CMorvaneApp::Init(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount,
                      const SMsgTypeSetting* msgTypes, int mirrorKind, const char* version, const char* userName) {
    const int result = CBasicApp::Init(logFileCount, logFiles, msgTypeCount, msgTypes, mirrorKind, version, userName);
    CConfigFile* config = GetConfig();
    if (result != 0 || GetConsole() == nullptr || config == nullptr) {
        std::fprintf(stderr, "Unable to start the engine: no console or configuration\n");
        return -1;
    }
    for (const char* key : {"vert_progs", "fragm_progs", "vert_shaders", "fragm_shaders"}) config->SetBool(key, false, -1);

    // A hidden, borderless window: its OpenGL context creates every resource manager.
    m_desktopWnd = m_profile.createDesktop(GetInstance());
    if (m_desktopWnd == nullptr) return -1;
    const int created = m_desktopWnd->CreateGL(1.0f, 0, 0, 0, 0, false, true, false, false, nullptr);
    // Listed in any case, so that shutdown destroys what was made.
    AddWindow(m_desktopWnd);
    if (created != 0) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to start the engine: no OpenGL window\n");
        return -1;
    }
    SetMainWnd(m_desktopWnd);
    CProgramManager* programs = m_desktopWnd->GetProgramManager();
    if (GetModelManager() == nullptr || programs == nullptr) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to start the engine: its resource managers are missing\n");
        return -1;
    }
    // Programs are compiled at their first use, which a conversion never reaches.
    programs->SetDelayedLoading(true);
    programs->Load(nullptr, m_profile.effectListName);
    return 0;
}

CModelManager* CMorvaneApp::GetModelManager() const {
    return m_desktopWnd != nullptr ? m_desktopWnd->GetModelManager() : nullptr;
}

// ---- Commands --------------------------------------------------------------------------------

int CMorvaneApp::RunCommandLine() {
    int result = kResultBadCommand;
    if (m_tooManyArguments) {
        result = kResultBadCommand;
    } else if (m_argumentCount == 3) {
        if (std::strcmp(m_arguments[1], "batchfile") == 0) result = ExecuteBatchFile(m_arguments[2]);
    } else if (m_argumentCount == 4) {
        result = ExecuteCommand(m_arguments[1], m_arguments[2], m_arguments[3]);
    }
    if (result == kResultBadCommand) {
        PrintUsage();
        return kResultUsage;
    }
    return result;
}

int CMorvaneApp::ExecuteCommand(nuk::CStr option, nuk::CStr inFile, nuk::CStr outFile) {
    StripQuotes(option);
    StripQuotes(inFile);
    StripQuotes(outFile);
    const char* in = inFile.GetText();
    const char* out = outFile.GetText();
    if (option == "tb") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (text to binary)...\n\n\n", in, out);
        return ConvertToBinary(in, out);
    }
    if (option == "tt") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (text to text)...\n\n\n", in, out);
        return ConvertToText(in, out);
    }
    if (option == "bt") {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "\n\nConverting \"%s\" to \"%s\" (binary to text)...\n\n\n", in, out);
        return ConvertToText(in, out);
    }
    return kResultBadCommand;
}

int CMorvaneApp::ConvertToBinary(const char* inFile, const char* outFile) { return Convert(inFile, outFile, true); }

int CMorvaneApp::ConvertToText(const char* inFile, const char* outFile) { return Convert(inFile, outFile, false); }

int CMorvaneApp::Convert(const char* inFile, const char* outFile, bool binary) {
    CModelManager* models = GetModelManager();
    CBasicModelBase* model = models->Load(inFile, false, false);
    if (model == nullptr) {
        CConsole::Printf(GetConsole(), MT_INFO, 0, "Unable to open \"%s\"...\n", inFile);
        DropUnusedResources();
        return kResultCannotOpen;
    }
    if (model->GetLoadResult() != 0) {
        CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Unable to convert \"%s\": the model could not be read\n", inFile);
        models->ReleaseModel(model, false);
        DropUnusedResources();
        return kResultFailed;
    }

    // The output goes through a link to the file the link names. Only a regular file (or a new
    // one) is replaced: a device, a pipe or a folder of that name is left as it is.
    const std::string namedPath = SystemPath(outFile);
    std::string outputPath = namedPath;
    if (!FindOutputTarget(outputPath)) {
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "\"%s\": not a regular file\n", outFile);
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to write \"%s\"\n", outFile);
        models->ReleaseModel(model, false);
        DropUnusedResources();
        return kResultFailed;
    }

    // The output appears under its name only once every byte of it is written and closed.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.tmp", long(getpid()));
    const std::string temporary = (outputPath == namedPath ? std::string(outFile) : outputPath) + suffix;
    std::unique_ptr<SaveStream> out(CreateSaveStream(g_vfs, temporary.c_str(), binary, false));
    bool written = out != nullptr && !out->HasFailed();
    if (written) models->SaveModel(model, *out);
    models->ReleaseModel(model, false);
    if (out != nullptr) written = out->Close() == 0 && written;
    out.reset();
    const std::string temporaryPath = SystemPath(temporary.c_str());
    if (written) GiveOutputPermissions(temporaryPath, outputPath);
    if (written) written = !outputPath.empty() && std::rename(temporaryPath.c_str(), outputPath.c_str()) == 0;
    if (!written) {
        if (!temporaryPath.empty()) unlink(temporaryPath.c_str());
        CConsole::Printf(GetConsole(), MT_ERROR, 1, "Unable to write \"%s\"\n", outFile);
    }
    DropUnusedResources();
    return written ? kResultOk : kResultFailed;
}

void CMorvaneApp::DropUnusedResources() {
    if (m_desktopWnd == nullptr) return;
    // Data-only materials are shared by name: one left over would give the next model of a
    // batch its texture. The window's sweep leaves them alone, so they go first, then the
    // window deletes unused models, meshes, materials and the textures they held.
    if (CModelManager* models = GetModelManager()) models->DeleteUnusedModels();
    if (CMeshManager* meshes = m_desktopWnd->GetMeshManager()) meshes->DeleteUnusedMeshes();
    if (CDummyMaterialManager* dummies = m_desktopWnd->GetDummyMaterialManager()) dummies->DeleteAllUnusedMaterials();
    m_desktopWnd->DeleteUnusedResources();
}

// ---- Batch -----------------------------------------------------------------------------------

int CMorvaneApp::ExecuteBatchFile(nuk::CStr listFile) {
    std::unique_ptr<LoadStream> s(OpenLoadStream(g_vfs, listFile));
    if (!s) {
        assert_set_location("MorvaneApp/Application", 141);
        if (assert_fatal("Unable to open file: %s\n", listFile.GetText()) == 1) nuk::DebugBreak();
        return kResultBadCommand;
    }
    const int result = ExecuteBatch(*s);
    if (result != 0) CConsole::Printf(GetConsole(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", listFile.GetText());
    return result;
}

int CMorvaneApp::ExecuteBatch(LoadStream& s) {
    int result = kResultBadCommand;
    for (;;) {
        nuk::CStr tokens[3];
        bool complete = true;
        for (nuk::CStr& token : tokens) {
            const char* text = s.GetString();
            if (text == nullptr || text[0] == 0) complete = false;
            else token = text;
        }
        // A word refused for its length is no end of the list: the commands after it would
        // be dropped with the batch reported done.
        if (s.RefusedInput()) return kResultBadCommand;
        if (!complete) return result;
        result = ExecuteCommand(tokens[0], tokens[1], tokens[2]);
        if (result != kResultOk) return result;
    }
}

void CMorvaneApp::PrintUsage() {
    IConsole* console = GetConsole();
    CConsole::Printf(console, MT_INFO, 0, "Morvane %s - model file converter\n", kVersion);
    CConsole::Printf(console, MT_INFO, 0, "Converts model files from/to text/binary file.\n");
    CConsole::Printf(console, MT_INFO, 0, "Usage: Morvane <option> <infile> [<outfile>]\n");
    CConsole::Printf(console, MT_INFO, 0,
                     "Options: \n\ttb - text to binary\n\ttt - text to text\n\tbt - binary to text\n\tbatchfile - "
                     "infile contains a list of single-line commands\n");
    CConsole::Printf(console, MT_INFO, 0, "Example: Morvane tb zizala.txt zizala.bin\n");
    CConsole::Printf(console, MT_INFO, 0, "Example: Morvane batchfile modellist.txt\n");
    CConsole::Printf(console, MT_INFO, 0, "Press any key to close the window...");
    platform::WaitForKeyPress();
}

// ---- Entry point -----------------------------------------------------------------------------

int main(int argc, char** argv) {
    // The command line as one text: the arguments joined by blanks, an argument that holds a
    // blank or is empty in quotes, so that the tokenizer gives each back whole.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        const std::string argument = argv[i];
        if (argument.empty() || argument.find(' ') != std::string::npos) commandLine += '"' + argument + '"';
        else commandLine += argument;
    }
    std::unique_ptr<char[]> buffer(new char[commandLine.size() + 1]);
    std::memcpy(buffer.get(), commandLine.c_str(), commandLine.size() + 1);

    g_vfs = new nuk::CVirtualFileSystem;
    char userName[257] = "";
    if (!platform::UserName(userName, sizeof userName)) std::strcpy(userName, "unknown");

    const SConverterProfile& profile = InstallConverterProfile();
    CMorvaneApp* app = new CMorvaneApp(nullptr, buffer.get(), profile);
    int result = kResultFailed;
    if (app->Init(0, nullptr, 12, kMessageTypes, 1, kVersion, userName) == 0) result = app->RunCommandLine();
    delete app;
    delete g_vfs;
    g_vfs = nullptr;
    return result;
}
