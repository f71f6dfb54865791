#pragma once
// CGUIModel: the window model of a GUI component: up to three models loaded through the
// engine's model manager that the component's graphics root draws as the component's body.
// The parts form a strip along an orientation: the first part, the middle part repeated
// "initial size" times (the tile count), and the last part. A window description keeps the
// part names inside the component's MODEL block; the models are loaded by name later, with
// unfiltered, unmipmapped texture defaults around the loads.
//
// The component owns its window model; the window model owns its part handles and names.

#include "NUK/Str.h"

class CDesktopWnd;
class CGUIHierarchyObject;
class CMemUsageList;
class CModel;
class CModelManager;
class CTextureManager;
class LoadStream;
class SaveStream;

// The texture defaults under which GUI models load: while it lives, the texture manager
// makes new textures without mipmaps and with NEAREST filters; at its end mipmaps are on
// again and the filters are the ones it found. The window description loader keeps one
// around the loads of all its window models.
class CGUIModelTextureDefaults {
public:
    // manager may be null: then nothing changes.
    explicit CGUIModelTextureDefaults(CTextureManager* manager);
    ~CGUIModelTextureDefaults();
    CGUIModelTextureDefaults(const CGUIModelTextureDefaults&) = delete;
    CGUIModelTextureDefaults& operator=(const CGUIModelTextureDefaults&) = delete;

private:
    CTextureManager* m_manager;
    int m_magFilter = 0;
    int m_minFilter = 0;
};

class CGUIModel {
public:
    static constexpr int kPartCount = 3;
    // Orientations of the strip.
    enum EOrientation { MO_none = 0, MO_topDown = 1, MO_leftRight = 2 };
    // The most vertices one mesh of a part may have: the graphics root indexes its meshes
    // with 16 bits.
    static constexpr int kMaxPartMeshVertices = 65535;

    // An empty window model of owner (which gives the desktop and its managers): no parts,
    // initial size 0, orientation top-down, colour white.
    explicit CGUIModel(CGUIHierarchyObject* owner);
    // A copy of other's initial size, orientation, colour, flags and part names for
    // newOwner; its parts are loaded again by name (ReloadModels).
    CGUIModel(const CGUIModel& other, CGUIHierarchyObject* newOwner);
    // Releases every loaded part through the model manager (without deleting the model).
    ~CGUIModel();
    CGUIModel(const CGUIModel&) = delete;
    CGUIModel& operator=(const CGUIModel&) = delete;

    // ---- Parts ---------------------------------------------------------------------------
    // Loads name into the part (an empty name only releases it); the part keeps the name
    // even when the load failed. Answers the part's model, or null.
    CModel* SetModel0(const nuk::CStr& name) { return SetModelPart(0, name); }
    CModel* SetModel1(const nuk::CStr& name) { return SetModelPart(1, name); }
    CModel* SetModel2(const nuk::CStr& name) { return SetModelPart(2, name); }
    CModel* SetModelPart(int index, const nuk::CStr& name);
    // Releases handle when set, then loads fileName (shared, texture animations playing)
    // under the GUI's texture defaults into handle. A model with a mesh of more vertices
    // than kMaxPartMeshVertices is refused with a report. Answers handle.
    CModel* LoadModel(const char* fileName, CModel*& handle);
    // Releases every part and loads each named one again (after a copy).
    void ReloadModels();

    // The part's model (0 first, 1 middle, 2 last), or null when absent or index is out of
    // range.
    CModel* GetPart(int index) const;
    // The part's name ("" when unnamed or index is out of range).
    const nuk::CStr& GetPartName(int index) const;
    bool HasPart(int index) const { return GetPart(index) != nullptr; }
    // The largest width and height over the part's meshes, in whole units, each at most
    // gui_numbers::kDescribedNumberLimit; 0, 0 when absent.
    void GetPartExtent(int index, int& width, int& height) const;
    int GetMiddlePartWidth() const;
    int GetMiddlePartHeight() const;

