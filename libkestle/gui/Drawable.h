#pragma once
// CGUIDrawable: a component with a place and an appearance: position, size and layer in its
// parent, its ratios to the parent's size, a selection (hit) area and a clipping area, the
// window colours taken from the system colours, the text colour state, and the per-press
// state of drags and drifts. It supplies the command target's pure operations.
//
// The window model (CGUIModel), the text part (CGUIText) and the precompiled graphics of a
// graphics root are kept as pointers and flags here; the code that builds and draws them
// fills them in.

#include <vector>

#include "libkestle/core/math/Matrix.h"
#include "libkestle/gui/CmdTarget.h"
#include "libkestle/gui/PrecompRecords.h"

class CCanvas;
class CGUIModel;
class CGUIText;
class CModel;

class CGUIDrawable : public CGUICmdTarget {
public:
    static constexpr int kWinColorCount = 7;
    static constexpr int kDefaultDragThreshold = 5;
    static constexpr int kDefaultDummyStyle = 7;
    // Model scale types: the window model keeps its own size, or its first part is stretched
    // to the component.
    static constexpr int kModelScaleNone = 0;
    static constexpr int kModelScaleFit = 1;

    // Where a press, drag or drift stands.
    struct SDragState {
        bool dragArmed = false;
        bool driftArmed = false;
        int pressX = 0, pressY = 0;
        bool dragging = false;
        int lastMouseX = 0, lastMouseY = 0;
        bool drifting = false;
        int pressPosX = 0, pressPosY = 0;
        int driftStartX = 0, driftStartY = 0;
        int dropX = 0, dropY = 0;
        int dropAbsX = 0, dropAbsY = 0;
    };
    struct SWinColor {
        unsigned char r = 0, g = 0, b = 0;
        bool own = false;  // set explicitly, not inherited
    };

    explicit CGUIDrawable(CDesktopWnd* owner);
    CGUIDrawable(const CGUIDrawable& other);
    ~CGUIDrawable() override;

