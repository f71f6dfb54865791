#include "libkestle/gui/GUIModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/Model.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/textures/TextureManager.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/HierarchyObject.h"

namespace {

// The MODEL block's keywords, in names mode: the binary form stores the words.
enum EWriterKey { W_MODEL0 = 1, W_MODEL1, W_MODEL2, W_UP_DOWN, W_LEFT_RIGHT, W_INITIAL_SIZE, W_COUNT = 6 };
const char* const kWriterWords[W_COUNT] = {"MODEL0", "MODEL1", "MODEL2", "UP_DOWN_ORIENTATION",
                                           "LEFT_RIGHT_ORIENTATION", "INITIAL_SIZE"};
const int kWriterIds[W_COUNT] = {W_MODEL0, W_MODEL1, W_MODEL2, W_UP_DOWN, W_LEFT_RIGHT, W_INITIAL_SIZE};

enum EReaderKey { R_END = 1, R_MODEL0, R_MODEL1, R_MODEL2, R_UP_DOWN, R_LEFT_RIGHT, R_INITIAL_SIZE, R_COUNT = 7 };
const char* const kReaderWords[R_COUNT] = {"END_OF_MODEL", "MODEL0", "MODEL1", "MODEL2", "UP_DOWN_ORIENTATION",
                                           "LEFT_RIGHT_ORIENTATION", "INITIAL_SIZE"};
const int kReaderIds[R_COUNT] = {R_END, R_MODEL0, R_MODEL1, R_MODEL2, R_UP_DOWN, R_LEFT_RIGHT, R_INITIAL_SIZE};

const char* const kReloadFailures[CGUIModel::kPartCount] = {
    "Failed to load model0 while coppying controls.\n",
    "Failed to load model1 while coppying controls.\n",
    "Failed to load model2 while coppying controls.\n",
};

// The fixed part of the memory report: the object as the engine has always counted it.
constexpr int kReportedObjectBytes = 92;

CConsole* GuiConsole() {
    CBasicApp* app = GetThisApp();
    return app != nullptr ? app->GetConsole() : nullptr;
}

int KeyOfWord(const char* word) {
    for (int i = 0; i < R_COUNT; ++i)
        if (std::strcmp(word, kReaderWords[i]) == 0) return kReaderIds[i];
    return -1;
}

// A strip length within the described range: components sized by their window model stay
// where their places and sizes add up without overflowing.
int StripLength(int64_t length) {
    return static_cast<int>(std::clamp<int64_t>(length, -gui_numbers::kDescribedNumberLimit,
                                                gui_numbers::kDescribedNumberLimit));
}

// A MODEL block cut short (or a token too long to read): the read fails.
int ReportEarlyEnd(LoadStream& s) {
    CConsole::Printf(GuiConsole(), MT_GUI_ERROR, 0,
                     "Unexpected end of \"%s\" in CGUIModel::LoadFromSream(): no END_OF_MODEL\n", s.GetFileName());
    return -1;
}

}  // namespace

// ---- Texture defaults -----------------------------------------------------------------------

CGUIModelTextureDefaults::CGUIModelTextureDefaults(CTextureManager* manager) : m_manager(manager) {
    if (m_manager == nullptr) return;
    m_manager->SetDefaultMipmaps(false);
    // Only the filters change; the wrap modes and the anisotropy stay as they are.
    m_magFilter = m_manager->GetDefaultTexParams().mag_filter;
    m_minFilter = m_manager->GetDefaultTexParams().min_filter;
    m_manager->SetDefaultFilters(CTextureManager::tf_nearest, CTextureManager::tf_nearest);
}

CGUIModelTextureDefaults::~CGUIModelTextureDefaults() {
    if (m_manager == nullptr) return;
    m_manager->SetDefaultMipmaps(true);
    m_manager->SetDefaultFilters(m_magFilter, m_minFilter);
}

// ---- Life -----------------------------------------------------------------------------------

CGUIModel::CGUIModel(CGUIHierarchyObject* owner) : m_owner(owner) {}

CGUIModel::CGUIModel(const CGUIModel& other, CGUIHierarchyObject* newOwner)
    : m_drawNothingWhenZero(other.m_drawNothingWhenZero), m_initialSize(other.m_initialSize),
      m_orientation(other.m_orientation), m_owner(newOwner), m_hasInitialSize(other.m_hasInitialSize) {
    for (int i = 0; i < kPartCount; ++i) m_parts[i].name = other.m_parts[i].name;
    std::copy(other.m_color, other.m_color + 4, m_color);
    ReloadModels();
}