    // ---- Strip ---------------------------------------------------------------------------
    // The tile count: how many times the middle part is repeated. Never negative.
    int GetInitialSize() const { return m_initialSize; }
    // A negative size gives 0. Does not set the initial-size flag.
    void SetInitialSize(int size) { m_initialSize = size < 0 ? 0 : size; }
    // Whether a MODEL block gave the initial size (its INITIAL_SIZE keyword).
    bool HasInitialSize() const { return m_hasInitialSize; }
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    // Set by the progress and stacked bars: with it and an initial size of 0 the component
    // takes the size 0 x 0.
    bool GetDrawNothingWhenZero() const { return m_drawNothingWhenZero; }
    void SetDrawNothingWhenZero(bool flag) { m_drawNothingWhenZero = flag; }
    // The colour every part is drawn in (four floats, white at start).
    const float* GetColor() const { return m_color; }
    void SetColor(float red, float green, float blue, float alpha);
    CGUIHierarchyObject* GetOwner() const { return m_owner; }

    // The component size the strip gives: along the orientation first + tiles x middle +
    // last (absent parts count 0), across it the largest of the three; without a middle part
    // the first part's extent (0 x 0 without one). False, width and height untouched, for
    // orientation none.
    bool GetStripSize(int& width, int& height) const;
    // The most tiles whose strip along orientation (2 left-right, else top-down) is not
    // longer than length; 0 without a middle part or when even no tile fits.
    int TileCountForLength(int length, int orientation) const;
    // The strip length of TileCountForLength tiles (the longest whole strip not longer
    // than length; the fixed parts alone when even they are longer).
    int FitLength(int length, int orientation) const;

    // Whether the point (x, y), in the component's own units, lies on the strip: in the first
    // part's selection meshes (those named "_..."; mesh 0 without any), in a tile of the
    // middle part or in the last part (for these two the first "_..." mesh, else every mesh).
    bool HitTest(int x, int y) const;

    // ---- Streams -------------------------------------------------------------------------
    // The body of a MODEL block (the caller writes MODEL and END_OF_MODEL): INITIAL_SIZE,
    // each loaded part's keyword and name, the orientation keyword. Answers 0.
    int SaveToStream(SaveStream& s);
    // Reads a MODEL block's body up to END_OF_MODEL: part names, orientation, initial size;
    // loads no model. 0, or -1 after a report for a keyword of no MODEL block or an input
    // that ends before END_OF_MODEL.
    int LoadFromSream(LoadStream& s);

    // Adds "GUIModel": 92 bytes, plus each non-empty part name's length + 1.
    CMemUsageList& GetMemUsage(CMemUsageList& list) const;

private:
    struct SPart {
        CModel* model = nullptr;
        nuk::CStr name;
    };

    CDesktopWnd* Desktop() const;
    CModelManager* ModelManager() const;
    CTextureManager* TextureManager() const;
    // The shared model of fileName, or null (a model the root cannot index is released
    // after a report).
    CModel* LoadPart(const char* fileName);
    void ReleasePart(CModel*& handle);
    void ReleaseAll();
    bool AnyPartNamed() const;
    bool AnyPartLoaded() const;
    // Whether a mesh of model decides the hit of (x, y): the selection meshes named "_..."
    // (all of them, or only the first with firstSelectionOnly), else mesh 0 (firstMeshOnly)
    // or every mesh.
    static bool HitPart(CModel* model, int x, int y, bool firstSelectionOnly, bool firstMeshOnly);
    // The lowest and highest coordinate along x (alongX) or y of the model's meshes; false
    // when none has a vertex.
    static bool PartSpan(CModel* model, bool alongX, float& low, float& high);
    // Extent of the part along (orientation 2: x, else y) and across the orientation.
    void PartLengths(int index, int orientation, int& along, int& across) const;

    bool m_drawNothingWhenZero = false;
    int m_initialSize = 0;
    int m_orientation = MO_topDown;
    CGUIHierarchyObject* m_owner;
    SPart m_parts[kPartCount];
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_hasInitialSize = false;
};