    void GetClassName(nuk::CStr& out) const override;
    bool IsClass(const char* name) const override;
    bool IsKindOf(const char* name) const override;
    CGUIDrawable* AsDrawable() override { return this; }
    // The hierarchy operation, then the child's ratios.
    void AddControl(CGUIHierarchyObject* control, bool initialize) override;
    void InsertControl(int index, CGUIHierarchyObject* control, bool initialize) override;
    // The child's (or every child's) geometry leaves the root's meshes first.
    CGUIHierarchyObject* RemoveControl(CGUIHierarchyObject* control) override;
    void RemoveAllControls() override;
    // Text colours, inherited window colours, then the command target's Initialize.
    void Initialize() override;
    void CheckMouseLeave() override;
    bool IsDragging() const override { return m_drag.dragging; }
    bool IsDrifting() const override { return m_drag.drifting; }
    void Hide() override;
    void Show() override;
    void Disable(bool keepChildren) override;
    void Enable() override;
    void ArmLeftPress(int x, int y) override;
    void ArmRightPress(int x, int y) override;
    void TryStartDrag(int x, int y, bool notify) override;
    void StartDrift(int x, int y, bool notify) override;
    void StartDriftOnRelease(int code, int x, int y, bool notify) override;
    bool AcceptsDrop(CGUICmdTarget* dragged, int x, int y) override;
    void OnDragEnd(int x, int y) override;
    bool IsDoubleClick(int& timerId) override;
    void OnMouseMove(int dx, int dy) override;
    void OnDrift(int x, int y, bool inside) override;
    void OnDrag(int x, int y, bool inside) override;
    bool IsLeftPressHeld() const override { return m_drag.dragArmed; }
    bool HitTest(int x, int y, bool withPopups) override;
    void SetPreInitialize(bool flag) override { m_preInitialize = flag; }
    void SetComponentsLocked(bool flag) override { m_locked = flag; }
    void OnDragFinished() override;
    void OnButtonReleased(int code, int x, int y, int flags) override;
    void OnStateChanged() override;
    // The frame's graphics step of a main window: PreDrawAll.
    void PrepareGraphicsTree() override { PreDrawAll(); }
    // The frame's canvas step of every visible component: UpdateCanvas.
    void OnBeforeDraw() override { UpdateCanvas(); }

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void OnDrawHook() {}
    virtual void OnAfterDrawHook() {}
    virtual void OnBeforeDrawHook() {}
    // Depth buffer under the component: reset to the far plane, or written at its depth.
    virtual void ClearDepthArea();
    virtual void WriteDepthArea();
    // The component's graphics: opaque pass, blended pass, hooks, the graphics roots met, and
    // for a main window its dragged component last.
    virtual void DrawGUI();
    // The dummy style, text colours, inherited window colours, the command target's
    // Initialize.
    virtual void SetDummyStyle(int style);
    virtual void SetPosAndSize(int x, int y, int width, int height);
    // The component's centre comes to the mouse.
    virtual void CenterOnMouse();
    // Both coordinates; the ratios stay.
    virtual void SetPos(int x, int y);
    virtual void MoveBy(int dx, int dy, int dz);
    virtual void OnDragStarted() {}
    virtual void OnDriftStarted() {}
    virtual void SetText(const CMLString& text, bool localize);
    virtual const CMLString* GetText() const;
    virtual void RefreshText();
    virtual void SetTextPos(int x, int y);
    virtual void SetTextFont(const char* fontName);
    virtual void UpdateTextColors();
    // Compiles the component's own geometry into the root's model when it has no window model
    // (CompileModelPart is the tool); empty here.
    virtual void CompileCustomGeometry(CModel* /*model*/, bool /*clear*/) {}
    // Mouse-over flag for 17 (came) and 18 (left), then OnStateChanged.
    virtual void OnMouseOverChange(int code);
    virtual void OnPressEnded() {}
    // A child moved, was resized, shown or hidden (containers that keep their own record of
    // where their children stand drop it here).
    virtual void OnChildPlacementChanged() {}
    virtual bool IsMouseOver();
    // On a graphics root: brings its meshes up to date (full rebuild, partial rebuild, index
    // refill, re-transform, in that order).
    virtual void PreDraw();
    // The dummy style drawn into the canvas; derived classes draw their own look here.
    virtual void Draw();
    // PreDraw where this is a main window or a graphics root, then every child's PreDrawAll.
    virtual void PreDrawAll();
    // Rebuilds the dummy-style canvas of a visible component without a window model when it
    // is out of date.
    virtual void UpdateCanvas();