CGUIModel::~CGUIModel() { ReleaseAll(); }

CDesktopWnd* CGUIModel::Desktop() const { return m_owner != nullptr ? m_owner->GetOwner() : nullptr; }

CModelManager* CGUIModel::ModelManager() const {
    CDesktopWnd* desktop = Desktop();
    return desktop != nullptr ? desktop->GetModelManager() : nullptr;
}

CTextureManager* CGUIModel::TextureManager() const {
    CDesktopWnd* desktop = Desktop();
    return desktop != nullptr ? desktop->GetTextureManager() : nullptr;
}

void CGUIModel::ReleasePart(CModel*& handle) {
    if (handle == nullptr) return;
    CModelManager* models = ModelManager();
    CBasicModelBase* base = handle;
    // The model stays registered when nobody uses it: the next window asking for the same
    // file takes it again without reading it.
    if (models != nullptr) models->ReleaseModel(base, false);
    handle = nullptr;
}

void CGUIModel::ReleaseAll() {
    for (SPart& part : m_parts) ReleasePart(part.model);
}

bool CGUIModel::AnyPartNamed() const {
    for (const SPart& part : m_parts)
        if (!part.name.IsEmpty()) return true;
    return false;
}

bool CGUIModel::AnyPartLoaded() const {
    for (const SPart& part : m_parts)
        if (part.model != nullptr) return true;
    return false;
}

// ---- Parts ----------------------------------------------------------------------------------

CModel* CGUIModel::SetModelPart(int index, const nuk::CStr& name) {
    if (index < 0 || index >= kPartCount) {
        NUK_ASSERT_RLS("GUI model part %d does not exist\n", index);
        return nullptr;
    }
    SPart& part = m_parts[index];
    // Copied first: name may be the part's own name.
    const nuk::CStr newName(name);
    LoadModel(newName.GetText(), part.model);
    part.name = newName;
    return part.model;
}

CModel* CGUIModel::LoadPart(const char* fileName) {
    CModelManager* models = ModelManager();
    CModel* model = models != nullptr ? models->LoadModelAndPlayTexAnims(fileName, true) : nullptr;
    if (model == nullptr) return nullptr;
    // The graphics root indexes its meshes with 16 bits: a mesh it could not index whole
    // would draw wrapped triangles.
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        const CMesh* mesh = model->GetMesh(i);
        if (mesh == nullptr || mesh->GetVertexCount() <= kMaxPartMeshVertices) continue;
        CConsole::Printf(GuiConsole(), MT_GUI_ERROR, 0,
                         "GUI model \"%s\": mesh %d has %d vertices, more than %d; the part is not used\n", fileName,
                         i, mesh->GetVertexCount(), kMaxPartMeshVertices);
        ReleasePart(model);
        break;
    }
    return model;
}

CModel* CGUIModel::LoadModel(const char* fileName, CModel*& handle) {
    ReleasePart(handle);
    CGUIModelTextureDefaults defaults(TextureManager());
    if (fileName == nullptr || fileName[0] == 0) return handle;
    handle = LoadPart(fileName);
    if (handle == nullptr)
        CConsole::Printf(GuiConsole(), MT_GUI_ERROR, 0, "Failed to load model in CGUIModel::LoadModel()\n");
    return handle;
}

void CGUIModel::ReloadModels() {
    ReleaseAll();
    if (!AnyPartNamed()) {
        NUK_ASSERT_RLS("Attempt to reload empty models for GUI component\n");
        return;
    }
    {
        CGUIModelTextureDefaults defaults(TextureManager());
        for (int i = 0; i < kPartCount; ++i) {
            SPart& part = m_parts[i];
            if (part.name.IsEmpty()) continue;
            part.model = LoadPart(part.name.GetText());
            if (part.model == nullptr) CConsole::Printf(GuiConsole(), MT_GUI_ERROR, 0, "%s", kReloadFailures[i]);
        }
    }
    if (!AnyPartLoaded()) NUK_ASSERT_RLS("Attempt to reload empty models for GUI component\n");
}

CModel* CGUIModel::GetPart(int index) const {
    return index >= 0 && index < kPartCount ? m_parts[index].model : nullptr;
}

const nuk::CStr& CGUIModel::GetPartName(int index) const {
    static const nuk::CStr kNoName;
    return index >= 0 && index < kPartCount ? m_parts[index].name : kNoName;
}