    // ---- Layout --------------------------------------------------------------------------
    int GetPosX() const { return m_posX; }
    int GetPosY() const { return m_posY; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetLayer() const { return m_layer; }
    int GetZOffset() const { return m_zOffset; }
    int GetAbsPosX();
    int GetAbsPosY();
    void SetPosX(int x);
    void SetPosY(int y);
    void SetWidth(int width, bool updateRatios);
    void SetHeight(int height, bool updateRatios);
    void RecomputeRatios();
    void SetLayer(int layer);
    void SetZOffset(int z);
    float GetRelX() const { return m_relX; }
    float GetRelY() const { return m_relY; }
    float GetRelWidth() const { return m_relWidth; }
    float GetRelHeight() const { return m_relHeight; }
    int GetMinWidth() const { return m_minWidth; }
    int GetMinHeight() const { return m_minHeight; }
    int GetMaxWidth() const { return m_maxWidth; }
    int GetMaxHeight() const { return m_maxHeight; }
    void SetMaxSize(int width, int height) { m_maxWidth = width, m_maxHeight = height; }
    int GetRequestedWidth() const { return m_requestedWidth; }
    int GetRequestedHeight() const { return m_requestedHeight; }

    // Selection area: each setter also stops the window model from deciding hits.
    void SetSelectionArea(int x, int y, int width, int height);
    int GetSelX() const { return m_selX; }
    int GetSelY() const { return m_selY; }
    int GetSelWidth() const { return m_selWidth; }
    int GetSelHeight() const { return m_selHeight; }

    // Clipping.
    void SetClippingArea(int x, int y, int width, int height);
    void SetClippingEnabled(bool flag);
    void SetNeverClip(bool flag);
    bool IsClippingEnabled() const { return m_clippingEnabled; }
    // The clipping that an ancestor's clipping area puts on this component, as corners
    // {x0, y0, x1, y1} in GUI units; false when none applies.
    bool GetClipRect(int rect[4]);
    // This component's own clipping area intersected with every clipping ancestor's; false
    // when none applies.
    bool GetIntersectedClipRect(int rect[4]);
    bool IsClippedByAncestor();
    // True when the component lies wholly outside the clipping that applies to it.
    bool IsCulled();
    // On the parent: the GL scissor from GetIntersectedClipRect (nothing drawn for an empty
    // one); false, and GL untouched, when no clipping applies.
    bool ApplyScissor(int rect[4]);
    // The parent's scissor, unless this is a main window, never clipped or moving.
    bool ScissorFromParent(int rect[4]);
    int GetClipX() const { return m_clipX; }
    int GetClipY() const { return m_clipY; }
    int GetClipWidth() const { return m_clipWidth; }
    int GetClipHeight() const { return m_clipHeight; }
    bool IsNeverClip() const { return m_neverClip; }
    // The component's geometry moves between its old and its new graphics root.
    void SetRootForGraphics(bool flag);
    bool IsRootForGraphics() const { return m_rootForGraphics; }
    // This component and every descendant: UpdateClippingArea where clipping is enabled.
    void UpdateClippingRecursive();

    // ---- Precompiled graphics of a graphics root -----------------------------------------
    // The component itself or its nearest ancestor flagged as a graphics root; the main
    // window when there is none.
    CGUIDrawable* GetGraphicsRoot();
    // The root re-transforms this component's and its descendants' vertices at its next
    // PreDraw.
    void RequestRelayout();
    // The root refills the index buffers of the meshes this component (with recursive, its
    // subtree) draws into.
    void Invalidate(bool recursive);
    // The root recompiles this component (text only, or its geometry; with notRecursive
    // without its children) at its next PreDraw.
    void ScheduleRebuild(bool textOnly, bool notRecursive);
    // Takes the component's geometry out of its root's meshes now: its text only, its
    // children only, itself only, or (all false) itself and its subtree.
    void RemoveGraphics(bool textOnly, bool childrenOnly, bool thisOnly);
    // Writes the component's clip into the meshes its subtree owns alone, or has the subtree
    // batched again under its new clip.
    void UpdateClippingArea();
    // Frees the root's meshes, models, index buffers and materials.
    void FreePrecompiled();
    // Depth of the component inside its graphics root (saturated, as every depth).
    int GetDepthInRoot();
    // layer + z offset of the component and every ancestor up to the main window.
    int GetAbsDepth();

    // For tests and reports: the root's models and records.
    CModel* GetPrecompModel() const { return m_precompModel; }
    CModel* GetPrecompSourceModel() const { return m_precompSourceModel; }
    const std::vector<SMeshDrawInfo>& GetMeshDrawInfo() const { return m_meshDrawInfo; }
    const std::vector<SMeshIndexBuffer>& GetMeshBuffers() const { return m_meshBuffers; }
    const std::vector<int>& GetMeshOrder() const { return m_meshOrder; }
    const std::vector<SPrecompRange>& GetIndexRanges() const { return m_indexRanges; }
    const std::vector<SVertexRange>& GetVertexRanges(int k) const { return m_vertexRanges[k]; }
    bool IsFullRebuildPending() const { return m_fullRebuild; }
    bool IsPartialRebuildPending() const { return m_partialRebuild; }
    CCanvas* GetCanvas() const { return m_canvas; }
    const CMat4& GetTransform() const { return m_transform; }
    bool GetKeepChildrenWhenDisabled() const { return m_keepChildrenWhenDisabled; }

    // Window model sizing: the size the window model's strip gives (or its first part
    // stretched, with the model scale type Fit). Without a window model: a report.
    void UpdateBoundingBox();
    // The longest length along orientation made of whole middle parts that does not exceed
    // length; length itself without a window model.
    int FitLengthToModel(int length, int orientation);
    // The tile count for length, the size from the model; answers the fitted length. Without
    // a window model sets the height (orientation 1) or width (2) and answers length.
    int SetLengthFitToModel(int length, int orientation);
    CGUIModel* GetWindowModel() const { return m_windowModel; }
    // Takes over model (may be null) as the window model; the previous one is deleted.
    void SetWindowModel(CGUIModel* model);
    bool HasNoModelFlag() const { return m_noModel; }

    // ---- Window model parts (DrawableModel.cpp) ------------------------------------------
    // "Model0".."Model2": loads the part by name, making the window model when there is none;
    // nothing when the part has this name already. The part's model, or null.
    CModel* SetModelPart(int index, const nuk::CStr& name);
    // The part's name; "" without a window model.
    const nuk::CStr& GetModelPartName(int index) const;
    // After a part changed: with no part named the window model goes and the dummy style
    // draws again; otherwise the size follows the model. The component is compiled anew.
    void OnModelChanged();
    // "ComponentSize": the middle part's tile count (with a window model).
    void SetComponentSize(int tiles);
    int GetComponentSize() const;
    // "ModelOrientation" (with a window model).
    void SetModelOrientation(int orientation);
    int GetModelOrientation() const;
    // "ModelScaleType" (0 None, 1 Fit), "ModelScaleX", "ModelScaleY".
    void SetModelScaleType(int type);
    int GetModelScaleType() const { return m_modelScaleType; }
    void SetModelScaleX(float scale);
    void SetModelScaleY(float scale);
    float GetModelScaleX() const { return m_modelScaleX; }
    float GetModelScaleY() const { return m_modelScaleY; }
    // Fit: the first part's stretch from the component's size.
    void ApplyModelScale();
    // Fit without an orientation: the component's size from the first part's stretch.
    void ResizeFromScale();
    // The first and last parts' extents along the orientation's axis (2: x, else y).
    int GetModelBaseLength(int orientation) const;
    // The window model parts' texture animations: stopped for the whole subtree; played for
    // this component (with recursive, its visible subtree) unless it is hidden.
    void StopModelTexAnims();
    void PlayModelTexAnims(bool recursive);

    // ---- Text ----------------------------------------------------------------------------
    // The text part (always present while the component lives).
    CGUIText* GetTextPart() const { return m_textPart; }
    int GetTextPosX() const;
    int GetTextPosY() const;
    void SetTextPosX(int x);
    // Moves the text vertically alone.
    void SetTextPosY(int y);
    // The text's font id when the font manager has a font under it, else 0.
    int GetTextFont() const;
    int GetTextFontId() const;
    // The font becomes the text's own; the text is rebuilt.
    void SetTextFontId(int id);
    // Whether the font is the text's own (rather than the parent text's).
    bool IsFontChanged() const;
    void SetFontChanged(bool own);
    int GetTextAlignment() const;
    // 0 left, 1 centred, 2 right; nothing is rebuilt.
    void SetTextAlignment(int alignment);
    bool IsHypertext() const;
    void SetHypertext(bool flag);
    // r, g, b and whether the colour is the text's own; false for a state outside 0..11.
    bool GetStateColor(int state, int& r, int& g, int& b, bool& own) const;
    void SetStateColor(int state, int r, int g, int b, bool own);
    const CMLString* GetCaption() const { return GetText(); }
    // The text shows string as it is, untranslated from now on (LOCALIZE mode 1).
    void SetCaptionText(const char* string);
    // A plain, non-empty text is compiled again in its current colours.
    void RecolourText();
    // The text's geometry is taken out and compiled again at the next frame.
    void RebuildText();
    void UpdateTextColorsRecursive();
    // Of the text from its first visible character; 0 without a text part.
    int GetTextWidth() const;
    int GetTextHeight() const;
    bool IsRefreshingText() const { return m_refreshingText; }

    // ---- Colours and text state ----------------------------------------------------------
    // Each byte / 255.
    void GetWinColor(int index, float out[3]) const;
    const SWinColor& GetWinColorEntry(int index) const { return m_winColors[index]; }
    // Stores and flags a redraw when the colour differs; the entry becomes the component's
    // own.
    void SetWinColor(int index, unsigned char r, unsigned char g, unsigned char b);
    void SetClearColor(float r, float g, float b);
    const float* GetClearColor() const { return m_clearColor; }
    // Entries not set explicitly take the parent's colour.
    void InheritWinColors();
    void InheritWinColorsRecursive();
    // One of the twelve text colour states (a disabled component shows 4 unless it is 6).
    void SetTextColorState(int state);
    int GetTextColorState() const { return m_textColorState; }
    int GetDummyStyle() const { return m_dummyStyle; }
    int GetLocalizationMode() const { return m_localizationMode; }
    void SetLocalizationMode(int mode) { m_localizationMode = mode; }

    // ---- Interaction ---------------------------------------------------------------------
    bool GetMouseOverFlag() const { return m_mouseOver; }
    void ClearMouseOver();
    void CheckMouseEnter();
    void UpdateMouseOver();
    // This component and every ancestor up to the main window count one pop-up more or less.
    void ChangePopupCount(bool open);
    int GetPopupCount() const { return m_popupCount; }
    // The depth the subtree reaches below this component.
    int GetMaxDepth();
    const SDragState& GetDragState() const { return m_drag; }
    int GetDragThreshold() const { return m_dragThreshold; }
    bool IsCanvasDirty() const { return m_canvasDirty; }
    void SetCanvasDirty(bool flag) { m_canvasDirty = flag; }
    bool IsLocked() const { return m_locked; }

protected:
    // Where the window model's parts and the text are placed inside the component.
    struct SPartPlacement {
        float scaleX = 1.0f, scaleY = 1.0f;  // first part
        int axis = 0;                        // 0 x (LeftRight), 1 y (TopDown)
        int tiles = 0;                       // middle part's tile count
        int firstExtent = 0;                 // first part's extent along the axis
        int middleExtent = 0;                // middle part's extent along the axis
        int textX = 0, textY = 0;
        bool hasMiddle = false;
    };
    static constexpr int kTextRanges = 3;          // vertexRanges[3]: the text
    static constexpr int kMaxMeshVertices = 0xFFFF;  // 16-bit indices

    // Compiles the meshes of part into the root's models (the drawn model, when it exists,
    // receives the same geometry at the same places) with their materials coloured by colour;
    // the ranges go to vertexRanges[k] and indexRanges. Hypertext models take the text's sort
    // key and are drawn in every colour state. model is the root's source model.
    void CompileModelPart(CModel* model, const float colour[4], CModel* part, int k, bool isHypertext);
    // Appends one block of vertices (in layout) and its indices (indexWidth 2 or 4 bytes,
    // relative to the block) to the root's first mesh of the key (material, layout, sort key,
    // this component's clip) with room, making a new mesh when none has. Answers the mesh
    // index and where the vertices and indices start, or -1 (reported) when the block cannot
    // be placed.
    int AppendBlock(int materialId, const int layout[7], int sortKey, const float* vertices, int vertexCount,
                    const void* indices, int indexCount, int indexWidth, int& firstVertex, int& firstIndex);
    // The sort key of geometry in materialId at this component's depth: the smallest int for
    // an opaque material, else 2 x depth + offset (0 model, 1 shade, 2 text).
    int SortKeyFor(int materialId, int offset);
    // The placement of the window model's parts and of the text (from the window model, the
    // model scale and the text part).
    void WindowModelPlacement(SPartPlacement& out);

    // Ratio of value to a parent's extent; 0 against an extent of 0.
    static float Ratio(int value, int extent);
    CGUIDrawable* ParentDrawable();
    // The text part is placed again inside the component (its alignment follows the width);
    // the caller's RequestRelayout moves its vertices at the next frame.
    void PlaceTextAgain();
    // layer + z offset, saturated: a description may give a layer of any int, and the depths
    // built from it add up saturated likewise.
    int OwnDepth() const;
    // GetMaxDepth's steps: the depth this subtree reaches, and the deepest its children reach
    // (0 at least). dragged: the component being dragged; while there is none, what the
    // children reach is kept and made anew only after a layer, z offset or child changed.
    int SubtreeDepth(const CGUICmdTarget* dragged);
    int ChildrenReach(const CGUICmdTarget* dragged);
    // What this component's children reach is unknown again, and so for its ancestors.
    void ForgetChildrenReach();
    void ForgetParentsChildrenReach();
    // After a child was added: what is kept here and above takes it in (or is forgotten).
    void RaiseChildrenReach(CGUIHierarchyObject* added);
    // OnChildPlacementChanged on the parent, if any.
    void ReportPlacementToParent();
    // The graphics root takes the text's old geometry out (removeOld) and compiles the text
    // again at its next frame.
    void RequestTextGraphics(bool removeOld);
    void StartMove();
    // Where a button went down, and where the component stood then.
    void RecordPress(int x, int y);
    // The precompiled graphics' steps (DrawableGraphics.cpp).
    void MarkTransformDirty();
    void LeaveGraphicsRoot();
    int AddRootMesh(int materialId, const int layout[7], const SMeshDrawInfo& key);
    int PartMaterial(CModel* part, int meshIndex, const float colour[4]);
    void AppendPartBlock(CModel* part, const std::vector<int>& block, int materialId, int k, bool isHypertext);
    void SortMeshOrder();
    void RefillIndices();
    void FillIndices(CGUIDrawable* root);
    void TransformRanges();
    void TransformRange(CGUIDrawable* root, const SVertexRange& range, const CMat4& matrix);
    void CompileComponent(CModel* model, bool clear, bool notRecursive);
    void CompileWindowModel(CModel* model);
    void CompileText(CModel* model, bool clear);
    // The glyph quads of the plain text in colour (the shade: moved by one unit right and
    // down, half a unit below).
    void CompileGlyphs(const float colour[4], bool shade);
    void Relayout(const CMat4* parentMatrix);
    void FullRebuild();
    void PartialRebuild(CGUIDrawable* root);
    void DropRemovedMeshes();
    void ClearRequestBits();
    // Root side of RemoveGraphics: cuts the ranges of the components given out of the meshes.
    void CutRanges(const std::vector<CGUIDrawable*>& components, bool textOnly);
    // The report of a change while the main window is locked.
    void ReportIfLocked();
    // Calls f on this component and its descendants that share its graphics root.
    template <class F> void ForEachInRoot(F&& f);
    // f(child drawable) for every drawable child in view (GetChildrenInView), in order.
    template <class F> void ForEachDrawableInView(F&& f);
    // The drawing passes (DrawablePasses.cpp).
    void OpaquePass(std::vector<CGUIDrawable*>& roots);
    void BlendedPass();
    void ShowPrecompModel(bool blended, const int* clipRect);
    void RunHooks(bool after);
    // Matrix pushed and set to the root's absolute place; false for a main window.
    bool PushRootMatrix();

    // One axis of SetPosX / SetPosY: the position, the relayout, the clipping, the ratio.
    void SetPosAxis(int value, int& pos, float& ratio, int CGUIDrawable::*parentExtent);
    // One axis of SetWidth / SetHeight, the children's ratios along it included.
    void SetExtent(int value, bool updateRatios, int CGUIDrawable::*extent, int CGUIDrawable::*selExtent,
                   float CGUIDrawable::*ratio, int CGUIDrawable::*childPos, float CGUIDrawable::*childPosRatio);

    CCanvas* m_canvas = nullptr;
    int m_modelScaleType = 0;
    float m_modelScaleX = 1.0f;
    float m_modelScaleY = 1.0f;
    CModel* m_precompModel = nullptr;
    CModel* m_precompSourceModel = nullptr;
    std::vector<SMeshDrawInfo> m_meshDrawInfo;
    std::vector<SMeshIndexBuffer> m_meshBuffers;
    std::vector<int> m_meshOrder;
    bool m_hasMeshOrder = false;
    std::vector<SVertexRange> m_vertexRanges[4];
    std::vector<SPrecompRange> m_indexRanges;
    std::vector<int> m_rootMaterials;
    std::vector<int> m_removedMeshes;
    CMat4 m_transform;
    bool m_indicesDirty = true;
    bool m_transformDirty = true;
    bool m_layoutDirty = true;
    bool m_canvasDirty = true;
    bool m_fullRebuild = true;
    bool m_partialRebuild = false;
    bool m_geometryChanged = false;
    bool m_textChanged = false;
    bool m_changeNotRecursive = false;
    std::vector<CGUIDrawable*> m_rootsToDraw;
    bool m_compilingText = false;
    int m_savedZOffset = 0;
    bool m_rootForGraphics = false;
    bool m_temporaryRoot = false;
    bool m_locked = false;
    int m_textColorState = 0;
    CGUIModel* m_windowModel = nullptr;
    bool m_noModel = true;
    int m_posX = 0, m_posY = 0;
    int m_zOffset = 0;
    int m_width = 0, m_height = 0;
    int m_layer = 0;
    // The deepest the children reach (ChildrenReach), while known; a copy starts unknown.
    struct SKnownReach {
        int value = 0;
        bool known = false;
        SKnownReach() = default;
        SKnownReach(const SKnownReach&) {}
        SKnownReach& operator=(const SKnownReach&) {
            known = false;
            return *this;
        }
    } m_childrenReach;
    float m_relX = 0, m_relY = 0, m_relWidth = 0, m_relHeight = 0;
    bool m_selectionFromModel = true;
    int m_selX = 0, m_selY = 0, m_selWidth = 0, m_selHeight = 0;
    int m_clipX = 0, m_clipY = 0, m_clipWidth = 0, m_clipHeight = 0;
    int m_dragThreshold = kDefaultDragThreshold;
    int m_minWidth = 0, m_minHeight = 0;
    int m_maxWidth = 0, m_maxHeight = 0;
    int m_requestedWidth = 0, m_requestedHeight = 0;
    SDragState m_drag;
    int m_dummyStyle = kDefaultDummyStyle;
    SWinColor m_winColors[kWinColorCount];
    CGUIText* m_textPart = nullptr;  // owned
    bool m_refreshingText = false;
    float m_clearColor[3] = {0, 0, 0};
    bool m_clearOff = false;
    bool m_keepChildrenWhenDisabled = false;
    bool m_mouseOver = false;
    bool m_clippingEnabled = false;
    bool m_neverClip = false;
    int m_popupCount = 0;
    int m_localizationMode = 0;
};

// object as a drawable, or null (for null too).
inline CGUIDrawable* DrawableOf(CGUIHierarchyObject* object) {
    return object != nullptr ? object->AsDrawable() : nullptr;
}

template <class F>
void CGUIDrawable::ForEachDrawableInView(F&& f) {
    int first = 0, last = -1;
    GetChildrenInView(first, last);
    for (int i = first; i <= last; ++i)
        if (CGUIDrawable* drawable = DrawableOf(controls[unsigned(i)])) f(drawable);
}