void CGUIModel::GetPartExtent(int index, int& width, int& height) const {
    width = height = 0;
    CModel* model = GetPart(index);
    if (model == nullptr) return;
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        int meshWidth = 0;
        int meshHeight = 0;
        model->GetMeshExtent(i, meshWidth, meshHeight);
        width = std::max(width, meshWidth);
        height = std::max(height, meshHeight);
    }
    // A mesh may span any distance; the component it sizes stays within the described range.
    width = std::min(width, gui_numbers::kDescribedNumberLimit);
    height = std::min(height, gui_numbers::kDescribedNumberLimit);
}

int CGUIModel::GetMiddlePartWidth() const {
    int width = 0;
    int height = 0;
    GetPartExtent(1, width, height);
    return width;
}

int CGUIModel::GetMiddlePartHeight() const {
    int width = 0;
    int height = 0;
    GetPartExtent(1, width, height);
    return height;
}

void CGUIModel::SetColor(float red, float green, float blue, float alpha) {
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
    m_color[3] = alpha;
}

// ---- Strip ----------------------------------------------------------------------------------

void CGUIModel::PartLengths(int index, int orientation, int& along, int& across) const {
    int width = 0;
    int height = 0;
    GetPartExtent(index, width, height);
    along = orientation == MO_leftRight ? width : height;
    across = orientation == MO_leftRight ? height : width;
}

bool CGUIModel::GetStripSize(int& width, int& height) const {
    if (m_orientation != MO_topDown && m_orientation != MO_leftRight) return false;
    if (!HasPart(1)) {
        GetPartExtent(0, width, height);
        return true;
    }
    int along[kPartCount];
    int across[kPartCount];
    for (int i = 0; i < kPartCount; ++i) PartLengths(i, m_orientation, along[i], across[i]);
    // Parts may be of any extent and the tile count is a described number: the strip is
    // measured in 64 bits and kept within the described range.
    const int length = StripLength(int64_t{along[0]} + int64_t{m_initialSize} * along[1] + along[2]);
    const int breadth = std::max({across[0], across[1], across[2]});
    width = m_orientation == MO_leftRight ? length : breadth;
    height = m_orientation == MO_leftRight ? breadth : length;
    return true;
}

int CGUIModel::TileCountForLength(int length, int orientation) const {
    int along[kPartCount];
    int across = 0;
    for (int i = 0; i < kPartCount; ++i) PartLengths(i, orientation, along[i], across);
    const int64_t rest = int64_t{length} - along[0] - along[2];
    if (along[1] <= 0 || rest <= 0) return 0;
    return gui_numbers::SaturateInt(rest / along[1]);
}

int CGUIModel::FitLength(int length, int orientation) const {
    int along[kPartCount];
    int across = 0;
    for (int i = 0; i < kPartCount; ++i) PartLengths(i, orientation, along[i], across);
    return StripLength(int64_t{along[0]} + along[2] + int64_t{TileCountForLength(length, orientation)} * along[1]);
}

// ---- Hits -----------------------------------------------------------------------------------

bool CGUIModel::HitPart(CModel* model, int x, int y, bool firstSelectionOnly, bool firstMeshOnly) {
    bool anySelection = false;
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        const char* name = model->GetMeshName(i);
        if (name == nullptr || name[0] != '_') continue;
        anySelection = true;
        if (model->IsPointInMesh(x, y, i)) return true;
        if (firstSelectionOnly) return false;
    }
    if (anySelection) return false;
    if (firstMeshOnly) return model->IsPointInMesh(x, y, 0);
    for (int i = 0; i < model->GetMeshCount(); ++i)
        if (model->IsPointInMesh(x, y, i)) return true;
    return false;
}

bool CGUIModel::HitTest(int x, int y) const {
    CModel* first = GetPart(0);
    if (first != nullptr && HitPart(first, x, y, false, true)) return true;
    CModel* middle = GetPart(1);
    if (middle == nullptr) return false;
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    GetPartExtent(0, w0, h0);
    GetPartExtent(1, w1, h1);
    const bool leftRight = m_orientation == MO_leftRight;
    const bool topDown = m_orientation == MO_topDown;
    // The point in the frame of tile t (it stays where it is without an orientation). Tiles
    // may lie beyond any int: the offset is formed in 64 bits.
    const auto hitsTile = [&](CModel* part, int64_t t, bool firstSelectionOnly) {
        const int tx = leftRight ? gui_numbers::SaturateInt(int64_t{x} - t * w1 - w0) : x;
        const int ty = topDown ? gui_numbers::SaturateInt(int64_t{y} - t * h1 - h0) : y;
        return HitPart(part, tx, ty, firstSelectionOnly, false);
    };
    // Only the tiles whose meshes reach the point are asked, not each of a tile count that
    // may be in the millions.
    int64_t from = 0;
    int64_t to = m_initialSize;
    const int step = leftRight ? w1 : h1;
    if ((leftRight || topDown) && step > 0) {
        float low = 0.0f;
        float high = 0.0f;
        if (!PartSpan(middle, leftRight, low, high)) {
            to = 0;
        } else {
            // Tile t holds the point when low <= at - t x step <= high; one tile more on each
            // side covers the rounding of the points the meshes are tested at.
            const double at = leftRight ? double(x) - w0 : double(y) - h0;
            const auto tile = [this](double t) {
                return static_cast<int64_t>(std::clamp(t, 0.0, double(m_initialSize)));
            };
            from = tile(std::floor((at - high) / step) - 1.0);
            to = tile(std::ceil((at - low) / step) + 2.0);
        }
    } else {
        // Every tile lies where the first one does.
        to = std::min<int64_t>(to, 1);
    }
    for (int64_t t = from; t < to; ++t)
        if (hitsTile(middle, t, true)) return true;
    CModel* last = GetPart(2);
    return last != nullptr && hitsTile(last, m_initialSize, true);
}

bool CGUIModel::PartSpan(CModel* model, bool alongX, float& low, float& high) {
    bool any = false;
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        const CMesh* mesh = model->GetMesh(i);
        if (mesh == nullptr) continue;
        const CBBox& box = mesh->GetBoundingBox();
        const float meshLow = alongX ? box.min.x : box.min.y;
        const float meshHigh = alongX ? box.max.x : box.max.y;
        // A mesh without vertices has its maximum below its minimum.
        if (!(meshLow <= meshHigh)) continue;
        low = any ? std::min(low, meshLow) : meshLow;
        high = any ? std::max(high, meshHigh) : meshHigh;
        any = true;
    }
    return any;
}

// ---- Streams --------------------------------------------------------------------------------

int CGUIModel::SaveToStream(SaveStream& s) {
    s.SetKeywords(kWriterWords, kWriterIds, nullptr, W_COUNT);
    s.WriteKeyIntLine(W_INITIAL_SIZE, gui_numbers::ToDescribedRange(m_initialSize));
    for (int i = 0; i < kPartCount; ++i) {
        // A part whose file did not load is not written: the description stays loadable.
        if (m_parts[i].model != nullptr) s.WriteKeyStringLine(W_MODEL0 + i, m_parts[i].name);
    }
    if (m_orientation == MO_topDown) s.WriteKeyLine(W_UP_DOWN);
    if (m_orientation == MO_leftRight) s.WriteKeyLine(W_LEFT_RIGHT);
    return 0;
}

int CGUIModel::LoadFromSream(LoadStream& s) {
    s.SetKeywords(kReaderWords, kReaderIds, nullptr, R_COUNT);
    for (;;) {
        // The keyword is read as a word so that the end of the input (null) is told apart
        // from a word of no MODEL block; in names mode both forms store the word.
        const char* word = s.GetString();
        if (word == nullptr) break;
        const int key = KeyOfWord(word);
        if (key == R_END) return 0;
        switch (key) {
            case R_MODEL0:
            case R_MODEL1:
            case R_MODEL2: {
                const char* name = s.GetString();
                if (name == nullptr) return ReportEarlyEnd(s);
                m_parts[key - R_MODEL0].name = name;
                break;
            }
            case R_UP_DOWN:
                m_orientation = MO_topDown;
                break;
            case R_LEFT_RIGHT:
                m_orientation = MO_leftRight;
                break;
            case R_INITIAL_SIZE: {
                bool atEnd = false;
                // The keyword from the table: word lies in the stream's token buffer, which
                // the number read next takes over.
                const int size = gui_numbers::ReadDescribedInt(s, kReaderWords[R_INITIAL_SIZE - 1], &atEnd);
                if (atEnd) return ReportEarlyEnd(s);
                SetInitialSize(size);
                m_hasInitialSize = true;
                break;
            }
            default:
                CConsole::Printf(GuiConsole(), MT_GUI_ERROR, 0, "Incorrect key in CGUIModel::LoadFromSream(), tmp: %s\n",
                                 word);
                return -1;
        }
    }
    return ReportEarlyEnd(s);
}

CMemUsageList& CGUIModel::GetMemUsage(CMemUsageList& list) const {
    int bytes = kReportedObjectBytes;
    for (const SPart& part : m_parts)
        if (!part.name.IsEmpty()) bytes += static_cast<int>(part.name.Length()) + 1;
    list.AddEntry(bytes, "GUIModel", false);
    return list;
}
